#include "downloads/ui/linklistmodel.h"

#include <QFileInfo>

#include <QGuiApplication>
#include <QImageReader>
#include <QLocale>

#include <algorithm>

#include "downloads/downloadqueue.h"

namespace vantelo {

namespace {

// The property a part's own value stands for, for the parts that have one.
QString ownProperty(const QString& part)
{
    static const QHash<QString, QString> own = {
        {QStringLiteral("depth"), QStringLiteral("text")},        {QStringLiteral("texteta"), QStringLiteral("text")},
        {QStringLiteral("textprogress"), QStringLiteral("text")}, {QStringLiteral("textname"), QStringLiteral("text")},
        {QStringLiteral("info"), QStringLiteral("text")},         {QStringLiteral("p1"), QStringLiteral("value")},
    };
    return own.value(part);
}

const QStringList kKeys = {
    QStringLiteral("depth.text"),         QStringLiteral("info.name"),     QStringLiteral("info.onclick"),
    QStringLiteral("info.text"),          QStringLiteral("p1.value"),      QStringLiteral("rectangle1.name"),
    QStringLiteral("rectangle2.visible"), QStringLiteral("textname.text"), QStringLiteral("textprogress.text"),
    QStringLiteral("texteta.text"),
};

qreal screenScale()
{
    return qGuiApp ? std::max<qreal>(1.0, qGuiApp->devicePixelRatio()) : 1.0;
}

// The picture stretched to the frame it is drawn in, in device pixels of the sharpest screen:
// a thumbnail costs 76x42x4 bytes at scale 1 whatever size it came in.
QImage framePicture(const QImage& image)
{
    const qreal dpr = screenScale();
    const QSize target(qRound(TLinkListModel::kPictureWidth * dpr), qRound(TLinkListModel::kPictureHeight * dpr));
    QImage scaled = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    scaled.setDevicePixelRatio(dpr);
    return scaled;
}

} // namespace

TLinkListModel::TLinkListModel(DownloadQueue* queue, QObject* parent) : QAbstractListModel(parent), m_queue(queue)
{
    for (int i = 0; i < queue->count(); ++i) {
        m_labels.insert(queue->at(i).id, i);
        TakePicture(queue->at(i));
    }
    connect(queue, &DownloadQueue::aboutToAdd, this, [this](int index) {
        FlushBatch();
        beginInsertRows(QModelIndex(), index, index);
    });
    connect(queue, &DownloadQueue::added, this, [this](int index, quint64 id) {
        m_labels.insert(id, index);
        if (const QueueEntry* entry = m_queue->find(id))
            TakePicture(*entry);
        endInsertRows();
    });
    connect(queue, &DownloadQueue::aboutToRemove, this, [this](int index, quint64) {
        FlushBatch();
        beginRemoveRows(QModelIndex(), index, index);
    });
    connect(queue, &DownloadQueue::removed, this, [this](int, quint64 id) {
        m_labels.remove(id);
        m_pictures.remove(id);
        endRemoveRows();
    });
    connect(queue, &DownloadQueue::aboutToMove, this, [this](int from, int to) {
        FlushBatch();
        // Qt counts the destination before the move: moving down inserts in front of to + 1.
        m_moving = beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    });
    connect(queue, &DownloadQueue::moved, this, [this](int, int) {
        if (m_moving)
            endMoveRows();
        m_moving = false;
    });
    connect(queue, &DownloadQueue::changed, this, [this](quint64 id) { RowChanged(RowOf(id)); });
    // A new picture is taken before the change that follows is shown.
    for (auto newPicture : {&DownloadQueue::filledIn, &DownloadQueue::pictureChanged})
        connect(queue, newPicture, this, [this](quint64 id) {
            if (const QueueEntry* entry = m_queue->find(id))
                TakePicture(*entry);
        });
}

TLinkListModel::~TLinkListModel() = default;

QString TLinkListModel::NormaliseKey(const QString& key)
{
    const QString lower = key.trimmed().toLower();
    const qsizetype dot = lower.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        return lower;
    const QString prop = ownProperty(lower);
    return prop.isEmpty() ? lower : lower + QLatin1Char('.') + prop;
}

int TLinkListModel::Count() const
{
    return m_queue ? m_queue->count() : 0;
}

quint64 TLinkListModel::RowId(int row) const
{
    return Valid(row) ? m_queue->at(row).id : 0;
}

int TLinkListModel::RowOf(quint64 id) const
{
    return m_queue ? m_queue->indexOf(id) : -1;
}

QString TLinkListModel::TagString(int row) const
{
    return Valid(row) ? m_queue->at(row).address : QString();
}

void TLinkListModel::SetPicture(int row, const QImage& image)
{
    if (!Valid(row))
        return;
    const quint64 id = RowId(row);
    if (image.isNull())
        m_pictures.remove(id);
    else
        m_pictures.insert(id, framePicture(image));
    RowChanged(row);
}

void TLinkListModel::TakePicture(const QueueEntry& entry)
{
    if (!entry.picture.isNull())
        m_pictures.insert(entry.id, framePicture(entry.picture));
}

bool TLinkListModel::LoadPicture(int row, const QString& fileName)
{
    if (!Valid(row))
        return false;
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    const qreal dpr = screenScale();
    const QSize frame(qRound(kPictureWidth * dpr), qRound(kPictureHeight * dpr));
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
    return Valid(row) ? m_pictures.value(RowId(row)) : QImage();
}

namespace {

// The status words as the list shows them, in the user's language; the rows keep the words
// themselves.
const char* const kStatusTexts[] = {
    // in the order of EntryState
    QT_TRANSLATE_NOOP("vantelo::TLinkListModel", "Waiting"),
    QT_TRANSLATE_NOOP("vantelo::TLinkListModel", "Downloading"),
    QT_TRANSLATE_NOOP("vantelo::TLinkListModel", "Converting"),
    QT_TRANSLATE_NOOP("vantelo::TLinkListModel", "Done"),
    QT_TRANSLATE_NOOP("vantelo::TLinkListModel", "Failed"),
    QT_TRANSLATE_NOOP("vantelo::TLinkListModel", "Paused"),
};
static_assert(std::size(kStatusTexts) == static_cast<size_t>(EntryState::Paused) + 1);

QString shownStateWord(EntryState state)
{
    return TLinkListModel::tr(kStatusTexts[static_cast<int>(state)]);
}

// Why a row failed, or why its lookup did while it waits for its download; nothing otherwise.
QString shownReason(const QueueEntry& e)
{
    const bool lookupFailed = e.state == EntryState::Waiting && !e.lookingUp;
    return e.state == EntryState::Failed || lookupFailed ? e.reason : QString();
}

// The row's second line: its amount, or while it waits, when its video was downloaded before.
QString secondLine(const QueueEntry& e)
{
    const bool waits = e.state == EntryState::Waiting || e.state == EntryState::Paused;
    if (!e.progressText.isEmpty() || !waits || !e.doneBefore.isValid())
        return e.progressText;
    return TLinkListModel::tr("Downloaded on %1")
        .arg(QLocale().toString(e.doneBefore.toLocalTime().date(), QLocale::ShortFormat));
}

} // namespace

QString TLinkListModel::StatusText(int row) const
{
    const QueueEntry& e = m_queue->at(row);
    // While it downloads, the row shows the speed and time left once the tool has told them;
    // while it converts, how far the conversion is.
    if (e.state == EntryState::Downloading && !e.speedText.isEmpty())
        return e.speedText;
    if (e.state == EntryState::Converting && !e.conversionText.isEmpty())
        return e.conversionText;
    if (e.state == EntryState::Waiting && e.lookingUp)
        return tr("Looking up…");
    return stateWord(e.state);
}

QVariant TLinkListModel::Value(int row, const QString& key) const
{
    if (!Valid(row))
        return {};
    const QueueEntry& e = m_queue->at(row);
    const QString k = NormaliseKey(key);
    const int label = m_labels.value(e.id);
    if (k == u"depth.text")
        return e.title;
    if (k == u"texteta.text")
        return StatusText(row);
    if (k == u"textprogress.text")
        return e.progressText;
    if (k == u"p1.value")
        return e.progress;
    if (k == u"textname.text")
        return e.fileName;
    if (k == u"rectangle2.visible")
        return false;
    if (k == u"rectangle1.name")
        return QStringLiteral("item%1").arg(label);
    if (k == u"info.name")
        return QStringLiteral("button%1").arg(label);
    if (k == u"info.text")
        return QStringLiteral("X");
    if (k == u"info.onclick")
        return QStringLiteral("DoInfoClick");
    return {};
}

QStringList TLinkListModel::Keys(int row) const
{
    return Valid(row) ? kKeys : QStringList();
}

bool TLinkListModel::CanMoveRow(int from, int to) const
{
    if (!Valid(from) || !Valid(to))
        return false;
    return from == to || m_queue->canMove(from, to);
}

bool TLinkListModel::MoveRow(int from, int to)
{
    if (!CanMoveRow(from, to))
        return false;
    return from == to || m_queue->move(from, to);
}

void TLinkListModel::BeginBatch()
{
    ++m_batchDepth;
}

void TLinkListModel::EndBatch()
{
    if (m_batchDepth == 0)
        return;
    if (--m_batchDepth == 0)
        FlushBatch();
}

void TLinkListModel::FlushBatch()
{
    // Pending changes are announced while their positions are still right.
    if (m_dirtyFirst < 0)
        return;
    const int first = m_dirtyFirst, last = std::min(m_dirtyLast, Count() - 1);
    m_dirtyFirst = m_dirtyLast = -1;
    if (first <= last)
        emit dataChanged(index(first), index(last));
}

void TLinkListModel::RowChanged(int row)
{
    if (!Valid(row))
        return;
    if (InBatch()) {
        m_dirtyFirst = m_dirtyFirst < 0 ? row : std::min(m_dirtyFirst, row);
        m_dirtyLast = std::max(m_dirtyLast, row);
        return;
    }
    const QModelIndex i = index(row);
    emit dataChanged(i, i);
}

int TLinkListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant TLinkListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || !Valid(index.row()))
        return {};
    const int row = index.row();
    const QueueEntry& e = m_queue->at(row);
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return entryCaption(e);
    case Qt::ToolTipRole: {
        // A failed row (or a waiting one whose lookup failed) says why first, then the title and the address; a
        // converted row names its converted file.
        QStringList tip;
        if (const QString reason = shownReason(e); !reason.isEmpty())
            tip << reason;
        // The whole title, which the row may show cut.
        if (!e.title.isEmpty() && e.title != e.address)
            tip << entryCaption(e);
        if (!e.address.isEmpty())
            tip << e.address;
        if (!e.convertedPath.isEmpty())
            tip << QFileInfo(e.convertedPath).fileName();
        return tip.isEmpty() ? QVariant() : QVariant(tip.join(u'\n'));
    }
    case Qt::AccessibleTextRole: {
        // What a screen reader says for the row: title, state, amount, speed and time left.
        // A row still being looked up says so, as its status does.
        const QString state =
            e.state == EntryState::Waiting && e.lookingUp ? tr("Looking up…") : shownStateWord(e.state);
        QStringList parts{entryCaption(e), state, secondLine(e), e.speedText};
        parts.removeAll(QString());
        return parts.join(QStringLiteral(", "));
    }
    case Qt::AccessibleDescriptionRole:
        return e.reason.isEmpty() ? e.address : e.reason;
    case StatusRole: {
        const QString text = StatusText(row);
        return text == stateWord(e.state) ? shownStateWord(e.state) : text;
    }
    case ProgressTextRole:
        return secondLine(e);
    case ProgressRole:
        return e.progress;
    case Qt::DecorationRole:
    case PictureRole: {
        const QImage picture = m_pictures.value(e.id);
        return picture.isNull() ? QVariant() : QVariant(picture);
    }
    case BaseLayerRole:
        return false;
    case FileNameRole:
        return e.fileName;
    case UrlRole:
        return e.address;
    case RowIdRole:
        return e.id;
    case FailedRole:
        return e.state == EntryState::Failed;
    case ReasonRole:
        return shownReason(e);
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
    const int to = destinationChild > sourceRow ? destinationChild - 1 : destinationChild;
    return MoveRow(sourceRow, to);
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
    names.insert(FailedRole, "failed");
    names.insert(ReasonRole, "reason");
    return names;
}

} // namespace vantelo
