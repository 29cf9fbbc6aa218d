#pragma once
// Lookups that keep up: many page addresses asked of the downloader tool in batches, several
// addresses in one run, at most two runs at once. The tool prints one answer line per address
// it understood, a JSON object carrying the address as given, the video's id and the file name;
// answers are matched to the rows by that address, never by their order. Each run also leaves
// one picture per address in the tool folder, named after the run's picture stem and the id.

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "tool/commands.h"
#include "tool/tooloptions.h"

namespace vantelo {

class LookupWorker;

// One answer line of a batch run.
struct LookupAnswer
{
    QString address;  // the address the tool was given
    QString id;       // the video's id
    QString fileName; // "title-id.ext"
    int length = -1;  // the video's length in whole seconds; -1 when the site does not say
};
// The answer lines in a run's standard output; other lines are passed over.
std::vector<LookupAnswer> parseLookupAnswers(const QString& output);
// The "ERROR" lines of a run's standard error, in order.
QStringList toolErrorLines(const QString& errors);

// What a lookup found for one row.
struct LookupResult
{
    bool found = false; // the tool answered for the address
    QString fileName;   // under the name rule (safe file component); empty when not found
    QString title;      // the name up to its last "-"; empty when not found
    QImage picture;     // null when none
    QString reason;     // why nothing was found; empty when found
    int length = -1;    // the video's length in whole seconds; -1 when not known
};

class BatchLookup : public QObject
{
    Q_OBJECT
public:
    explicit BatchLookup(QObject* parent = nullptr);
    ~BatchLookup() override;

    void setToolFolder(const QString& folder) { m_toolFolder = folder; }
    void setToolOptions(const ToolOptions& options) { m_toolOptions = options; }
    // The lookup worker that answers the runs where it can; null: each is a run of its own.
    void setLookupWorker(LookupWorker* worker) { m_worker = worker; }
    // Addresses per run (8) and runs at once (2).
    void setBatchSize(int size) { m_batchSize = std::max(1, size); }
    void setMaxRuns(int runs) { m_maxRuns = std::max(1, runs); }
    // Time one run may take, per address it carries (30 s).
    void setDeadlinePerAddress(std::chrono::milliseconds deadline) { m_deadlinePerAddress = deadline; }

    // Asks for the row's address; the answer comes as answered(rowId, ...).
    void add(quint64 rowId, const QString& address);
    // Drops the waiting addresses and ends the runs (closing the program).
    void stop();
    bool isBusy() const { return !m_waiting.empty() || !m_runs.empty(); }
    int runningCount() const { return static_cast<int>(m_runs.size()); }

signals:
    void answered(quint64 rowId, const vantelo::LookupResult& result);
    // Nothing waits and nothing runs.
    void idle();

private:
    struct Item
    {
        quint64 rowId = 0;
        QString address;
    };
    struct Run;
    void startRuns();
    void runEnded(Run* run);
    void removePictures(const QString& pictureStem) const;

    QString m_toolFolder;
    ToolOptions m_toolOptions;
    LookupWorker* m_worker = nullptr;
    int m_batchSize = 8;
    int m_maxRuns = 2;
    std::chrono::milliseconds m_deadlinePerAddress{std::chrono::seconds(30)};
    std::deque<Item> m_waiting;
    std::vector<std::unique_ptr<Run>> m_runs;
};

} // namespace vantelo
