#pragma once
// The rows of the link list. A row is the only record of its link: the page address, the
// thumbnail and every value written under a key ("depth", "texteta.text", "p1.value", ...)
// live here. Rows are addressed by position (counted from 0 at the top) and also carry an
// identity that never changes and is never reused during a run.

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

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
        ProgressRole,                 // "p1.value" as kept (may lie outside 0..100)
        PictureRole,                  // QImage, already scaled to the frame
        BaseLayerRole,                // "Rectangle2.visible" as bool
        FileNameRole,                 // "textname.text"
        UrlRole,                      // the page address
        RowIdRole,                    // quint64 identity
    };

    explicit TLinkListModel(QObject* parent = nullptr);
    ~TLinkListModel() override;

    // Appends an empty row at the end and returns its index.
    int AppendRow();
    int Count() const;

    // Identity of the row at `row`; 0 for a position outside the list.
    quint64 RowId(int row) const;
    // Current position of the row with identity `id`, or -1 when it is gone.
    int RowOf(quint64 id) const;

    // The page address ("tag string").
    QString TagString(int row) const;
    void SetTagString(int row, const QString& url);

    // Keeps the picture scaled (stretched) to the 76x42 frame it is drawn in; a null image
    // clears it.
    void SetPicture(int row, const QImage& image);
    QImage Picture(int row) const;
    // Reads the picture file (any format the platform reads) straight at the frame size,
    // which spares decoding a large thumbnail in full. Returns false, leaving the row as it
    // was, when the file cannot be read as a picture.
    bool LoadPicture(int row, const QString& fileName);

    // Keyed access: "part.property", or "part" for the part's own value. Part and property
    // names are matched without regard to letter case. Reading a row outside the list gives
    // an invalid QVariant; writing to it does nothing.
    QVariant Value(int row, const QString& key) const;
    void SetValue(int row, const QString& key, const QVariant& value);

    // Every key kept for a row, in its normalised form ("part.property", lower case).
    QStringList Keys(int row) const;

    void RemoveRowAt(int row);

    // Moves one row to position `to`; the rows between shift by one. All data travels with
    // the row. Returns false (and changes nothing) for positions outside the list or when
    // CanMove refuses; moving a row onto itself succeeds without a change.
    bool MoveRow(int from, int to);

    // Policy set by the owner, asked before every move (also moves by dragging).
    std::function<bool(int from, int to)> CanMove;

    // While a batch is open, value changes are not announced one by one; closing the
    // outermost batch announces the changed rows with one dataChanged. Batches nest.
    void BeginBatch();
    void EndBatch();
    bool InBatch() const { return batchDepth_ > 0; }

    // The normalised form of a key: lower case, and a key without "." is completed with the
    // part's own property ("depth" -> "depth.text", "p1" -> "p1.value").
    static QString NormaliseKey(const QString& key);

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row
    {
        quint64 id = 0;
        QString url;
        QImage picture;
        QHash<QString, QVariant> values; // normalised key -> value
    };

    bool Valid(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }
    void RowChanged(int row);
    void RebuildIndexFrom(int first);

    std::vector<Row> rows_;
    QHash<quint64, int> rowOfId_; // identity -> position, kept in step with rows_
    quint64 nextId_ = 1;
    int batchDepth_ = 0;
    int dirtyFirst_ = -1;
    int dirtyLast_ = -1;
};

} // namespace vantelo
