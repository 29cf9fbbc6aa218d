#include "app/widgets.h"

#include <QMouseEvent>

void TClickLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        FPressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && FPressed) {
        FPressed = false;
        event->accept();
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
    setFocusPolicy(Qt::NoFocus);
}

void TPopupButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    const QPointF p = event->position();
    emit mouseDown(event->button(), event->modifiers(), p.x(), p.y());
}
