#pragma once
// Many links at once: addresses from a file, a drop or a playlist become rows of the list in
// order, listed at once ("Looking up…") and filled in by batched lookups. An address already in
// the list is not added again; how many were passed over is said once per addition. The adder
// knows the list only by what it is told (addressListed, addressUnlisted, rowListed) and hands
// rows and what their lookups found on by signals.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include <deque>

#include "links/batchlookup.h"
#include "links/linkintake.h"
#include "links/playlistlisting.h"
#include "tool/tooloptions.h"

namespace vantelo {

class LinkAdder : public QObject
{
    Q_OBJECT
public:
    explicit LinkAdder(QObject* parent = nullptr);
    ~LinkAdder() override;

    void setToolFolder(const QString& folder);
    void setToolOptions(const ToolOptions& options);
    // The lookup worker its lookups and listings use where it can.
    void setLookupWorker(LookupWorker* worker);
    BatchLookup& lookup() { return m_lookup; }
    PlaylistListing& listing() { return m_listing; }

    // Each new address becomes a row, in order, after those of the files and addresses given
    // before; rows join in turns of a few milliseconds so the event loop keeps turning.
    void addAddresses(const QStringList& addresses);
    // Reads the file of links off this thread, then adds its addresses in their turn.
    void addFile(const QString& path);
    // Lists a playlist or channel address; false, doing nothing, for text without "://" or
    // while another listing runs.
    bool addPlaylist(const QString& address);
    // The answer to manyEntries(): true adds the rest of the listing.
    void answerQuestion(bool more) { m_listing.answerQuestion(more); }
    // Rows still to be listed, a listing or lookups under way.
    bool isBusy() const;
    void stop();

    // The list has a row of this address more, or one less (the duplicate check follows the list
    // as it changes: a row removed while others are joining may be added again at once).
    void addressListed(const QString& address);
    void addressUnlisted(const QString& address);
    // The answer to rowWanted(): the list shows the ticket's row as `rowId`; its lookup follows.
    void rowListed(quint64 ticket, quint64 rowId);

signals:
    // A row to list now, in order, showing the address (or the listing's title) while it is looked
    // up; the list answers with rowListed().
    void rowWanted(quint64 ticket, const QString& address, const QString& title);
    // What the lookup of a listed row found: its name, picture, the tool's words, and its title
    // unless the listing gave one; `reason` says plainly why it failed (empty when found).
    void rowLookedUp(quint64 rowId, const vantelo::Link& found, const QString& reason);
    // Addresses passed over because the list has them, once per file, drop or playlist.
    void duplicatesSkipped(int count);
    // The playlist address is a single video: it goes the way of a pasted address.
    void singleVideo(const QString& address);
    // The listing has added `listed` rows and holds more until answerQuestion().
    void manyEntries(int listed);
    // A file could not be read, or a listing failed; the message is for the user.
    void problem(const QString& message);
    // A listing has ended (also an empty one), with the number of rows it added.
    void playlistListed(int rows);
    // Every waiting address is a row (after addAddresses, addFile or a listing's entries).
    void rowsListed();

private:
    struct Pending
    {
        QString address;
        QString title;
        bool fromPlaylist = false;
    };
    // Queues an address unless the list (or what waits to join it) has it; false when passed over.
    bool enqueue(const QString& address, const QString& title, bool fromPlaylist);
    void scheduleRows();
    void addSomeRows();
    void listingEntries(const std::vector<PlaylistEntry>& entries);
    void listingEnded(bool ok, const QString& reason);
    void answered(quint64 rowId, const LookupResult& result);

    BatchLookup m_lookup;
    PlaylistListing m_listing;
    std::deque<Pending> m_pending;
    QHash<quint64, Pending> m_wanted; // rows asked for, until the list answers
    quint64 m_nextTicket = 1;
    QHash<QString, int> m_listed;                           // addresses in the list, with their rows' count
    QSet<QString> m_waiting;                                // addresses waiting to join it
    QSet<quint64> m_keepTitle;                              // rows whose title came from a listing
    std::vector<std::pair<quint64, QString>> m_heldLookups; // playlist rows, looked up once the listing ends
    bool m_rowsScheduled = false;
    int m_listingSkipped = 0;
    int m_listingRows = 0;
    // Files and addresses in the order given; a file's addresses once it has been read.
    struct Source
    {
        QStringList addresses;
        QThread* reader = nullptr; // the file is being read
    };
    void takeSources();
    std::deque<Source> m_sources;
};

} // namespace vantelo
