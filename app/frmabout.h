#pragma once
#include <QLabel>
#include <QString>
#include <QWidget>

// The About box: created once at start-up, shown again each time, hidden when it loses activation.
// It places itself over its parent, the main window, and shows the version it is given.
class TfrmAbout : public QWidget
{
    Q_OBJECT
public:
    TfrmAbout(QWidget* parent, const QString& version);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr; // the downloader tool's version

    // The tool's `--version` answer; empty while unknown or when the tool does not answer.
    void setToolVersion(const QString& version);

    void FormCreate();
    void FormActivate();
    void FormDeactivate();

protected:
    bool event(QEvent* event) override;

private:
    QString m_version;
};
