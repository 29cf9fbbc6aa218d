#pragma once
// The link list's view: rows painted by TLinkRowDelegate, the hover layer, the "X" remove
// control of each row and reordering by dragging a selected row onto another row.
//
// Typical use by the owner:
//   auto* list = new TLinkListView(window);  list->SetLinkModel(model);
//   connect(list, &TLinkListView::InfoClicked, window, [=](quint64 id) {
//     // remove after the click has been handled
//     QMetaObject::invokeMethod(window, [=] { model->RemoveRowAt(model->RowOf(id)); },
//                               Qt::QueuedConnection);
//   });

#include <QListView>
#include <QPoint>
#include <QTimer>

namespace vantelo {

class TLinkListModel;
class TLinkRowDelegate;

class TLinkListView : public QListView
{
    Q_OBJECT
public:
    explicit TLinkListView(QWidget* parent = nullptr);
    ~TLinkListView() override;

    // Shows `model` (the view does not take ownership). setModel() with any other model is
    // accepted but rows then have no "X" handling or dragging.
    void SetLinkModel(TLinkListModel* model);
    TLinkListModel* LinkModel() const { return m_linkModel; }
    TLinkRowDelegate* RowDelegate() const { return m_delegate; }

    void setModel(QAbstractItemModel* model) override;

    // True while a row is being dragged.
    bool IsDragging() const { return m_dragging; }
    // The position the dragged row would take if dropped now, or -1.
    int DropTarget() const { return m_dropTarget; }

    // The row under a point of the viewport, or -1.
    int RowAt(const QPoint& viewportPos) const;

    // The line an empty list shows.
    static QString EmptyHint();
    // Whether the focus mark is drawn: the list has the focus and the keyboard brought it there.
    bool FocusMarked() const { return hasFocus() && m_focusMarked; }

signals:
    // The "X" of the row with this identity was clicked (pressed and released on it). The
    // row is still in the list when this is emitted.
    void InfoClicked(quint64 rowId);
    // A row was moved by dragging, from position `from` to position `to`.
    void RowDragged(int from, int to);
    // Something from another program was dropped on the list: page addresses, local files (of
    // links) and, when it carried no addresses, its text.
    void LinksDropped(const QStringList& links, const QStringList& files, const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void SetHover(quint64 id);
    void SetFocusMarked(bool marked);
    void UpdateHoverFromCursor();
    void UpdateInfoState(const QPoint& pos);
    void UpdateDrag(const QPoint& pos);
    void EndDrag(bool drop);
    void AutoScrollStep();
    void UpdateRow(quint64 id);
    bool OnInfo(const QPoint& pos, quint64* id = nullptr) const;
    QRect DropIndicatorRect() const;

    TLinkListModel* m_linkModel = nullptr;
    TLinkRowDelegate* m_delegate = nullptr;

    quint64 m_hoverRow = 0;

    quint64 m_infoPressedRow = 0; // the row whose "X" the mouse went down on
    quint64 m_infoHot = 0;        // the row whose "X" is under the mouse
    quint64 m_infoDown = 0;       // the row whose "X" is drawn pressed
    bool m_lastInfoClick = false; // when and where the last "X" click was
    quint64 m_lastInfoClickTime = 0;
    QPoint m_lastInfoClickPos;
    bool m_swallowRelease = false; // a press ignored as the second half of a double click

    quint64 m_dragRow = 0; // a press on the selected row arms a drag of it
    QPoint m_pressPos;
    QPoint m_lastDragPos;
    bool m_dragging = false;
    bool m_focusMarked = false; // the focus came by the keyboard: the focus mark is shown
    int m_dropTarget = -1;
    QTimer m_autoScroll;
};

} // namespace vantelo
