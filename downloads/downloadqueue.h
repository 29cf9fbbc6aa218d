#pragma once
// The download queue: the listed links in list order, fetched one after another by the
// downloader tool into the output folder, each finished file optionally handed on for
// converting. Window-free: the list display and the conversion service are connected to it
// by its owner.

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "downloads/progress.h"
#include "tool/tooloptions.h"

namespace vantelo {

enum class EntryState { Waiting, Downloading, Converting, Done, Failed };

// The status word of a state: "Waiting", "Downloading", "Converting", "Done", "Failed".
QString stateWord(EntryState state);
// The state a status word names (exact, case-sensitive); nullopt for any other text.
std::optional<EntryState> stateFromWord(const QString& word);

// A link as it joins the queue.
struct NewLink
{
    QString address;  // the page address, as pasted
    QString fileName; // the name the tool will save under (one path component; may be empty)
    QString title;    // the caption of its row
    QImage picture;   // its thumbnail; null for none
    // Listed at once; its title, name and picture come later (fillIn).
    bool lookingUp = false;
};

struct QueueEntry
{
    quint64 id = 0; // identity: never changes, never reused during a run
    QString address;
    QString title;
    QString fileName;
    QString targetPath; // output folder + "/" + file name, fixed when known (download start or saved file)
    EntryState state = EntryState::Waiting;
    int progress = 0;     // the bar, 0..100 (a conversion may report more)
    QString progressText; // "5.55 MB of 12.34 MB" while downloading
    QString speedText;    // "Speed: 512.00 KB/s ETA: 00:13" while downloading
    QString reason;       // why the entry failed, for the user; empty for none
    QImage picture;       // the thumbnail, at most 160 x 90 (the list shows a scaled copy); null for none
    // Its lookup has not answered yet.
    bool lookingUp = false;
};

class DownloadQueue : public QObject
{
    Q_OBJECT
public:
    explicit DownloadQueue(QObject* parent = nullptr);
    ~DownloadQueue() override;

    // The folder holding the tool (its runs' working folder) and the output folder that the
    // next download starts in.
    void setToolFolder(const QString& folder) { m_toolFolder = folder; }
    QString toolFolder() const { return m_toolFolder; }
    void setOutputFolder(const QString& folder) { m_outputFolder = folder; }
    QString outputFolder() const { return m_outputFolder; }
    // Whether a download that ends with its file present is handed on for converting; read
    // when a download ends.
    void setConvertFinished(bool convert) { m_convertFinished = convert; }
    // What the user's preferences add to each download's command line; read when a download starts.
    void setToolOptions(const ToolOptions& options) { m_toolOptions = options; }
    const ToolOptions& toolOptions() const { return m_toolOptions; }
    bool convertFinished() const { return m_convertFinished; }

    int count() const { return static_cast<int>(m_entries.size()); }
    const QueueEntry& at(int index) const { return m_entries[static_cast<size_t>(index)]; }
    const QueueEntry* find(quint64 id) const;
    int indexOf(quint64 id) const; // -1 when gone

    // The number of entries, and the index of the entry being downloaded or of the next one
    // to download (every entry above it is finished or converting).
    int intItems() const { return count(); }
    int dones() const;

    bool isDownloading() const { return m_runId != 0; }
    bool isConverting() const { return m_convertingId != 0; }
    // A download or a conversion that the queue waits for is under way.
    bool isWorking() const { return isDownloading() || isConverting(); }
    // The entry being downloaded, or 0.
    quint64 downloadingId() const { return m_runId; }

    // Appends a "Waiting" entry and returns its identity. A running queue reaches it in turn.
    quint64 add(const NewLink& link);
    // The answer of a lookup for an entry added with lookingUp: a non-empty title, a non-empty file
    // name (while the entry waits) and a picture replace the entry's; the reason is kept. False
    // when the entry is gone.
    bool fillIn(quint64 id, const NewLink& found, const QString& reason = {});
    // Appends an entry as it was kept elsewhere (a stored list, a demonstration), with a new
    // identity. An entry restored as downloading or converting is shown so but not resumed.
    quint64 restore(QueueEntry entry);
    // Removes an entry. A running download of it is stopped and its unfinished files removed;
    // a conversion of it is asked to stop (stopConverting) and the queue goes on.
    bool remove(quint64 id);
    // Finished entries may be reordered among themselves and waiting entries among
    // themselves; the downloading entry stays put and no entry crosses between the two.
    bool canMove(int from, int to) const;
    bool move(int from, int to);
    // A "Failed" entry goes to the end of the list as "Waiting"; a running queue reaches it in
    // turn, an idle one on the Download command.
    bool retry(quint64 id);

    // The Download command: starts the next waiting entry unless work is under way.
    void start();
    // Starts the download of the next waiting entry.
    void DownloadURL();
    // Ends the running download's whole process group and removes its unfinished files, at
    // once, and forgets the conversion it waits for (closing the program).
    void stopAll();

public slots:
    // A conversion of the entry reports progress, or has ended.
    void conversionProgress(quint64 id, int percent);
    void conversionEnded(quint64 id, bool ok);

signals:
    // Each change of the list is announced just before it is made and once it is made.
    void aboutToAdd(int index);
    void added(int index, quint64 id);
    void aboutToRemove(int index, quint64 id);
    void removed(int index, quint64 id);
    void aboutToMove(int from, int to);
    void moved(int from, int to);
    void changed(quint64 id);
    // An entry's lookup answered (fillIn); changed(id) follows.
    void filledIn(quint64 id);
    // A finished download's file is to be converted; conversionEnded() moves the queue on.
    void wantsConverting(quint64 id, const QString& path);
    // The entry being converted was removed: its conversion should stop.
    void stopConverting(quint64 id);
    // After each download's completion step and each conversion's end.
    void stepped();

private:
    struct Run;
    QueueEntry* entry(quint64 id);
    void startRun(const QStringList& arguments);
    void stopRun();
    // A download named by the tool: the path it says it saves under, from its output.
    void learnSavedPath(const QString& text);
    // Takes the saved file's name (under the name rule) and title into the entry.
    void adoptToolName(QueueEntry& e, QString& target);
    void progressTick(const QString& text);
    void completeDownload();
    void continueQueue();

    std::vector<QueueEntry> m_entries;
    quint64 m_nextId = 1;
    QString m_toolFolder;
    QString m_outputFolder;
    bool m_convertFinished = false;
    ToolOptions m_toolOptions;

    quint64 m_runId = 0;           // the entry being downloaded
    QString m_runTarget;           // its target path
    bool m_runNamedByTool = false; // it has no file name: the tool names the file
    std::unique_ptr<Run> m_run;    // the tool's monitored run
    quint64 m_convertingId = 0;    // the entry whose conversion the queue waits for
    TProgressFields m_fields;
    QString m_strPage;
};

} // namespace vantelo
