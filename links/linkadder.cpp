/*
 * Brings addresses from lists, files and playlists into the link list and has their names looked
 * up. Sources are emptied in the order they were given into m_pending; short timer turns then send
 * each address out as rowWanted with a ticket. The receiver answers with rowListed, which starts
 * or holds back the lookup, and the result leaves as rowLookedUp. Duplicates are caught by two
 * records: m_waiting covers addresses queued here, m_listed those reported through addressListed
 * and addressUnlisted, so the list's owner must report both.
 */
#include "links/linkadder.h"

#include "downloads/failurereason.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>

#include <memory>

#include "links/linkfile.h"

namespace vantelo {

namespace {
// How long stopping waits for a file that is being read.
constexpr int kReaderWait = 2000; // ms
// How long rows join the list in one turn of the event loop: many rows a turn, so that a long file
// is listed (and kept) within seconds, while the window goes on drawing between turns.
constexpr qint64 kTurnNanoseconds = 15'000'000;
} // namespace

LinkAdder::LinkAdder(QObject* parent) : QObject(parent)
{
    connect(&m_lookup, &BatchLookup::answered, this, &LinkAdder::answered);
    connect(&m_listing, &PlaylistListing::entries, this, &LinkAdder::listingEntries);
    connect(&m_listing, &PlaylistListing::manyEntries, this, &LinkAdder::manyEntries);
    connect(&m_listing, &PlaylistListing::singleVideo, this, &LinkAdder::singleVideo);
    connect(&m_listing, &PlaylistListing::finished, this, &LinkAdder::listingEnded);
}

// Counts rows per address rather than noting mere presence: with two rows of one address, removing
// one leaves a count of 1 and the address still counts as a duplicate.
void LinkAdder::addressListed(const QString& address)
{
    ++m_listed[address.trimmed()];
}

void LinkAdder::addressUnlisted(const QString& address)
{
    if (auto it = m_listed.find(address.trimmed()); it != m_listed.end() && --*it <= 0)
        m_listed.erase(it);
}

LinkAdder::~LinkAdder()
{
    stop();
}

void LinkAdder::setToolFolder(const QString& folder)
{
    m_lookup.setToolFolder(folder);
    m_listing.setToolFolder(folder);
}

void LinkAdder::setLookupWorker(LookupWorker* worker)
{
    m_lookup.setLookupWorker(worker);
    m_listing.setLookupWorker(worker);
}

void LinkAdder::setToolOptions(const ToolOptions& options)
{
    m_lookup.setToolOptions(options);
    m_listing.setToolOptions(options);
}

bool LinkAdder::isBusy() const
{
    return !m_pending.empty() || m_listing.isRunning() || m_lookup.isBusy() || !m_sources.empty();
}

void LinkAdder::stop()
{
    m_listing.stop();
    m_lookup.stop();
    m_pending.clear();
    // A rowListed that arrives after this finds no ticket and is ignored, so it starts no lookup.
    m_wanted.clear();
    m_waiting.clear();
    m_heldLookups.clear();
    for (Source& source : m_sources) {
        if (!source.reader)
            continue;
        // Cut before the wait, so a reader that ends during it does not set off the completion
        // step in addFile for a source about to be dropped.
        disconnect(source.reader, nullptr, this, nullptr);
        // A read is bounded in size and never opens a pipe, but a file system may still hang
        // (a network share gone away): a reader that does not end soon is left to end on its own.
        if (source.reader->wait(QDeadlineTimer(kReaderWait))) {
            delete source.reader;
        } else {
            connect(source.reader, &QThread::finished, source.reader, &QObject::deleteLater);
        }
    }
    m_sources.clear();
}

bool LinkAdder::enqueue(const QString& address, const QString& title, bool fromPlaylist)
{
    // The trimmed form is the key in both records and also what the row gets. Since an accepted
    // address enters m_waiting at once, a repeat within the same list is refused too.
    const QString a = address.trimmed();
    if (m_listed.contains(a) || m_waiting.contains(a))
        return false;
    m_waiting.insert(a);
    m_pending.push_back({a, title, fromPlaylist});
    return true;
}

void LinkAdder::addAddresses(const QStringList& addresses)
{
    // Ready addresses also go through the source queue, so they line up behind a file that is
    // still being read.
    m_sources.push_back({addresses, nullptr});
    takeSources();
}

void LinkAdder::addFile(const QString& path)
{
    // The reader shares nothing with the adder but the result, so it may outlive it.
    auto result = std::make_shared<Result<LinkFileContent>>(fail(QString()));
    QThread* reader = QThread::create([path, result] { *result = readLinkFile(path); });
    // The place in the queue is taken now, not when the read ends, so two files keep the order in
    // which they were added whichever is read first.
    m_sources.push_back({{}, reader});
    // With this as the context object the step runs in the adder's thread, so m_sources is not
    // touched from the reader's thread.
    connect(reader, &QThread::finished, this, [this, reader, result, path] {
        reader->deleteLater();
        for (Source& source : m_sources)
            if (source.reader == reader) {
                // A null reader marks the source as ready. After a failed read its addresses stay
                // empty, and it leaves the queue without holding up the sources behind it.
                source.reader = nullptr;
                if (*result)
                    source.addresses = (*result)->addresses;
            }
        if (!*result)
            emit problem(result->error());
        else if (const qint64 unread = (*result)->unreadBytes; unread > 0)
            emit problem(
                tr("%1 is larger than %2: only its first %2 were read, and the last %3 were left out.")
                    .arg(path, QLocale().formattedDataSize(kMaxLinkFileBytes), QLocale().formattedDataSize(unread)));
        takeSources();
    });
    reader->start();
}

void LinkAdder::takeSources()
{
    // Stops at the first source still being read, even when later ones are ready.
    while (!m_sources.empty() && !m_sources.front().reader) {
        const QStringList addresses = std::move(m_sources.front().addresses);
        m_sources.pop_front();
        int skipped = 0;
        // Text without "://" is dropped silently; only refused duplicates are counted, and they
        // are reported once per source.
        for (const QString& address : addresses)
            if (address.contains(QStringLiteral("://")) && !enqueue(address, QString(), false))
                ++skipped;
        if (skipped > 0)
            emit duplicatesSkipped(skipped);
    }
    scheduleRows();
}

bool LinkAdder::addPlaylist(const QString& address)
{
    if (!address.contains(QStringLiteral("://")) || m_listing.isRunning())
        return false;
    // The counters add up over all batches of one listing, which is why a second listing is turned
    // away while one runs.
    m_listingSkipped = 0;
    m_listingRows = 0;
    m_listing.start(address);
    return true;
}

void LinkAdder::listingEntries(const std::vector<PlaylistEntry>& entries)
{
    for (const PlaylistEntry& e : entries) {
        if (enqueue(e.address, e.title, true))
            ++m_listingRows;
        else
            ++m_listingSkipped;
    }
    scheduleRows();
}

void LinkAdder::listingEnded(bool ok, const QString& reason)
{
    if (!ok)
        emit problem(tr("The playlist could not be listed: %1").arg(reason));
    if (m_listingSkipped > 0)
        emit duplicatesSkipped(m_listingSkipped);
    // Counts the addresses queued; some may still be waiting in m_pending for their row.
    emit playlistListed(m_listingRows);
    // The listing had the tool to itself; the rows' names and pictures follow now.
    for (const auto& [id, address] : m_heldLookups)
        m_lookup.add(id, address);
    m_heldLookups.clear();
}

void LinkAdder::scheduleRows()
{
    // At most one turn is scheduled at a time; addSomeRows clears the flag first, so it can
    // schedule its own successor.
    if (m_rowsScheduled || m_pending.empty())
        return;
    m_rowsScheduled = true;
    QTimer::singleShot(0, this, &LinkAdder::addSomeRows);
}

void LinkAdder::addSomeRows()
{
    m_rowsScheduled = false;
    QElapsedTimer turn;
    turn.start();
    // The clock is read between rows, so a turn ends after the row that passes 15 ms, and the rest
    // waits for the next turn.
    while (!m_pending.empty() && turn.nsecsElapsed() < kTurnNanoseconds) {
        Pending p = std::move(m_pending.front());
        m_pending.pop_front();
        // From here the address is in neither record until addressListed is called for its row.
        m_waiting.remove(p.address);
        const quint64 ticket = m_nextTicket++;
        const QString title = p.title.isEmpty() ? p.address : p.title;
        const QString address = p.address;
        // Stored before the signal, so a slot that calls rowListed directly finds its ticket.
        // Address and title were copied out above because p is moved from here.
        m_wanted.insert(ticket, std::move(p));
        emit rowWanted(ticket, address, title);
    }
    if (m_pending.empty())
        emit rowsListed();
    else
        scheduleRows();
}

void LinkAdder::rowListed(quint64 ticket, quint64 rowId)
{
    const auto it = m_wanted.constFind(ticket);
    if (it == m_wanted.cend())
        return;
    // Copied because erasing the entry invalidates the iterator.
    const Pending p = *it;
    m_wanted.erase(it);
    if (p.fromPlaylist) {
        // The playlist already gave this row a title, so the mark makes answered leave the
        // looked-up one out.
        if (!p.title.isEmpty())
            m_keepTitle.insert(rowId);
        // Held until listingEnded, so the lookups do not run beside the listing.
        if (m_listing.isRunning())
            m_heldLookups.emplace_back(rowId, p.address);
        else
            m_lookup.add(rowId, p.address);
    } else {
        m_lookup.add(rowId, p.address);
    }
}

void LinkAdder::answered(quint64 rowId, const LookupResult& result)
{
    Link found;
    found.fileName = result.fileName;
    found.picture = result.picture;
    found.length = result.length;
    // remove both tests and clears the mark; for a marked row found.title stays empty.
    if (!m_keepTitle.remove(rowId))
        found.title = result.title;
    // A failed lookup's words are kept for the row's details and said plainly where they are known.
    QString reason = result.reason;
    if (!reason.isEmpty()) {
        // The original words are saved before reason may be replaced; when failureReason has no
        // text for them, both stay the same.
        found.toolOutput = reason;
        if (const QString plain = failureReason(reason).text; !plain.isEmpty())
            reason = plain;
    }
    emit rowLookedUp(rowId, found, reason);
}

} // namespace vantelo
