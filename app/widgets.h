#pragma once
#include <QLabel>
#include <QPushButton>

// A label (a caption or a picture) that reports a click of its own, so that a click on it runs the
// command of the button it lies on once, and the button underneath does not see the click too.
class TClickLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};

// The tool bar's corner buttons: top corners rounded, all four sides drawn (see the window theme).
class TCornerButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TCornerButton(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A button that reports the mouse press itself (button, modifiers and position), as the format button needs.
class TPopupButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    // The whole text stays the button's text; it shows as much as fits beside the arrow, cut
    // after a whole word, with the whole text in its tooltip when it is cut.
    void setText(const QString& text);
    QString shownText() const;

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, qreal x, qreal y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override; // adds the pop-up box's down-arrow
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();
};
