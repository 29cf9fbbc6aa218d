/*
 * Shows the link list and turns mouse input over it into hover, clicks on a row's "X" and
 * reordering by drag. The hovered, pressed and dragged rows are remembered by identity, so they
 * stay right while rows come, go or move; RowOf turns them back into positions. A drag is armed by
 * a press, starts once the mouse has moved far enough, follows it through UpdateDrag and finishes
 * in EndDrag, the one place that moves a row in the model. The delegate is told the hover and "X"
 * states, while the drop line is painted here over the rows.
 */
#include "links/linklistview.h"

#include "links/linklistmodel.h"
#include "links/linkrowdelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace vantelo {

namespace {
constexpr int kAutoScrollMargin = 16; // pixels from the top or bottom edge
constexpr int kAutoScrollStep = 16;
const QColor kDropLine(0x46, 0x82, 0xB4);
} // namespace

TLinkListView::TLinkListView(QWidget* parent) : QListView(parent)
{
    // "listboxstyletube": a style sheet may refine it by this property.
    setProperty("StyleLookup", QStringLiteral("listboxstyletube"));
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setResizeMode(QListView::Adjust);
    // The view may take one row's size for all of them, so the delegate has to give every row the
    // same height.
    setUniformItemSizes(true);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // AutoScrollStep counts on this mode: the scroll bar's value is then in pixels, not in rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Rows are reordered by our own drag (see mouse events), not by Qt's drag and drop.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // Without tracking, Qt sends move events only while a button is held, and hover would not
    // follow a free mouse.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);

    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(0x69, 0x69, 0x69));
    pal.setColor(QPalette::AlternateBase, QColor(0x69, 0x69, 0x69));
    setPalette(pal);

    delegate_ = new TLinkRowDelegate(this);
    setItemDelegate(delegate_);

    // One 16 pixel step every 40 ms scrolls about 400 pixels a second. The timer runs only during
    // a drag.
    autoScroll_.setInterval(40);
    connect(&autoScroll_, &QTimer::timeout, this, &TLinkListView::AutoScrollStep);
}

TLinkListView::~TLinkListView() = default;

void TLinkListView::SetLinkModel(TLinkListModel* model)
{
    setModel(model);
}

// Drag, press and hover are dropped while the old model is still attached, because identities mean
// nothing in another model. With a model of another type linkModel_ becomes null, and hover, "X"
// and dragging are off.
void TLinkListView::setModel(QAbstractItemModel* model)
{
    if (linkModel_)
        disconnect(linkModel_, nullptr, this, nullptr);
    EndDrag(false);
    infoPressedRow_ = 0;
    SetHover(0);
    QListView::setModel(model);
    linkModel_ = qobject_cast<TLinkListModel*>(model);
    if (linkModel_) {
        // A row that comes or goes under a resting mouse changes which row is hovered.
        auto later = [this] {
            // Queued, so that the row under the mouse is looked up after the model's signal has
            // returned and the view has dealt with the change too.
            QMetaObject::invokeMethod(
                this, [this] { UpdateHoverFromCursor(); }, Qt::QueuedConnection);
        };
        connect(linkModel_, &QAbstractItemModel::rowsRemoved, this, later);
        connect(linkModel_, &QAbstractItemModel::rowsInserted, this, later);
        connect(linkModel_, &QAbstractItemModel::rowsMoved, this, later);
        connect(linkModel_, &QAbstractItemModel::rowsRemoved, this, [this] {
            // A drag whose row has gone ends without a drop.
            if (dragRow_ && linkModel_->RowOf(dragRow_) < 0)
                EndDrag(false);
            if (infoPressedRow_ && linkModel_->RowOf(infoPressedRow_) < 0) {
                // The release that follows must not count as a click on a row that is gone. The
                // position (-1, -1) stands for no mouse.
                infoPressedRow_ = 0;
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

// Tests pos against the "X" rectangle of the row under it. *id is written only on a hit, so
// callers start theirs at 0 and read 0 as no "X".
bool TLinkListView::OnInfo(const QPoint& pos, quint64* id) const
{
    if (!linkModel_)
        return false;
    const QModelIndex i = indexAt(pos);
    if (!i.isValid() || !TLinkRowDelegate::InfoRect(visualRect(i)).contains(pos))
        return false;
    if (id)
        *id = linkModel_->RowId(i.row());
    return true;
}

// Accepts 0 and identities of removed rows and does nothing for them, so callers can pass old
// values unchecked.
void TLinkListView::UpdateRow(quint64 id)
{
    if (!linkModel_ || id == 0)
        return;
    const int row = linkModel_->RowOf(id);
    if (row >= 0)
        viewport()->update(visualRect(linkModel_->index(row)));
}

void TLinkListView::SetHover(quint64 id)
{
    if (id == hoverRow_)
        return;
    const quint64 old = hoverRow_;
    hoverRow_ = id;
    delegate_->SetHoverRow(id);
    UpdateRow(old);
    UpdateRow(id);
}

// For changes that bring no mouse event, such as rows shifting or scrolling under a resting mouse;
// the position is therefore asked from the cursor itself.
void TLinkListView::UpdateHoverFromCursor()
{
    if (!linkModel_ || !viewport()->underMouse()) {
        SetHover(0);
        return;
    }
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    const int row = RowAt(pos);
    SetHover(row >= 0 ? linkModel_->RowId(row) : 0);
}

// Works out which "X" is under the mouse and which is drawn pressed. Press on row 7's "X" and
// slide to row 8's: hot is 8 and down is 0; back on row 7, down is 7 again.
void TLinkListView::UpdateInfoState(const QPoint& pos)
{
    quint64 hot = 0;
    OnInfo(pos, &hot);
    // Like a push button: drawn down only while the mouse is held inside the "X" it went
    // down on.
    const quint64 down = (infoPressedRow_ && hot == infoPressedRow_) ? infoPressedRow_ : 0;
    if (hot == infoHot_ && down == infoDown_)
        return;
    const quint64 oldHot = infoHot_, oldDown = infoDown_;
    infoHot_ = hot;
    infoDown_ = down;
    delegate_->SetInfoState(hot, down);
    for (quint64 id : {oldHot, oldDown, hot, down})
        UpdateRow(id);
}

void TLinkListView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    quint64 id = 0;
    if (event->button() == Qt::LeftButton && OnInfo(pos, &id)) {
        // The "X" takes the press: no selection, no drag.
        if (lastInfoClick_ && event->timestamp() >= lastInfoClickTime_ &&
            event->timestamp() - lastInfoClickTime_ < quint64(QApplication::doubleClickInterval()) &&
            (pos - lastInfoClickPos_).manhattanLength() <= QApplication::startDragDistance()) {
            // The second half of a double click: the first click has removed (or is about to
            // remove) its row, and another row's "X" may lie under the mouse by now.
            swallowRelease_ = true;
            event->accept();
            return;
        }
        // From here to the release this press belongs to the "X": the move and release handlers
        // test infoPressedRow_ before they consider a drag.
        infoPressedRow_ = id;
        UpdateInfoState(pos);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && linkModel_) {
        const QModelIndex i = indexAt(pos);
        // Tested before QListView sees the press, which may select the row: only a row that was
        // already selected can be dragged, and a first click just selects.
        if (i.isValid() && selectionModel() && selectionModel()->isSelected(i)) {
            dragRow_ = linkModel_->RowId(i.row());
            pressPos_ = pos;
        }
    }
    QListView::mousePressEvent(event);
}

void TLinkListView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (linkModel_) {
        const int row = RowAt(pos);
        SetHover(row >= 0 ? linkModel_->RowId(row) : 0);
    }
    if (infoPressedRow_) {
        UpdateInfoState(pos);
        event->accept();
        return;
    }
    UpdateInfoState(pos);
    if (dragRow_ && (event->buttons() & Qt::LeftButton)) {
        // The distance is the sum of both axes: with a start distance of 10, a move by 6 across
        // and 4 down begins the drag. Smaller movements remain a click.
        if (!dragging_ && (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
            dragging_ = true;
            autoScroll_.start();
        }
        if (dragging_)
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
    if (swallowRelease_ && event->button() == Qt::LeftButton) {
        swallowRelease_ = false;
        event->accept();
        return;
    }
    if (infoPressedRow_ && event->button() == Qt::LeftButton) {
        const quint64 pressed = infoPressedRow_;
        quint64 hit = 0;
        // A click needs press and release on the same row's "X"; sliding off before letting go
        // cancels it.
        const bool onIt = OnInfo(pos, &hit) && hit == pressed;
        infoPressedRow_ = 0;
        UpdateInfoState(pos);
        event->accept();
        if (onIt) {
            // Time and place are stored before the signal, since its receiver may remove the row
            // and bring another "X" under the mouse.
            lastInfoClick_ = true;
            lastInfoClickTime_ = event->timestamp();
            lastInfoClickPos_ = pos;
            emit InfoClicked(pressed);
        }
        return;
    }
    if (dragRow_ && event->button() == Qt::LeftButton) {
        const bool wasDragging = dragging_;
        if (wasDragging) {
            UpdateDrag(pos);
            EndDrag(true);
            // QListView got the press but does not get this release, so its state is set back to
            // idle by hand.
            setState(QAbstractItemView::NoState);
            event->accept();
            return;
        }
        dragRow_ = 0;
    }
    QListView::mouseReleaseEvent(event);
}

void TLinkListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click of a double click on an "X" is not a new click: by then the first one
    // may already have removed the row and put another row's "X" under the mouse.
    if (OnInfo(event->position().toPoint()) || infoPressedRow_ || swallowRelease_) {
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void TLinkListView::keyPressEvent(QKeyEvent* event)
{
    if (dragging_ && event->key() == Qt::Key_Escape) {
        // This also clears dragRow_, so the later button release is handled as an ordinary one and
        // drops nothing.
        EndDrag(false);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

bool TLinkListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave) {
        SetHover(0);
        // A held "X" keeps its state when the mouse leaves, because the press is still open and
        // the mouse may come back.
        if (!infoPressedRow_)
            UpdateInfoState(QPoint(-1, -1));
    }
    return QListView::viewportEvent(event);
}

void TLinkListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    if (viewport()->underMouse() && !dragging_)
        UpdateHoverFromCursor();
}

void TLinkListView::UpdateDrag(const QPoint& pos)
{
    if (!linkModel_ || !dragging_)
        return;
    lastDragPos_ = pos;
    const int from = linkModel_->RowOf(dragRow_);
    int target = -1;
    if (from >= 0 && linkModel_->Count() > 0) {
        // Only the height of the mouse counts. It is clamped into the viewport, so in a view 300
        // pixels high a mouse at 340 is read as 299 and still finds the lowest visible row.
        const int y = std::clamp(pos.y(), 0, std::max(0, viewport()->height() - 1));
        target = RowAt(QPoint(viewport()->width() / 2, y));
        if (target < 0) // below the last row
            target = linkModel_->Count() - 1;
    }
    // The row's own place is allowed without asking, as a drop there changes nothing. An unset
    // CanMove permits every move.
    const bool allowed = target >= 0 && (target == from || !linkModel_->CanMove || linkModel_->CanMove(from, target));
    viewport()->setCursor(allowed ? Qt::ClosedHandCursor : Qt::ForbiddenCursor);
    // Taken before dropTarget_ changes, since the rectangle is computed from it; the old line
    // would otherwise stay on screen.
    const QRect oldLine = DropIndicatorRect();
    dropTarget_ = allowed ? target : -1;
    viewport()->update(oldLine);
    viewport()->update(DropIndicatorRect());
}

// Ends the drag, with or without a move. The state is copied and cleared first, so whoever reacts
// to the model's or this view's signals finds no drag under way. A press that never became a drag
// is just forgotten.
void TLinkListView::EndDrag(bool drop)
{
    const bool was = dragging_;
    const quint64 id = dragRow_;
    const int target = dropTarget_;
    const QRect oldLine = DropIndicatorRect();
    dragging_ = false;
    dragRow_ = 0;
    dropTarget_ = -1;
    autoScroll_.stop();
    if (!was)
        return;
    viewport()->unsetCursor();
    viewport()->update(oldLine);
    if (drop && linkModel_ && target >= 0) {
        // The position is looked up again, as rows may have shifted since the press.
        const int from = linkModel_->RowOf(id);
        if (from >= 0 && from != target && linkModel_->MoveRow(from, target)) {
            const QModelIndex moved = linkModel_->index(target);
            setCurrentIndex(moved);
            scrollTo(moved);
            emit RowDragged(from, target);
        }
    }
}

// Near the top or bottom edge, scrolls one step per timer tick. In a view 300 pixels high, y below
// 16 scrolls up and y from 284 scrolls down.
void TLinkListView::AutoScrollStep()
{
    if (!dragging_) {
        autoScroll_.stop();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    const int y = lastDragPos_.y();
    int step = 0;
    if (y < kAutoScrollMargin)
        step = -kAutoScrollStep;
    else if (y >= viewport()->height() - kAutoScrollMargin)
        step = kAutoScrollStep;
    if (step == 0)
        return;
    const int before = bar->value();
    bar->setValue(before + step);
    // Another row now lies under the resting mouse, so the target is worked out again. At the end
    // of the range the value stays and nothing is left to do.
    if (bar->value() != before)
        UpdateDrag(lastDragPos_);
}

QRect TLinkListView::DropIndicatorRect() const
{
    if (!dragging_ || dropTarget_ < 0 || !linkModel_)
        return {};
    const int from = linkModel_->RowOf(dragRow_);
    if (from < 0 || from == dropTarget_)
        return {};
    // For a row spanning 50 to 99, moving down paints 98 to 100 and moving up 49 to 51, so the
    // line straddles the border where the row will land.
    const QRect r = visualRect(linkModel_->index(dropTarget_));
    // The row lands below the target when moving down, above it when moving up.
    const int y = dropTarget_ > from ? r.bottom() - 1 : r.top() - 1;
    return QRect(r.left(), y, r.width(), 3);
}

void TLinkListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    const QRect line = DropIndicatorRect();
    if (!line.isEmpty()) {
        QPainter p(viewport());
        p.fillRect(line, kDropLine);
    }
}

} // namespace vantelo
