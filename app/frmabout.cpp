/*
 * Builds the About box once, with fixed positions, and afterwards changes only its texts and its
 * place. The constructor creates the labels before it calls setToolVersion and FormCreate, because
 * both write into them. From then on event drives the box: activation moves it over its parent,
 * and losing activation or pressing Escape closes it.
 */
#include "app/frmabout.h"

#include <QEvent>
#include <QKeyEvent>

#include "app/geometry.h"
#include "app/looks.h"

using namespace vantelo;

TfrmAbout::TfrmAbout(QWidget* parent, const QString& version) : QWidget(parent, Qt::Window), m_version(version)
{
    setObjectName("frmAbout");
    setWindowTitle(tr("About"));
    setFixedSize(298, 226);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(122, 32, 64, 64);
    Image1->setPixmap(appIcon().pixmap(64, 64));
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

    Label3 = new QLabel(tr("\u00A9 2026 Orrindale. All rights reserved."), this);
    Label3->setObjectName("Label3");
    Label3->setWordWrap(false);
    Label3->adjustSize();
    Label3->move(18, 176);

    Label4 = new QLabel(this);
    Label4->setObjectName("Label4");
    Label4->setWordWrap(false);
    Label4->setAlignment(Qt::AlignCenter);
    // As wide as the window, so a centred text stays in the middle without a move when
    // setToolVersion replaces it.
    Label4->setGeometry(0, 198, 298, 17);
    setToolVersion({});

    FormCreate();
}

void TfrmAbout::FormCreate()
{
    Label2->setText(tr("Version %1").arg(m_version));
    // Resizing keeps the top-left corner set in the constructor, so a longer version text grows to
    // the right.
    Label2->adjustSize();
}

void TfrmAbout::setToolVersion(const QString& version)
{
    Label4->setText(version.isEmpty() ? tr("Downloader: version unknown") : tr("Downloader: %1").arg(version));
}

void TfrmAbout::FormActivate()
{
    // The main window's client size, fixed on purpose: not read from the window.
    const QWidget* main = parentWidget();
    const QPoint corner = main ? main->pos() : QPoint();
    // Dividing by 2.0 keeps the half pixel for the rounding: a spare width of 301 gives 150.5,
    // which integer division would cut to 150. Without a parent the corner is (0, 0).
    const int left = corner.x() + roundHalfEven((kClientWidth - width()) / 2.0);
    const int top = corner.y() + roundHalfEven((kClientHeight - height()) / 2.0);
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
    case QEvent::KeyPress:
        // Escape closes the box, as it closes any dialog.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            close();
            // The key ends here; the activation events still go on to the base class.
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
