#pragma once
// A playlist or channel address listed by one flat-listing run of the downloader tool: one
// JSON line per entry with its place, address, id and title, read while the run goes on, so
// entries are handed on as the listing arrives. An address that is a single video gives one
// line without a place: the listing then says so and hands nothing on.

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "tool/commands.h"
#include "tool/tooloptions.h"

namespace vantelo {

class LookupRun;
class LookupWorker;

struct PlaylistEntry
{
    QString address; // the entry's page address
    QString id;      // may be empty
    QString title;   // may be empty
};

// One line of the listing: an entry (place known), or nothing. `single` is set when the line
// describes the listed address itself as one video.
std::optional<PlaylistEntry> parseListingLine(const QString& line, bool* single = nullptr);

class PlaylistListing : public QObject
{
    Q_OBJECT
public:
    explicit PlaylistListing(QObject* parent = nullptr);
    ~PlaylistListing() override;

    void setToolFolder(const QString& folder) { m_toolFolder = folder; }
    void setToolOptions(const ToolOptions& options) { m_toolOptions = options; }
    // The lookup worker that answers the listing where it can; null: it is a run of its own.
    void setLookupWorker(LookupWorker* worker) { m_worker = worker; }
    // Entries handed on before the listing asks whether to go on (500).
    void setQuestionAt(int entries) { m_questionAt = entries; }
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }

    // Starts listing the address (one listing at a time).
    void start(const QString& address);
    // The answer to manyEntries(): true hands on the rest, false ends the listing.
    void answerQuestion(bool more);
    void stop();
    bool isRunning() const { return m_running; }
    QString address() const { return m_address; }
    int handedOn() const { return m_handedOn; }

signals:
    // New entries, in playlist order.
    void entries(const std::vector<vantelo::PlaylistEntry>& entries);
    // The listing reached the question's count: entries wait until answerQuestion().
    void manyEntries(int handedOn);
    // The address is one video, not a list.
    void singleVideo(const QString& address);
    // The listing is over. ok is false when the tool failed and listed nothing; reason says why.
    void finished(bool ok, const QString& reason);

private:
    void readMore(bool all);
    void takeLines(const QByteArray& bytes, bool final);
    void handOn();
    void runEnded();
    void end(bool ok, const QString& reason);

    QString m_toolFolder;
    ToolOptions m_toolOptions;
    int m_questionAt = 500;
    std::chrono::milliseconds m_deadline{std::chrono::minutes(10)};
    LookupWorker* m_worker = nullptr;
    std::unique_ptr<LookupRun> m_run;
    QString m_address;
    qsizetype m_consumed = 0; // bytes of standard output read so far
    QByteArray m_partial;     // an unfinished last line
    std::vector<PlaylistEntry> m_held;
    bool m_running = false;
    bool m_asking = false;
    bool m_asked = false;
    bool m_single = false;
    bool m_runOver = false;
    int m_handedOn = 0;
    QString m_runReason;
    bool m_runOk = true;
};

} // namespace vantelo
