/*
 * Feeds the table from a list of entries that grows page by page. setQuery() empties the list and
 * requests the first page; the view then calls canFetchMore() and fetchMore(), which continue
 * after the last entry held. The store answers later, so m_fetching keeps a second request from
 * starting meanwhile and m_generation tells a current answer from an outdated one.
 */
#include "history/ui/historymodel.h"

#include <QLocale>

#include "history/historystore.h"

namespace vantelo {

HistoryModel::HistoryModel(HistoryStore& store, QObject* parent) : QAbstractTableModel(parent), m_store(store) {}

QString HistoryModel::outcomeText(HistoryOutcome outcome)
{
    switch (outcome) {
    case HistoryOutcome::Done:
        return tr("Done");
    case HistoryOutcome::Failed:
        return tr("Failed");
    case HistoryOutcome::Removed:
        return tr("Removed before finishing");
    }
    return {};
}

void HistoryModel::setQuery(const HistoryQuery& query)
{
    beginResetModel();
    m_query = query;
    m_entries.clear();
    m_atEnd = false;
    // Answers still awaited now carry an older number. If requests 5 and 6 are both out, the
    // answer to 5 finds 6 here and is dropped.
    ++m_generation;
    endResetModel();
    request({});
}

void HistoryModel::request(HistoryCursor after)
{
    m_fetching = true;
    const quint64 generation = m_generation;
    m_store.page(m_query, after, kPageSize, this, [this, generation](const QList<HistoryEntry>& page) {
        // Leaves before m_fetching is touched, since that flag now stands for the newer request.
        if (generation != m_generation)
            return;
        m_fetching = false;
        // A short page is the last. With exactly 400 entries the pages hold 200, 200 and 0, and
        // the empty one ends it.
        m_atEnd = page.size() < kPageSize;
        if (!page.isEmpty()) {
            // Qt wants the first and last new row, both included: 50 entries after 200 are rows
            // 200 to 249. An empty page has no such range.
            beginInsertRows({}, static_cast<int>(m_entries.size()),
                            static_cast<int>(m_entries.size() + page.size() - 1));
            m_entries += page;
            endInsertRows();
        }
        emit pageLoaded();
    });
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_fetching && !m_atEnd;
}

void HistoryModel::fetchMore(const QModelIndex& parent)
{
    // The list is empty until the first page is in, and then there is no last entry to continue
    // from.
    if (!canFetchMore(parent) || m_entries.isEmpty())
        return;
    const HistoryEntry& last = m_entries.last();
    // The id goes along because several entries can end in the same millisecond.
    request({last.ended.toMSecsSinceEpoch(), last.id});
}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const HistoryEntry& e = m_entries[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case TitleColumn:
            return e.title.isEmpty() ? e.address : e.title;
        case DateColumn:
            return QLocale().toString(e.ended.toLocalTime(), QLocale::ShortFormat);
        case SizeColumn:
            // A negative size means unknown and leaves the cell blank; 0 is shown as a size.
            return e.size >= 0 ? QLocale().formattedDataSize(e.size) : QString();
        case OutcomeColumn:
            return outcomeText(e.outcome);
        }
    }
    if (role == Qt::ToolTipRole) {
        // The whole title, the address and why it failed.
        QStringList tip{e.title, e.address, e.reason};
        // Drops the empty parts, so the tip has no blank lines.
        tip.removeAll(QString());
        return tip.join(u'\n');
    }
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TitleColumn:
        return tr("Title");
    case DateColumn:
        return tr("Date");
    case SizeColumn:
        return tr("Size");
    case OutcomeColumn:
        return tr("Outcome");
    }
    return {};
}

} // namespace vantelo
