#include "app/looks.h"

#include <QFile>
#include <QFrame>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <iterator>

// The style sheets are compiled into this static library; referring to them here makes
// the linker keep them.
static void initLookResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    static_cast<void>(done);
}

namespace vantelo {

namespace {

QString readStyle(const QString& name)
{
    initLookResources();
    QFile f(QStringLiteral(":/vantelo/styles/") + name);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll());
}

// A transparent pixmap of `size` logical pixels whose painter draws on a 32x32 grid.
class Canvas
{
public:
    Canvas(int size, qreal dpr)
    {
        size = std::max(1, size);
        dpr = dpr > 0 ? dpr : 1;
        m_pixmap = QPixmap(qRound(size * dpr), qRound(size * dpr));
        m_pixmap.setDevicePixelRatio(dpr);
        m_pixmap.fill(Qt::transparent);
        m_painter.begin(&m_pixmap);
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        m_painter.scale(size / 32.0, size / 32.0);
    }
    QPainter& painter() { return m_painter; }
    QPixmap take()
    {
        m_painter.end();
        return m_pixmap;
    }

private:
    QPixmap m_pixmap;
    QPainter m_painter;
};

QLinearGradient vertical(qreal top, qreal bottom, const QColor& a, const QColor& b)
{
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

} // namespace

QPixmap pastePicture(int size, qreal dpr)
{
    Canvas c(size, dpr);
    QPainter& p = c.painter();
    const QColor outline(0x5A, 0x46, 0x32);
    // The board.
    QPainterPath board;
    board.addRoundedRect(QRectF(5.5, 5.5, 21, 25), 2.5, 2.5);
    p.setPen(QPen(outline, 1));
    p.setBrush(vertical(5, 31, QColor(0xC8, 0x9A, 0x62), QColor(0xA0, 0x72, 0x40)));
    p.drawPath(board);
    // The sheet on it, with lines of text.
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    p.setBrush(QColor(0xFC, 0xFC, 0xFC));
    p.drawRect(QRectF(9.5, 9.5, 13, 18));
    p.setPen(QPen(QColor(0x70, 0x8C, 0xB0), 1.2));
    for (qreal y : {14.0, 17.0, 20.0, 23.0})
        p.drawLine(QPointF(12, y), QPointF(y == 23.0 ? 17 : 20.5, y));
    // The clip.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(10.5, 2.5, 11, 6), 1.5, 1.5);
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
    p.setBrush(vertical(2, 9, QColor(0xE8, 0xE8, 0xE8), QColor(0x9C, 0x9C, 0x9C)));
    p.drawPath(clip);
    p.setBrush(QColor(0x50, 0x50, 0x50));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(16, 4.3), 1.2, 1.2);
    return c.take();
}

QPixmap downloadPicture(int size, qreal dpr)
{
    Canvas c(size, dpr);
    QPainter& p = c.painter();
    // The tray: an open box seen from the front.
    QPainterPath tray;
    tray.moveTo(3.5, 19.5);
    tray.lineTo(3.5, 28.5);
    tray.lineTo(28.5, 28.5);
    tray.lineTo(28.5, 19.5);
    tray.lineTo(23.5, 19.5);
    tray.lineTo(21.5, 23.5);
    tray.lineTo(10.5, 23.5);
    tray.lineTo(8.5, 19.5);
    tray.closeSubpath();
    p.setPen(QPen(QColor(0x45, 0x45, 0x45), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(vertical(19, 29, QColor(0xD8, 0xD8, 0xD8), QColor(0x8E, 0x8E, 0x8E)));
    p.drawPath(tray);
    // The arrow going down into it.
    QPainterPath arrow;
    arrow.moveTo(13, 2.5);
    arrow.lineTo(19, 2.5);
    arrow.lineTo(19, 11.5);
    arrow.lineTo(24, 11.5);
    arrow.lineTo(16, 21);
    arrow.lineTo(8, 11.5);
    arrow.lineTo(13, 11.5);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(0x1F, 0x5E, 0x1F), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(vertical(2, 21, QColor(0x7C, 0xD0, 0x6A), QColor(0x2E, 0x8B, 0x2E)));
    p.drawPath(arrow);
    return c.take();
}

// The application icon is drawn once as resources/icons/com.orrindale.vantelo.svg and kept
// rendered at these sizes in the compiled-in resources, so that the window, the About box,
// the desktop menu and the macOS bundle all show the same picture.
namespace {

constexpr int kAppIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

QString appIconFile(int size)
{
    return QStringLiteral(":/vantelo/icons/com.orrindale.vantelo-%1.png").arg(size);
}

} // namespace

QPixmap appPicture(int size, qreal dpr)
{
    initLookResources();
    const int pixels = qRound(size * dpr);
    // The smallest stored size that is not smaller than wanted, else the largest one.
    int source = kAppIconSizes[std::size(kAppIconSizes) - 1];
    for (int s : kAppIconSizes) {
        if (s >= pixels) {
            source = s;
            break;
        }
    }
    QPixmap pm(appIconFile(source));
    if (!pm.isNull() && pm.width() != pixels)
        pm = pm.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pm.setDevicePixelRatio(dpr);
    return pm;
}

QIcon appIcon()
{
    initLookResources();
    QIcon icon;
    for (int size : kAppIconSizes)
        icon.addFile(appIconFile(size), QSize(size, size));
    return icon;
}

QString listBoxStyleSheet()
{
    return readStyle(QStringLiteral("listbox.qss"));
}

QString windowStyleSheet()
{
    return readStyle(QStringLiteral("window.qss")) + QLatin1Char('\n') + listBoxStyleSheet();
}

QString listPanelStyleSheet()
{
    return readStyle(QStringLiteral("listpanel.qss"));
}

void applyListPanelStyle(QFrame* panel)
{
    if (!panel)
        return;
    panel->setProperty("StyleLookup", QStringLiteral("listpanelstyle"));
    panel->setStyleSheet(listPanelStyleSheet());
}

} // namespace vantelo
