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

    void FormCreate();
    void FormActivate();
    void FormDeactivate();

protected:
    bool event(QEvent* event) override;

private:
    QString m_version;
};
