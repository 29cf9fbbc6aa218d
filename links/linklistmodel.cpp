/*
 * Keeps the rows of the list for Qt's views: each row has a lasting id, an address, a picture cut
 * down to the frame size and a set of values under normalised keys. Setters end in RowChanged,
 * which announces the row at once or, inside a batch, widens one pending range that EndBatch
 * announces. Appending, removing and moving also keep rowOfId_ in step with the positions in
 * rows_, before the views hear that the change is done. Callers that must find a row again later
 * should hold its id, as positions shift.
 */
#include "links/linklistmodel.h"

#include <QGuiApplication>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace vantelo {

namespace {

// Keys of the row parts the painter shows.
const QString kTitleKey = QStringLiteral("depth.text");
// These keys are written as NormaliseKey would return them, because data() looks them up without
// normalising; a capital letter here would never match.
const QString kStatusKey = QStringLiteral("texteta.text");
const QString kProgressTextKey = QStringLiteral("textprogress.text");
const QString kProgressKey = QStringLiteral("p1.value");
const QString kBaseLayerKey = QStringLiteral("rectangle2.visible");
const QString kFileNameKey = QStringLiteral("textname.text");

// The property a part's own value stands for, for the parts that have one.
QString OwnProperty(const QString& part)
{
    // The parts are in lower case because NormaliseKey lowers the key before asking; a part not
    // listed gives an empty string.
    static const QHash<QString, QString> own = {
        {QStringLiteral("depth"), QStringLiteral("text")},        {QStringLiteral("texteta"), QStringLiteral("text")},
        {QStringLiteral("textprogress"), QStringLiteral("text")}, {QStringLiteral("textname"), QStringLiteral("text")},
        {QStringLiteral("info"), QStringLiteral("text")},         {QStringLiteral("p1"), QStringLiteral("value")},
    };
    return own.value(part);
}

} // namespace

TLinkListModel::TLinkListModel(QObject* parent) : QAbstractListModel(parent) {}

TLinkListModel::~TLinkListModel() = default;

QString TLinkListModel::NormaliseKey(const QString& key)
{
    // Lowered first, so spellings meet in one key: " Depth " becomes "depth" and then
    // "depth.text", the same entry as "Depth.Text".
    const QString lower = key.trimmed().toLower();
    const int dot = lower.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        return lower;
    const QString prop = OwnProperty(lower);
    return prop.isEmpty() ? lower : lower + QLatin1Char('.') + prop;
}

int TLinkListModel::AppendRow()
{
    const int row = Count();
    beginInsertRows(QModelIndex(), row, row);
    Row r;
    r.id = nextId_++;
    rows_.push_back(std::move(r));
    // Indexed before endInsertRows(), since a slot on rowsInserted may call RowOf() for the new
    // row straight away.
    rowOfId_.insert(rows_.back().id, row);
    endInsertRows();
    return row;
}

int TLinkListModel::Count() const
{
    return static_cast<int>(rows_.size());
}

quint64 TLinkListModel::RowId(int row) const
{
    return Valid(row) ? rows_[row].id : 0;
}

int TLinkListModel::RowOf(quint64 id) const
{
    // -1 for an id that is not in the list, such as that of a removed row.
    return rowOfId_.value(id, -1);
}

QString TLinkListModel::TagString(int row) const
{
    return Valid(row) ? rows_[row].url : QString();
}

void TLinkListModel::SetTagString(int row, const QString& url)
{
    if (!Valid(row))
        return;
    rows_[row].url = url;
    RowChanged(row);
}

// A null image clears the picture. The proportions are not kept: the image is stretched to fill
// the frame.
void TLinkListModel::SetPicture(int row, const QImage& image)
{
    if (!Valid(row))
        return;
    QImage scaled;
    if (!image.isNull()) {
        // Kept at the frame size in device pixels of the sharpest screen: a thumbnail costs
        // 76x42x4 bytes at scale 1 whatever size it was loaded at.
        const qreal dpr = qGuiApp ? std::max<qreal>(1.0, qGuiApp->devicePixelRatio()) : 1.0;
        const QSize target(qRound(kPictureWidth * dpr), qRound(kPictureHeight * dpr));
        scaled = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Set after scaling, so that the painter draws the denser image at the frame's logical
        // size: at ratio 2, 152x84 pixels cover 76x42.
        scaled.setDevicePixelRatio(dpr);
    }
    rows_[row].picture = scaled;
    RowChanged(row);
}

// On failure the row keeps the picture it had, and nothing is announced.
bool TLinkListModel::LoadPicture(int row, const QString& fileName)
{
    if (!Valid(row))
        return false;
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    const qreal dpr = qGuiApp ? std::max<qreal>(1.0, qGuiApp->devicePixelRatio()) : 1.0;
    const QSize frame(qRound(kPictureWidth * dpr), qRound(kPictureHeight * dpr));
    // The size is asked for before decoding and is invalid when the format cannot tell it. Both
    // sides must exceed the bound: at scale 1 a 1280x720 picture is decoded at 152x84, while a
    // 1280x80 one is decoded whole, as its height would otherwise be enlarged.
    const QSize full = reader.size();
    // Decode at twice the frame size at most (where the format can), then scale smoothly.
    if (full.isValid() && full.width() > 2 * frame.width() && full.height() > 2 * frame.height())
        reader.setScaledSize(frame * 2);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    SetPicture(row, image);
    return true;
}

QImage TLinkListModel::Picture(int row) const
{
    return Valid(row) ? rows_[row].picture : QImage();
}

QVariant TLinkListModel::Value(int row, const QString& key) const
{
    if (!Valid(row))
        return {};
    return rows_[row].values.value(NormaliseKey(key));
}

void TLinkListModel::SetValue(int row, const QString& key, const QVariant& value)
{
    if (!Valid(row))
        return;
    const QString k = NormaliseKey(key);
    if (k.isEmpty())
        return;
    rows_[row].values.insert(k, value);
    RowChanged(row);
}

QStringList TLinkListModel::Keys(int row) const
{
    if (!Valid(row))
        return {};
    QStringList keys = rows_[row].values.keys();
    // Sorted so that callers get the same order whatever order the container yields.
    keys.sort();
    return keys;
}

void TLinkListModel::RemoveRowAt(int row)
{
    if (!Valid(row))
        return;
    if (InBatch() && dirtyFirst_ >= 0) {
        // Announce pending changes while their positions are still right.
        emit dataChanged(index(dirtyFirst_), index(dirtyLast_));
        // Cleared so that later changes in the batch start a range in the new numbering. With 3 to
        // 5 pending and row 1 removed, those rows stand at 2 to 4.
        dirtyFirst_ = dirtyLast_ = -1;
    }
    beginRemoveRows(QModelIndex(), row, row);
    rowOfId_.remove(rows_[row].id);
    rows_.erase(rows_.begin() + row);
    // The rows after the removed one have each moved up by one; those before it keep their index.
    RebuildIndexFrom(row);
    endRemoveRows();
}

// Here `to` is the row's final position. A move onto itself succeeds without asking CanMove, and
// an unset CanMove allows every move.
bool TLinkListModel::MoveRow(int from, int to)
{
    if (!Valid(from) || !Valid(to))
        return false;
    if (from == to)
        return true;
    if (CanMove && !CanMove(from, to))
        return false;
    if (InBatch() && dirtyFirst_ >= 0) {
        emit dataChanged(index(dirtyFirst_), index(dirtyLast_));
        dirtyFirst_ = dirtyLast_ = -1;
    }
    // Qt counts the destination before the move: moving down inserts in front of to + 1.
    const int destination = to > from ? to + 1 : to;
    if (!beginMoveRows(QModelIndex(), from, from, QModelIndex(), destination))
        return false;
    // Moving 1 to 3 in A B C D rotates B C D into C D B; moving 3 to 1 rotates it into D B C. Rows
    // outside the two positions stay put.
    if (from < to)
        std::rotate(rows_.begin() + from, rows_.begin() + from + 1, rows_.begin() + to + 1);
    else
        std::rotate(rows_.begin() + to, rows_.begin() + from, rows_.begin() + from + 1);
    RebuildIndexFrom(std::min(from, to));
    endMoveRows();
    return true;
}

void TLinkListModel::BeginBatch()
{
    ++batchDepth_;
}

void TLinkListModel::EndBatch()
{
    // An EndBatch without its BeginBatch is ignored; batches nest, and only the outermost end
    // announces.
    if (batchDepth_ == 0)
        return;
    if (--batchDepth_ == 0 && dirtyFirst_ >= 0) {
        // Copied and cleared before the signal, so a change made by a slot is not wiped
        // afterwards.
        const int first = dirtyFirst_, last = std::min(dirtyLast_, Count() - 1);
        dirtyFirst_ = dirtyLast_ = -1;
        if (first <= last)
            emit dataChanged(index(first), index(last));
    }
}

void TLinkListModel::RowChanged(int row)
{
    if (InBatch()) {
        // One range covers everything between the changes: rows 2 and 9 are announced as 2 to 9.
        dirtyFirst_ = dirtyFirst_ < 0 ? row : std::min(dirtyFirst_, row);
        dirtyLast_ = std::max(dirtyLast_, row);
        return;
    }
    const QModelIndex i = index(row);
    emit dataChanged(i, i);
}

void TLinkListModel::RebuildIndexFrom(int first)
{
    for (int i = std::max(0, first); i < Count(); ++i)
        rowOfId_[rows_[i].id] = i;
}

int TLinkListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : Count();
}

QVariant TLinkListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || !Valid(index.row()))
        return {};
    const Row& r = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return r.values.value(kTitleKey).toString();
    case Qt::ToolTipRole:
        return r.url.isEmpty() ? QVariant() : QVariant(r.url);
    case StatusRole:
        return r.values.value(kStatusKey).toString();
    case ProgressTextRole:
        return r.values.value(kProgressTextKey).toString();
    case ProgressRole:
        // Passed on unconverted, so a row without progress gives an invalid value, distinct from
        // 0.
        return r.values.value(kProgressKey);
    case Qt::DecorationRole:
    case PictureRole:
        return r.picture.isNull() ? QVariant() : QVariant(r.picture);
    case BaseLayerRole:
        return r.values.value(kBaseLayerKey).toBool();
    case FileNameRole:
        return r.values.value(kFileNameKey).toString();
    case UrlRole:
        return r.url;
    case RowIdRole:
        return r.id;
    default:
        return {};
    }
}

Qt::ItemFlags TLinkListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool TLinkListModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                              const QModelIndex& destinationParent, int destinationChild)
{
    // One row at a time, in Qt's "insert before destinationChild" counting.
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1)
        return false;
    if (destinationChild < 0 || destinationChild > Count())
        return false;
    // Dropping row 1 before 4 makes it row 3; dropping it before 2 leaves it at 1, which MoveRow
    // accepts. MoveRow also checks sourceRow.
    const int to = destinationChild > sourceRow ? destinationChild - 1 : destinationChild;
    return MoveRow(sourceRow, to);
}

bool TLinkListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || count < 1 || row < 0 || row + count > Count())
        return false;
    // The same index each time, because the next row moves up into it.
    for (int i = 0; i < count; ++i)
        RemoveRowAt(row);
    return true;
}

QHash<int, QByteArray> TLinkListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(TitleRole, "title");
    names.insert(StatusRole, "status");
    names.insert(ProgressTextRole, "progressText");
    names.insert(ProgressRole, "progress");
    names.insert(PictureRole, "picture");
    names.insert(BaseLayerRole, "baseLayer");
    names.insert(FileNameRole, "fileName");
    names.insert(UrlRole, "url");
    names.insert(RowIdRole, "rowId");
    return names;
}

} // namespace vantelo
