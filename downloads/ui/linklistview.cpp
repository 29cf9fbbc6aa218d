/*
 * Turns mouse, keyboard and drop events on the list's viewport into hover and "X" highlighting,
 * row reordering and signals for the owner. Rows are remembered between events by identity, with 0
 * for none, and are turned back into positions through the model when needed, because positions
 * shift as rows come, go or move. A left press is taken by an "X" or, on a row already selected,
 * arms a drag; the move and release handlers then follow whichever was recorded. Removing a row is
 * left to the receiver of InfoClicked, while a row drag ends in the model's MoveRow.
 */
#include "downloads/ui/linklistview.h"

#include "downloads/ui/linklistmodel.h"
#include "downloads/ui/linkrowdelegate.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace vantelo {

namespace {
constexpr int kAutoScrollMargin = 16; // pixels from the top or bottom edge
// One step per 40 ms timer tick gives about 400 pixels a second.
constexpr int kAutoScrollStep = 16;
const QColor kDropLine(0x46, 0x82, 0xB4);
const QColor kFocusMark(0x2F, 0x6F, 0xC0); // as the window's other controls show the focus
} // namespace

TLinkListView::TLinkListView(QWidget* parent) : QListView(parent)
{
    // "listboxstyletube": a style sheet may refine it by this property.
    setProperty("StyleLookup", QStringLiteral("listboxstyletube"));
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setResizeMode(QListView::Adjust);
    // The view may then measure one row and use its size for the rest, so the delegate has to give
    // all rows the same height.
    setUniformItemSizes(true);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Scroll bar values are then pixels, which kAutoScrollStep relies on; counted in rows, 16
    // would jump sixteen rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Rows are reordered by our own drag (see mouse events), not by Qt's drag and drop.
    setDragEnabled(false);
    // Setting this mode also switches accepting drops off, so it has to come before
    // setAcceptDrops(true).
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // Links, text holding links and files of links from other programs may be dropped on the list.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Without tracking, moves arrive only while a button is held, and hovering would not follow
    // the mouse.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);

    QPalette pal = palette();
    // Both roles get the same grey, so the alternating rows enabled above show no stripes from the
    // palette.
    pal.setColor(QPalette::Base, QColor(0x69, 0x69, 0x69));
    pal.setColor(QPalette::AlternateBase, QColor(0x69, 0x69, 0x69));
    setPalette(pal);

    // The view is the delegate's parent and so deletes it; setItemDelegate() takes no ownership.
    m_delegate = new TLinkRowDelegate(this);
    setItemDelegate(m_delegate);

    m_autoScroll.setInterval(40);
    connect(&m_autoScroll, &QTimer::timeout, this, &TLinkListView::AutoScrollStep);
}

TLinkListView::~TLinkListView() = default;

void TLinkListView::SetLinkModel(TLinkListModel* model)
{
    setModel(model);
}

void TLinkListView::setModel(QAbstractItemModel* model)
{
    if (m_linkModel)
        disconnect(m_linkModel, nullptr, this, nullptr);
    // The drag and the hover are ended while the old model is still in place, as their identities
    // mean nothing in the new one.
    EndDrag(false);
    m_infoPressedRow = 0;
    SetHover(0);
    QListView::setModel(model);
    // Null for any other kind of model, which is what switches off the "X" and drag handling
    // elsewhere.
    m_linkModel = qobject_cast<TLinkListModel*>(model);
    if (m_linkModel) {
        // A row that comes or goes under a resting mouse changes which row is hovered.
        auto later = [this] {
            // Queued, so the lookup runs after the model's change is complete; with `this` as
            // context, the call is dropped if the view is destroyed first.
            QMetaObject::invokeMethod(
                this, [this] { UpdateHoverFromCursor(); }, Qt::QueuedConnection);
        };
        connect(m_linkModel, &QAbstractItemModel::rowsRemoved, this, later);
        connect(m_linkModel, &QAbstractItemModel::rowsInserted, this, later);
        connect(m_linkModel, &QAbstractItemModel::rowsMoved, this, later);
        connect(m_linkModel, &QAbstractItemModel::rowsRemoved, this, [this] {
            // A drag whose row has gone ends without a drop.
            if (m_dragRow && m_linkModel->RowOf(m_dragRow) < 0)
                EndDrag(false);
            if (m_infoPressedRow && m_linkModel->RowOf(m_infoPressedRow) < 0) {
                m_infoPressedRow = 0;
                // A point outside every row finds no "X", so both the hot and the pressed
                // highlight are cleared.
                UpdateInfoState(QPoint(-1, -1));
            }
        });
    }
}

int TLinkListView::RowAt(const QPoint& viewportPos) const
{
    const QModelIndex i = indexAt(viewportPos);
    return i.isValid() ? i.row() : -1;
}

// `id` is written only on success, so callers set it to 0 beforehand and can read it without
// checking the result.
bool TLinkListView::OnInfo(const QPoint& pos, quint64* id) const
{
    if (!m_linkModel)
        return false;
    const QModelIndex i = indexAt(pos);
    if (!i.isValid() || !TLinkRowDelegate::InfoRect(visualRect(i)).contains(pos))
        return false;
    if (id)
        *id = m_linkModel->RowId(i.row());
    return true;
}

void TLinkListView::UpdateRow(quint64 id)
{
    if (!m_linkModel || id == 0)
        return;
    const int row = m_linkModel->RowOf(id);
    if (row >= 0)
        viewport()->update(visualRect(m_linkModel->index(row)));
}

void TLinkListView::SetHover(quint64 id)
{
    if (id == m_hoverRow)
        return;
    // The old row needs a repaint to lose the hover layer, the new one to gain it; the delegate is
    // told first so that both are painted from the new state.
    const quint64 old = m_hoverRow;
    m_hoverRow = id;
    m_delegate->SetHoverRow(id);
    UpdateRow(old);
    UpdateRow(id);
}

void TLinkListView::UpdateHoverFromCursor()
{
    if (!m_linkModel || !viewport()->underMouse()) {
        SetHover(0);
        return;
    }
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    const int row = RowAt(pos);
    SetHover(row >= 0 ? m_linkModel->RowId(row) : 0);
}

// For example, a press on the "X" of row 7 gives hot 7 and down 7; sliding onto the "X" of row 8
// gives hot 8 and down 0; sliding back gives 7 and 7 again.
void TLinkListView::UpdateInfoState(const QPoint& pos)
{
    quint64 hot = 0;
    OnInfo(pos, &hot);
    // Like a push button: drawn down only while the mouse is held inside the "X" it went
    // down on.
    const quint64 down = (m_infoPressedRow && hot == m_infoPressedRow) ? m_infoPressedRow : 0;
    if (hot == m_infoHot && down == m_infoDown)
        return;
    const quint64 oldHot = m_infoHot, oldDown = m_infoDown;
    m_infoHot = hot;
    m_infoDown = down;
    m_delegate->SetInfoState(hot, down);
    // The four identities may repeat or be 0: UpdateRow skips 0, and repeated updates of one row
    // are merged into one paint.
    for (quint64 id : {oldHot, oldDown, hot, down})
        UpdateRow(id);
}

void TLinkListView::mousePressEvent(QMouseEvent* event)
{
    SetFocusMarked(false);
    const QPoint pos = event->position().toPoint();
    quint64 id = 0;
    // With a double-click interval of 400 ms and an "X" click at 1000, a press close by at 1250 is
    // swallowed, while one at 1500 counts as new.
    if (event->button() == Qt::LeftButton && OnInfo(pos, &id)) {
        // The "X" takes the press: no selection, no drag.
        if (m_lastInfoClick && event->timestamp() >= m_lastInfoClickTime &&
            event->timestamp() - m_lastInfoClickTime < quint64(QApplication::doubleClickInterval()) &&
            (pos - m_lastInfoClickPos).manhattanLength() <= QApplication::startDragDistance()) {
            // The second half of a double click: the first click has removed (or is about to
            // remove) its row, and another row's "X" may lie under the mouse by now.
            m_swallowRelease = true;
            event->accept();
            return;
        }
        m_infoPressedRow = id;
        UpdateInfoState(pos);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && m_linkModel) {
        const QModelIndex i = indexAt(pos);
        // This is tested before the base class handles the press, so the press that first selects
        // a row does not arm a drag; only a later one does.
        if (i.isValid() && selectionModel() && selectionModel()->isSelected(i)) {
            m_dragRow = m_linkModel->RowId(i.row());
            m_pressPos = pos;
        }
    }
    QListView::mousePressEvent(event);
}

void TLinkListView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_linkModel) {
        const int row = RowAt(pos);
        SetHover(row >= 0 ? m_linkModel->RowId(row) : 0);
    }
    if (m_infoPressedRow) {
        UpdateInfoState(pos);
        event->accept();
        return;
    }
    UpdateInfoState(pos);
    if (m_dragRow && (event->buttons() & Qt::LeftButton)) {
        // The threshold keeps a slightly shaky click from becoming a drag. With a start distance
        // of 10, moving 6 right and 4 down is just enough.
        if (!m_dragging && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            m_autoScroll.start();
        }
        if (m_dragging)
            UpdateDrag(pos);
        // Holding the row: the selection does not follow the mouse.
        event->accept();
        return;
    }
    QListView::mouseMoveEvent(event);
}

void TLinkListView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_swallowRelease && event->button() == Qt::LeftButton) {
        m_swallowRelease = false;
        event->accept();
        return;
    }
    if (m_infoPressedRow && event->button() == Qt::LeftButton) {
        // The press is copied and cleared before the signal goes out, so a slot that changes the
        // model at once finds no "X" still held.
        const quint64 pressed = m_infoPressedRow;
        quint64 hit = 0;
        const bool onIt = OnInfo(pos, &hit) && hit == pressed;
        m_infoPressedRow = 0;
        UpdateInfoState(pos);
        event->accept();
        if (onIt) {
            m_lastInfoClick = true;
            m_lastInfoClickTime = event->timestamp();
            m_lastInfoClickPos = pos;
            emit InfoClicked(pressed);
        }
        return;
    }
    if (m_dragRow && event->button() == Qt::LeftButton) {
        const bool wasDragging = m_dragging;
        if (wasDragging) {
            // The target is worked out again from the release point, which may differ from the
            // last move.
            UpdateDrag(pos);
            EndDrag(true);
            // The base class does not see this release, so the state its press handler may have
            // set is reset here.
            setState(QAbstractItemView::NoState);
            event->accept();
            return;
        }
        // The row was armed but not dragged: this is a plain click, which the base class finishes.
        m_dragRow = 0;
    }
    QListView::mouseReleaseEvent(event);
}

void TLinkListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click of a double click on an "X" is not a new click: by then the first one
    // may already have removed the row and put another row's "X" under the mouse.
    if (OnInfo(event->position().toPoint()) || m_infoPressedRow || m_swallowRelease) {
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void TLinkListView::keyPressEvent(QKeyEvent* event)
{
    SetFocusMarked(true);
    if (m_dragging && event->key() == Qt::Key_Escape) {
        EndDrag(false);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Menu && contextMenuPolicy() == Qt::CustomContextMenu) {
        // The context-menu key opens the current row's menu.
        if (const QModelIndex current = currentIndex(); current.isValid()) {
            // For a scroll area this signal carries viewport coordinates, which is what
            // visualRect() gives.
            emit customContextMenuRequested(visualRect(current).center());
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

bool TLinkListView::viewportEvent(QEvent* event)
{
    // The mouse leaves the viewport, not the view itself, so the event is caught here. A held "X"
    // keeps its state until the mouse moves or is released.
    if (event->type() == QEvent::Leave) {
        SetHover(0);
        if (!m_infoPressedRow)
            UpdateInfoState(QPoint(-1, -1));
    }
    return QListView::viewportEvent(event);
}

void TLinkListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // Scrolling puts another row under a resting mouse without any move event.
    if (viewport()->underMouse() && !m_dragging)
        UpdateHoverFromCursor();
}

void TLinkListView::UpdateDrag(const QPoint& pos)
{
    if (!m_linkModel || !m_dragging)
        return;
    m_lastDragPos = pos;
    const int from = m_linkModel->RowOf(m_dragRow);
    int target = -1;
    if (from >= 0 && m_linkModel->Count() > 0) {
        // Only the height of the mouse matters: x is taken from the middle and y is held inside
        // the viewport. In one 300 pixels high, y = 350 becomes 299, so dragging past an edge
        // still finds a row.
        const int y = std::clamp(pos.y(), 0, std::max(0, viewport()->height() - 1));
        target = RowAt(QPoint(viewport()->width() / 2, y));
        if (target < 0) // below the last row
            target = m_linkModel->Count() - 1;
    }
    // The row's own position counts as allowed, so the cursor does not forbid it, though dropping
    // there changes nothing.
    const bool allowed = target >= 0 && (target == from || m_linkModel->CanMoveRow(from, target));
    viewport()->setCursor(allowed ? Qt::ClosedHandCursor : Qt::ForbiddenCursor);
    // The line's place is derived from m_dropTarget, so the old one must be read before the target
    // changes, or it would stay on screen.
    const QRect oldLine = DropIndicatorRect();
    m_dropTarget = allowed ? target : -1;
    viewport()->update(oldLine);
    viewport()->update(DropIndicatorRect());
}

// Also serves to disarm a press that never became a drag; then it only resets the fields and stops
// the timer.
void TLinkListView::EndDrag(bool drop)
{
    const bool was = m_dragging;
    const quint64 id = m_dragRow;
    const int target = m_dropTarget;
    // Read before the reset below, after which the rectangle is empty.
    const QRect oldLine = DropIndicatorRect();
    m_dragging = false;
    m_dragRow = 0;
    m_dropTarget = -1;
    m_autoScroll.stop();
    if (!was)
        return;
    viewport()->unsetCursor();
    viewport()->update(oldLine);
    if (drop && m_linkModel && target >= 0) {
        const int from = m_linkModel->RowOf(id);
        // The row is looked up afresh, as it may have shifted or gone during the drag. If the
        // queue refuses the move, neither the current row nor the owner hears of it.
        if (from >= 0 && from != target && m_linkModel->MoveRow(from, target)) {
            const QModelIndex moved = m_linkModel->index(target);
            setCurrentIndex(moved);
            scrollTo(moved);
            emit RowDragged(from, target);
        }
    }
}

void TLinkListView::AutoScrollStep()
{
    if (!m_dragging) {
        m_autoScroll.stop();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // The timer works from the last known point because a mouse resting at the edge sends no
    // moves. In a viewport 300 high, y below 16 scrolls up and y from 284 scrolls down.
    const int y = m_lastDragPos.y();
    int step = 0;
    if (y < kAutoScrollMargin)
        step = -kAutoScrollStep;
    else if (y >= viewport()->height() - kAutoScrollMargin)
        step = kAutoScrollStep;
    if (step == 0)
        return;
    const int before = bar->value();
    bar->setValue(before + step);
    // Another row now lies under the same point, so the target is found again; at the end of the
    // range nothing moved and nothing is needed.
    if (bar->value() != before)
        UpdateDrag(m_lastDragPos);
}

QRect TLinkListView::DropIndicatorRect() const
{
    if (!m_dragging || m_dropTarget < 0 || !m_linkModel)
        return {};
    const int from = m_linkModel->RowOf(m_dragRow);
    if (from < 0 || from == m_dropTarget)
        return {};
    const QRect r = visualRect(m_linkModel->index(m_dropTarget));
    // The row lands below the target when moving down, above it when moving up.
    const int y = m_dropTarget > from ? r.bottom() - 1 : r.top() - 1;
    // Three pixels across the row's edge: for a target spanning 120 to 159, the line covers 158 to
    // 160 when moving down and 119 to 121 when moving up.
    return QRect(r.left(), y, r.width(), 3);
}

QString TLinkListView::EmptyHint()
{
    return tr("Copy a video page's address, then press Paste URL");
}

void TLinkListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    // Opened after the base class has painted, so that the line, hint and mark lie over the rows.
    QPainter p(viewport());
    const QRect line = DropIndicatorRect();
    if (!line.isEmpty())
        p.fillRect(line, kDropLine);
    // An empty list says what to do, in one line of the list's own text colour.
    if (!model() || model()->rowCount() == 0) {
        p.setPen(palette().color(QPalette::Text));
        p.drawText(viewport()->rect().adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextSingleLine, EmptyHint());
    }
    // The focus mark: the current row framed, or the whole list when it has none.
    if (hasFocus() && m_focusMarked) {
        const QModelIndex current = currentIndex();
        const QRect frame = current.isValid() ? visualRect(current) : viewport()->rect();
        p.setPen(QPen(kFocusMark, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame.adjusted(1, 1, -1, -1));
    }
}

void TLinkListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // Marked when the keyboard brought the focus, as a person working with the mouse needs no mark.
    const Qt::FocusReason reason = event->reason();
    // Any other reason, such as a mouse click, clears the mark; the next key press sets it again.
    SetFocusMarked(reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                   reason == Qt::ShortcutFocusReason);
}

void TLinkListView::SetFocusMarked(bool marked)
{
    if (m_focusMarked == marked)
        return;
    m_focusMarked = marked;
    viewport()->update();
}

void TLinkListView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    // The mark itself stays set but is drawn only with the focus, so a repaint is enough to hide
    // it.
    viewport()->update();
}

namespace {

bool carriesLinks(const QMimeData* data)
{
    return data && (data->hasUrls() || data->hasText());
}

} // namespace

void TLinkListView::dragEnterEvent(QDragEnterEvent* event)
{
    // Answered from the data alone, without the base class, which would go by the drag mode and
    // the model.
    if (carriesLinks(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TLinkListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (carriesLinks(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TLinkListView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!carriesLinks(data)) {
        event->ignore();
        return;
    }
    QStringList links;
    QStringList files;
    QString text;
    // Addresses win over text, so text stays empty whenever there are URLs. One local file and one
    // web address give one entry in each list; an invalid URL is left out.
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile())
                files << url.toLocalFile();
            else if (url.isValid())
                links << url.toString();
        }
    } else {
        text = data->text();
    }
    event->acceptProposedAction();
    emit LinksDropped(links, files, text);
}

} // namespace vantelo
