#pragma once
// The history window's table: title, date, size and outcome of the entries that match the search
// and the filter, newest first. The entries come from the store in pages: the first when the
// query is set, each further one when the view asks for more (canFetchMore/fetchMore). An answer
// to an earlier query is dropped, so typing fast never shows a stale page.

#include <QAbstractTableModel>
#include <QList>

#include "history/historyentry.h"

namespace vantelo {

class HistoryStore;

class HistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { TitleColumn, DateColumn, SizeColumn, OutcomeColumn, ColumnCount };
    // The entries read at once.
    static constexpr int kPageSize = 200;

    explicit HistoryModel(HistoryStore& store, QObject* parent = nullptr);

    // Shows the entries that match, from the newest.
    void setQuery(const HistoryQuery& query);
    const HistoryQuery& query() const { return m_query; }
    // Reads the entries of the query afresh (the history changed).
    void reload() { setQuery(m_query); }
    const HistoryEntry& entry(int row) const { return m_entries[row]; }
    // No answer is awaited.
    bool isLoaded() const { return !m_fetching; }

    // The outcome as the table shows it.
    static QString outcomeText(HistoryOutcome outcome);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // A page came in (also an empty one).
    void pageLoaded();

private:
    void request(HistoryCursor after);

    HistoryStore& m_store;
    HistoryQuery m_query;
    QList<HistoryEntry> m_entries;
    quint64 m_generation = 0; // the query the awaited answer belongs to
    bool m_fetching = false;
    bool m_atEnd = false;
};

} // namespace vantelo
