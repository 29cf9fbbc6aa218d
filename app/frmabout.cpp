#include "app/frmabout.h"

#include <QEvent>
#include <cmath>

#include "app/frmmain.h"
#include "app/looks.h"

using namespace vantelo;

int RoundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value)); // the default rounding mode rounds halves to even
}

TfrmAbout::TfrmAbout(TFrmMain* mainForm) : QWidget(nullptr, Qt::Window), m_main(mainForm)
{
    setObjectName("frmAbout");
    setWindowTitle("About");
    setFixedSize(298, 226);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(122, 32, 64, 64);
    Image1->setPixmap(AppIcon().pixmap(64, 64));
    Image1->setScaledContents(true);

    Label1 = new QLabel("Vantelo", this);
    Label1->setObjectName("Label1");
    QFont big = Label1->font();
    big.setBold(true);
    big.setPointSize(24);
    Label1->setFont(big);
    Label1->setWordWrap(false);
    Label1->adjustSize();
    Label1->move(94, 112);

    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    Label2->setWordWrap(false);
    Label2->move(116, 152);

    Label3 = new QLabel("\u00A9 2026 Orrindale. All rights reserved.", this);
    Label3->setObjectName("Label3");
    Label3->setWordWrap(false);
    Label3->adjustSize();
    Label3->move(18, 176);

    FormCreate();
}

void TfrmAbout::FormCreate()
{
    Label2->setText("Version " + m_main->paths().vs);
    Label2->adjustSize();
}

void TfrmAbout::FormActivate()
{
    // 880 x 500 is the main window's client size, fixed here on purpose.
    const int left = m_main->x() + RoundHalfEven((880 - width()) / 2.0);
    const int top = m_main->y() + RoundHalfEven((500 - height()) / 2.0);
    move(left, top);
}

void TfrmAbout::FormDeactivate()
{
    close();
}

bool TfrmAbout::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        FormActivate();
        break;
    case QEvent::WindowDeactivate:
        FormDeactivate();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
