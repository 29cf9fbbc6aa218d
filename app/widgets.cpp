/*
 * Gives labels and buttons their own mouse and key handling, and draws a button whose text is cut
 * to fit beside an arrow. The label pairs a press with a release through one flag, while the
 * pop-up button reports the press alone. Painting and tooltip both take the cut text from
 * shownText, so they agree on whether anything is missing.
 */
#include "app/widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

#include "downloads/ui/linkrowdelegate.h"

void TClickLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        // Accepting keeps the press from the parent widget and makes sure the release comes here
        // too.
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        event->accept();
        // A release outside the label ends the press without a click.
        if (rect().contains(event->position().toPoint()))
            emit clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

TCornerButton::TCornerButton(QWidget* parent) : QPushButton(parent)
{
    setObjectName(QString());
    setProperty("cornerButton", true);
    setFocusPolicy(Qt::StrongFocus); // Space and Enter run it
}

void TCornerButton::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TPopupButton::mousePressEvent(QMouseEvent* event)
{
    // The base class is not called, so the button neither looks pressed nor emits clicked.
    event->accept();
    const QPointF p = event->position();
    emit mouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TPopupButton::setText(const QString& text)
{
    QPushButton::setText(text);
    updateToolTip();
}

QString TPopupButton::shownText() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    // The label's room: the style's contents, less the arrow's place on the right.
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // A contents width of 200 leaves 200 - 46 = 154 pixels for the text; below 46 it is 0, never
    // negative.
    return vantelo::TLinkRowDelegate::ElidedText(text(), fontMetrics(), std::max(0, contents.width() - 2 * 23));
}

void TPopupButton::updateToolTip()
{
    setToolTip(shownText() == text() ? QString() : text());
}

void TPopupButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    // A new width can change where the text is cut.
    updateToolTip();
}

void TPopupButton::paintEvent(QPaintEvent*)
{
    {
        // This painter must end before the next one begins on the same widget, hence the inner
        // block.
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text = shownText();
        painter.drawControl(QStyle::CE_PushButton, option);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At a width of 100 the arrow is centred on 88.5 and spans 84.5 to 92.5, inside the room
    // shownText leaves.
    const qreal cx = width() - 11.5;
    const qreal cy = height() / 2.0;
    QPainterPath arrow;
    arrow.moveTo(cx - 4, cy - 2);
    arrow.lineTo(cx + 4, cy - 2);
    arrow.lineTo(cx, cy + 3);
    arrow.closeSubpath();
    p.fillPath(arrow, isEnabled() ? QColor(0x40, 0x40, 0x40) : QColor(0xA0, 0xA0, 0xA0));
}
