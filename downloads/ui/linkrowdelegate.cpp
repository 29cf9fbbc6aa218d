#include "downloads/ui/linkrowdelegate.h"

#include "downloads/ui/linklistmodel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionProgressBar>

#include <algorithm>
#include <cmath>

namespace vantelo {

namespace {

// The row's look, in pixels. Parts of "content" are placed relative to it; "content"
// starts 2 pixels left of the row's left edge.
constexpr int kContentX = -2;
constexpr int kInfoRight = 849 + 19; // right edge of the "X" within "content"

const QColor kBorderGrey(0x80, 0x80, 0x80);
const QColor kSteelBlue(0xB0, 0xC4, 0xDE);
const QColor kFrameBorder(0xA9, 0xA9, 0xA9);
const QColor kDarkGrey(0xA9, 0xA9, 0xA9);
const QColor kSelectionEdge(0x46, 0x82, 0xB4);
const QColor kFailedRed(0xB2, 0x22, 0x22);

// Gradient stops of "Rectangle3", measured from the bottom edge up. Alternate rows use a
// shade a little darker so that neighbouring rows stay apart.
struct GradientStops
{
    QColor bottom, middle, top;
};
const GradientStops kRowStops{QColor(0xEC, 0xEC, 0xEC), QColor(0xE1, 0xE1, 0xE1), QColor(0xE6, 0xE6, 0xE6)};
const GradientStops kAlternateStops{QColor(0xE8, 0xE8, 0xE8), QColor(0xDD, 0xDD, 0xDD), QColor(0xE2, 0xE2, 0xE2)};
constexpr qreal kMiddleStop = 0.509615;

// How far the right-hand parts move left so that the "X" stays whole with a pixel to
// spare when the row is narrower than the look.
int rightShift(const QRect& row)
{
    const int needed = kContentX + kInfoRight + 1;
    return std::min(0, row.width() - needed);
}

QRect contentRect(const QRect& row, int x, int y, int w, int h, int shift = 0)
{
    return QRect(row.left() + kContentX + x + shift, row.top() + y, w, h);
}

// Fills `r` and draws its one-pixel border inside it.
void fillWithBorder(QPainter* p, const QRect& r, const QBrush& fill, const QColor& border)
{
    p->fillRect(r, fill);
    p->setPen(QPen(border, 1));
    p->setBrush(Qt::NoBrush);
    p->drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
}

int clampedProgress(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || std::isnan(d))
        return 0;
    return static_cast<int>(std::lround(std::clamp(d, 0.0, 100.0)));
}

} // namespace

TLinkRowDelegate::TLinkRowDelegate(QWidget* view) : QStyledItemDelegate(view)
{
    if (view) {
        m_buttonLook = new QPushButton(view);
        m_buttonLook->setObjectName(QStringLiteral("info"));
        m_buttonLook->setText(QStringLiteral("X"));
        m_buttonLook->hide();
        m_barLook = new QProgressBar(view);
        m_barLook->setObjectName(QStringLiteral("p1"));
        m_barLook->setRange(0, 100);
        m_barLook->setTextVisible(false);
        m_barLook->hide();
    }
}

TLinkRowDelegate::~TLinkRowDelegate() = default;

QRect TLinkRowDelegate::FrameRect(const QRect& row)
{
    return contentRect(row, 10, 8, 82, 48);
}

QRect TLinkRowDelegate::PictureRect(const QRect& row)
{
    return FrameRect(row).adjusted(3, 3, -3, -3); // 76 x 42
}

QRect TLinkRowDelegate::TitleRect(const QRect& row)
{
    return contentRect(row, 99, 11, 695, 25);
}

QRect TLinkRowDelegate::BarRect(const QRect& row)
{
    return contentRect(row, 99, 42, 256, 15);
}

QRect TLinkRowDelegate::ProgressTextRect(const QRect& row)
{
    return contentRect(row, 358, 37, 226, 21);
}

QRect TLinkRowDelegate::StatusRect(const QRect& row)
{
    return contentRect(row, 587, 37, 258, 21, rightShift(row));
}

QRect TLinkRowDelegate::InfoRect(const QRect& row)
{
    return contentRect(row, 849, 5, 19, 17, rightShift(row));
}

QRect TLinkRowDelegate::ReasonRect(const QRect& row, int statusWidth)
{
    const QRect amount = ProgressTextRect(row);
    const int right = std::max(amount.right(), StatusRect(row).right() - statusWidth - 8);
    return QRect(amount.left(), amount.top(), right - amount.left() + 1, amount.height());
}

QString TLinkRowDelegate::ElidedText(const QString& text, const QFontMetrics& metrics, int width)
{
    const QString cut = metrics.elidedText(text, Qt::ElideRight, width);
    const QChar ellipsis(0x2026);
    if (cut == text || !cut.endsWith(ellipsis))
        return cut;
    // What stands before the ellipsis, back to the end of its last whole word.
    const QString head = cut.chopped(1);
    if (head.size() < text.size() && text.at(head.size()).isSpace())
        return head.trimmed() + ellipsis;
    for (qsizetype i = head.size() - 1; i > 0; --i)
        if (head.at(i).isSpace()) {
            const QString words = head.left(i).trimmed();
            if (!words.isEmpty())
                return words + ellipsis;
        }
    return cut;
}

QSize TLinkRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The width follows the view; only the height is fixed.
    return QSize(1, kRowHeight);
}

void TLinkRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect row = option.rect;
    const quint64 id = index.data(TLinkListModel::RowIdRole).toULongLong();
    p->save();
    p->setClipRect(row, Qt::IntersectClip);

    // "Rectangle3": the grey gradient, bottom to top.
    const GradientStops& stops =
        option.features.testFlag(QStyleOptionViewItem::Alternate) ? kAlternateStops : kRowStops;
    QLinearGradient gradient(0, row.top() + row.height(), 0, row.top());
    gradient.setColorAt(0.0, stops.bottom);
    gradient.setColorAt(kMiddleStop, stops.middle);
    gradient.setColorAt(1.0, stops.top);
    fillWithBorder(p, row, gradient, kBorderGrey);

    // "Rectangle2": the flat blue base layer, only when asked for.
    if (index.data(TLinkListModel::BaseLayerRole).toBool())
        fillWithBorder(p, row, kSteelBlue, kBorderGrey);

    // "Rectangle1": the hover layer, fully shown while the mouse is over the row.
    if (id != 0 && id == m_hoverRow)
        fillWithBorder(p, row, kSteelBlue, kBorderGrey);

    if (option.state.testFlag(QStyle::State_Selected)) {
        p->setPen(QPen(kSelectionEdge, 1));
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRectF(row).adjusted(1.5, 1.5, -1.5, -1.5));
    }

    // The picture frame and the thumbnail stretched into it.
    fillWithBorder(p, FrameRect(row), Qt::white, kFrameBorder);
    const QImage picture = index.data(TLinkListModel::PictureRole).value<QImage>();
    if (!picture.isNull()) {
        p->setRenderHint(QPainter::SmoothPixmapTransform, true);
        p->drawImage(PictureRect(row), picture);
    }

    // The title: one line, elided.
    QFont titleFont = option.font;
    titleFont.setBold(true);
    titleFont.setPixelSize(14);
    p->setFont(titleFont);
    p->setPen(Qt::black);
    const QRect titleRect = TitleRect(row);
    const QString title = index.data(TLinkListModel::TitleRole).toString();
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                ElidedText(title, QFontMetrics(titleFont), titleRect.width()));

    // The progress bar.
    QWidget* barWidget = m_barLook ? static_cast<QWidget*>(m_barLook) : const_cast<QWidget*>(option.widget);
    QStyle* barStyle = barWidget ? barWidget->style() : QApplication::style();
    QStyleOptionProgressBar bar;
    if (barWidget)
        bar.initFrom(barWidget);
    bar.state |= QStyle::State_Enabled | QStyle::State_Horizontal;
    bar.rect = BarRect(row);
    bar.minimum = 0;
    bar.maximum = 100;
    // A failed row's bar is empty and edged in red: it must not pass for a finished one.
    const bool failed = index.data(TLinkListModel::FailedRole).toBool();
    bar.progress = failed ? 0 : clampedProgress(index.data(TLinkListModel::ProgressRole));
    bar.textVisible = false;
    barStyle->drawControl(QStyle::CE_ProgressBar, &bar, p, barWidget);
    if (failed) {
        p->setPen(QPen(kFailedRed, 1));
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRectF(bar.rect).adjusted(0.5, 0.5, -0.5, -0.5));
    }

    // The amount text and the status text.
    p->setFont(option.font);
    p->setPen(kDarkGrey);
    const QFontMetrics fm(option.font);
    const QRect progressRect = ProgressTextRect(row);
    const QString reason = index.data(TLinkListModel::ReasonRole).toString();
    const QString status = index.data(TLinkListModel::StatusRole).toString();
    if (!reason.isEmpty()) {
        // Where the amount stood and on up to the status word, the reason (a failed row's, or a
        // waiting row's failed lookup); the tooltip has it whole.
        const QRect reasonRect = ReasonRect(row, fm.horizontalAdvance(status));
        p->setPen(failed ? kFailedRed : kDarkGrey);
        p->drawText(reasonRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    ElidedText(reason, fm, reasonRect.width()));
        p->setPen(kDarkGrey);
    } else {
        p->drawText(progressRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    fm.elidedText(index.data(TLinkListModel::ProgressTextRole).toString(), Qt::ElideRight,
                                  progressRect.width()));
    }
    const QRect statusRect = StatusRect(row);
    p->drawText(statusRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                fm.elidedText(status, Qt::ElideRight, statusRect.width()));

    // The "X" remove control in the ordinary push-button look.
    QWidget* buttonWidget = m_buttonLook ? static_cast<QWidget*>(m_buttonLook) : const_cast<QWidget*>(option.widget);
    QStyle* buttonStyle = buttonWidget ? buttonWidget->style() : QApplication::style();
    QStyleOptionButton button;
    if (buttonWidget)
        button.initFrom(buttonWidget);
    button.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    button.state |= QStyle::State_Enabled;
    const bool down = id != 0 && id == m_infoDownRow;
    button.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
    if (id != 0 && id == m_infoHotRow)
        button.state |= QStyle::State_MouseOver;
    button.rect = InfoRect(row);
    button.text = QStringLiteral("X");
    button.features = QStyleOptionButton::None;
    buttonStyle->drawControl(QStyle::CE_PushButton, &button, p, buttonWidget);

    p->restore();
}

} // namespace vantelo
