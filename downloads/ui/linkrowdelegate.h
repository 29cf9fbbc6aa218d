#pragma once
// Paints one row of the link list ("CustomItem") straight from the model's data: the
// gradient base, the optional blue base layer, the hover layer, the picture frame, the
// title, the progress bar, the two status texts and the "X" remove control. No widget
// exists per row; the bar and the button are drawn with the style's own controls.

#include <QPointer>
#include <QStyledItemDelegate>

class QFontMetrics;
class QProgressBar;
class QPushButton;

namespace vantelo {

class TLinkRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;

    // `view` is the list the rows are painted in; the delegate keeps two hidden controls in
    // it that only lend their style (and any style sheet that reaches them) to the bar and
    // the "X" button.
    explicit TLinkRowDelegate(QWidget* view);
    ~TLinkRowDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the parts of a row lie, for a row painted in `row` (view coordinates). The
    // parts on the right keep clear of the right edge when the row is narrower than the
    // look (a vertical scroll bar is showing).
    static QRect FrameRect(const QRect& row);
    static QRect PictureRect(const QRect& row);
    static QRect TitleRect(const QRect& row);
    static QRect BarRect(const QRect& row);
    static QRect ProgressTextRect(const QRect& row);
    static QRect StatusRect(const QRect& row);
    static QRect InfoRect(const QRect& row);

    // A text as a row shows it in `width` pixels: whole when it fits, else cut after its last
    // whole word that leaves room for "…" (inside a word only when the first word alone is too
    // long). The row's tooltip has the whole text.
    static QString ElidedText(const QString& text, const QFontMetrics& metrics, int width);
    // Where a failed row's reason is painted: from the amount's place up to the status text.
    static QRect ReasonRect(const QRect& row, int statusWidth);

    // Interaction state the view keeps up to date (row identities, 0 for none).
    void SetHoverRow(quint64 id) { m_hoverRow = id; }
    quint64 HoverRow() const { return m_hoverRow; }
    // The "X" of row `id` is under the mouse (hot) and/or held down with the mouse inside it.
    void SetInfoState(quint64 hotRow, quint64 downRow)
    {
        m_infoHotRow = hotRow;
        m_infoDownRow = downRow;
    }
    quint64 InfoDownRow() const { return m_infoDownRow; }

private:
    QPointer<QPushButton> m_buttonLook;
    QPointer<QProgressBar> m_barLook;
    quint64 m_hoverRow = 0;
    quint64 m_infoHotRow = 0;
    quint64 m_infoDownRow = 0;
};

} // namespace vantelo
