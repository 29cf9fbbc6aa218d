#pragma once
#include <QLabel>
#include <QWidget>

class TFrmMain;

// The About box: created once at start-up, shown again each time, hidden when it loses activation.
class TfrmAbout : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmAbout(TFrmMain* mainForm);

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
    TFrmMain* m_main;
};

// Rounds to the nearest whole number, halves to the even neighbour.
int RoundHalfEven(double value);
