#pragma once
// The link list's model: adapts the download queue's entries for the list view. It reads the
// entries' typed fields and shows them under the row keys ("depth", "texteta.text",
// "textProgress.text", "p1.value", ...) as a read-only mapping, for the painter and for tests.
// The entries' pictures are kept here only as copies scaled to the frame they are drawn in, by
// the entry's identity. Rows are addressed by position (counted from 0 at the top) and by that
// identity.

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "downloads/downloadqueue.h"

namespace vantelo {

class TLinkListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The picture frame a thumbnail is drawn in, in logical pixels.
    static constexpr int kPictureWidth = 76;
    static constexpr int kPictureHeight = 42;

    // Data roles the row painter reads. Qt::DisplayRole gives the title, Qt::DecorationRole
    // the picture.
    enum Role {
        TitleRole = Qt::UserRole + 1, // "depth"
        StatusRole,                   // "texteta.text"
        ProgressTextRole,             // "textProgress.text"
        ProgressRole,                 // "p1.value" (may lie outside 0..100)
        PictureRole,                  // QImage, already scaled to the frame
        BaseLayerRole,                // "Rectangle2.visible" as bool
        FileNameRole,                 // "textname.text"
        UrlRole,                      // the page address
        RowIdRole,                    // quint64 identity
        FailedRole,                   // bool: the row's download or conversion failed
        ReasonRole,                   // why a failed row failed, in plain words; empty for others
    };

    explicit TLinkListModel(DownloadQueue* queue, QObject* parent = nullptr);
    ~TLinkListModel() override;

    DownloadQueue* Queue() const { return m_queue; }
    int Count() const;

    // Identity of the row at `row`; 0 for a position outside the list.
    quint64 RowId(int row) const;
    // Current position of the row with identity `id`, or -1 when it is gone.
    int RowOf(quint64 id) const;

    // The page address ("tag string").
    QString TagString(int row) const;

    // Shows `image` as the row's picture, scaled (stretched) to the 76x42 frame it is drawn in;
    // a null image clears it. An entry's own picture is shown from the moment its row joins.
    void SetPicture(int row, const QImage& image);
    QImage Picture(int row) const;
    // Reads the picture file (any format the platform reads) straight at the frame size.
    // Returns false, leaving the row as it was, when the file cannot be read as a picture.
    bool LoadPicture(int row, const QString& fileName);

    // Keyed reading: "part.property", or "part" for the part's own value. Part and property
    // names are matched without regard to letter case. A row outside the list, or a key the
    // row does not have, gives an invalid QVariant.
    QVariant Value(int row, const QString& key) const;
    // Every key a row answers, in its normalised form ("part.property", lower case).
    QStringList Keys(int row) const;

    // Moves one row to position `to` through the queue, which refuses moves across the
    // finished/waiting boundary. Moving a row onto itself succeeds without a change.
    bool MoveRow(int from, int to);
    bool CanMoveRow(int from, int to) const;

    // While a batch is open, value changes are not announced one by one; closing the
    // outermost batch announces the changed rows with one dataChanged. Batches nest.
    void BeginBatch();
    void EndBatch();
    bool InBatch() const { return m_batchDepth > 0; }

    // The normalised form of a key: lower case, and a key without "." is completed with the
    // part's own property ("depth" -> "depth.text", "p1" -> "p1.value").
    static QString NormaliseKey(const QString& key);

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;
    QHash<int, QByteArray> roleNames() const override;

private:
    bool Valid(int row) const { return row >= 0 && row < Count(); }
    void RowChanged(int row);
    void TakePicture(const QueueEntry& entry);
    void FlushBatch();
    QString StatusText(int row) const;

    QPointer<DownloadQueue> m_queue;
    QHash<quint64, QImage> m_pictures; // identity -> picture at the frame size
    QHash<quint64, int> m_labels;      // identity -> its position when it was added
    bool m_moving = false;
    int m_batchDepth = 0;
    int m_dirtyFirst = -1;
    int m_dirtyLast = -1;
};

} // namespace vantelo
