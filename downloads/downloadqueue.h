#pragma once
// The download queue: the listed links in list order, fetched by the downloader tool into the
// output folder, one at a time or several at once, each finished file optionally handed on for
// converting. Window-free: the list display and the conversion service are connected to it
// by its owner.

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>

#include <QHash>
#include <QList>
#include <QSet>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "downloads/downloadfiles.h"
#include "downloads/progress.h"
#include "tool/commands.h"
#include "tool/tooloptions.h"

namespace vantelo {

enum class EntryState { Waiting, Downloading, Converting, Done, Failed, Paused };

// How an entry's download ended: its file is there (and converted, when asked), it failed (the
// download or the conversion after it), or the entry was removed before it finished. Converted:
// a "Done" entry's file was converted afterwards (the Convert command); its end was told before.
enum class EntryEnd { Done, Failed, Removed, Converted };

// The largest picture an entry keeps (a larger one is reduced to fit, its aspect kept).
inline constexpr int kThumbnailWidth = 160;
inline constexpr int kThumbnailHeight = 90;

// The status word of a state: "Waiting", "Downloading", "Converting", "Done", "Failed", "Paused".
QString stateWord(EntryState state);
// The state a status word names (exact, case-sensitive); nullopt for any other text.
std::optional<EntryState> stateFromWord(const QString& word);

// A link as it joins the queue.
struct NewLink
{
    QString address;    // the page address, as pasted
    QString fileName;   // the name the tool will save under (one path component; may be empty)
    QString title;      // the caption of its row
    QImage picture;     // its thumbnail; null for none
    QString toolOutput; // what the tool printed when it looked the link up
    // Listed at once; its title, name and picture come later (fillIn).
    bool lookingUp = false;
    int length = -1; // the video's length in whole seconds; -1 when not known
};

struct QueueEntry
{
    quint64 id = 0; // identity: never changes, never reused during a run
    QString address;
    QString title;
    QString fileName;
    QString targetPath; // output folder + "/" + file name, fixed when known (download start or saved file)
    EntryState state = EntryState::Waiting;
    int progress = 0;      // the bar, 0..100 (a conversion may report more)
    QString progressText;  // "5.55 MB of 12.34 MB" while downloading
    QString speedText;     // "Speed: 512.00 KB/s ETA: 00:13" while downloading
    QString reason;        // why the entry failed, for the user; empty for none
    QImage picture;        // the thumbnail, at most 160 x 90 (the list shows a scaled copy); null for none
    QString lookupOutput;  // what the tool printed when the link was looked up (keptToolOutput)
    QString toolOutput;    // what the tool printed in the entry's last download (keptToolOutput)
    QString convertedPath; // the converted file, once a conversion of the entry has finished
    // Its lookup has not answered yet.
    bool lookingUp = false;
    // "Converting 42 %, 0:13 left" while it converts, once the encoder reports.
    QString conversionText;
    // The part of the video it saves; not set: the whole video.
    VideoPart part;
    // The video's length in whole seconds, as the lookup told it; -1 when not known.
    int length = -1;
    // When its download started (a resumed one keeps its first start); invalid before that.
    QDateTime started;
    // When the same video was downloaded before, as the history says; invalid when not known.
    QDateTime doneBefore;
    // It waits until the user downloads it anyway (doneBefore is set): the queue passes over it.
    bool heldAsDone = false;
};

// The caption of an entry's row: its title, and its part after it ("Title (0:10–0:25)").
QString entryCaption(const QueueEntry& entry);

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
    // How many downloads run at once, 1 to 4 (other values are brought into that range). With 1
    // a finished file is converted before the next download starts; with more, conversions run
    // beside the downloads, one at a time in list order. A larger number starts waiting
    // entries at once while downloads run (an idle queue starts nothing); a smaller one lets the
    // running downloads finish.
    void setSimultaneousDownloads(int count);
    int simultaneousDownloads() const { return m_simultaneous; }
    // Why the downloads ask the tool for single-file formats only (no ffmpeg program to merge
    // separate video and audio), for the rows to say; empty when nothing is held back.
    void setFormatNote(const QString& note) { m_formatNote = note; }
    QString formatNote() const { return m_formatNote; }

    int count() const { return static_cast<int>(m_entries.size()); }
    const QueueEntry& at(int index) const { return m_entries[static_cast<size_t>(index)]; }
    const QueueEntry* find(quint64 id) const;
    int indexOf(quint64 id) const; // -1 when gone

    // The number of entries, and the number of entries that are finished or converting (with
    // one download at a time, the index of the entry being downloaded or of the next one).
    int intItems() const { return count(); }
    int dones() const;

    // A tool runs (a paused download's tool may still be ending), or an ended run's files are
    // still being settled.
    bool isDownloading() const { return !m_runs.empty() || !m_ending.empty(); }
    // A conversion is under way or waits its turn.
    bool isConverting() const { return m_convertingId != 0 || !m_toConvert.isEmpty(); }
    // A download or a conversion is under way.
    bool isWorking() const { return isDownloading() || isConverting(); }
    // The first entry (in list order) being downloaded, or 0.
    quint64 downloadingId() const;
    // The number of the tool's runs under way.
    int runningDownloads() const { return static_cast<int>(m_runs.size()); }

    // Appends a "Waiting" entry and returns its identity. A running queue reaches it in turn.
    quint64 add(const NewLink& link);
    // The answer of a lookup for an entry added with lookingUp: a non-empty title, a non-empty file
    // name (while the entry waits) and a picture replace the entry's; the reason is kept. False
    // when the entry is gone.
    bool fillIn(quint64 id, const NewLink& found, const QString& reason = {});
    // Gives the entry a picture (reduced to fit 160 x 90), in place of the one it has. False when
    // the entry is gone or the picture is null.
    bool setPicture(quint64 id, const QImage& picture);
    // Appends an entry as it was kept elsewhere (a stored list, a demonstration), with a new
    // identity and what its downloads wrote. An entry restored as downloading or converting is
    // shown so but not resumed; one restored "Paused" is resumed by the next start(). A paused
    // entry kept without a record owns the tool's unfinished files of its target.
    quint64 restore(QueueEntry entry, DownloadRecord record = {});
    // What the entry's downloads wrote, as a kept list keeps it.
    DownloadRecord downloadRecord(quint64 id) const { return m_files.record(id); }
    // Removes an entry. A running or paused download of it is stopped and the unfinished files its
    // runs created are removed once its tool has ended (files another entry holds stay); a
    // conversion of it is asked to stop (stopConverting) and the queue goes on.
    bool remove(quint64 id);
    // Entries waiting or paused may be reordered among themselves and finished entries among
    // themselves; an entry being downloaded or converted stays put, and no move passes over it
    // or crosses between the two groups.
    bool canMove(int from, int to) const;
    bool move(int from, int to);
    // A "Failed" entry goes to the end of the list as "Waiting"; a running queue reaches it in
    // turn, an idle one on the Download command.
    bool retry(quint64 id);

    // Pause: a downloading entry's tool is ended with its whole process group and its partial
    // files are kept; the entry shows "Paused" with its bar where it was and keeps its place,
    // and the queue goes on with the next waiting entry. A waiting entry is held back the same
    // way. False for any other entry.
    bool pause(quint64 id);
    // Resume: a paused entry waits again, keeping its bar, and the same download runs again when
    // a slot is free; the tool continues its partial file. False for any other entry.
    bool resume(quint64 id);
    void pauseAll();
    void resumeAll();
    // Whether the entry may be given a part (or have it taken away): only one that has fetched
    // nothing of its video yet, that is waiting, failed, or paused before its download began.
    // It needs a file name, since a part is saved under the whole video's name with the part
    // in it.
    bool canSetPart(quint64 id) const;
    // Gives the entry the part (a part that is not set: the whole video again). False when
    // canSetPart is false.
    bool setPart(quint64 id, const VideoPart& part);
    // The history holds the entry's video as downloaded `when`: the row says so while it waits,
    // and with `hold` a waiting entry is passed over until downloadAnyway(). False when the entry
    // is gone.
    bool noteDoneBefore(quint64 id, const QDateTime& when, bool hold);
    // A held entry is downloaded after all: it waits like any other, and a running queue reaches
    // it in turn. False when the entry is gone or not held.
    bool downloadAnyway(quint64 id);
    // Converts a "Done" entry's file with the chosen preset now (in turn with other conversions).
    bool convert(quint64 id);
    // Removes every "Done" entry; their files stay. Gives the number removed.
    int clearFinished();

    // The Download command: resumes the entries that came back paused from an earlier run and
    // starts waiting entries while slots are free.
    void start();
    // Starts the download of the next waiting entry. An entry whose file another entry's run
    // writes, or holds paused with unfinished files, waits until that entry lets it go, and later
    // entries go first; an entry whose file the tool names waits until no other run writes in its
    // folder, and no other run starts there until the tool has named that file.
    void DownloadURL();
    // Ends every running download's whole process group at once and forgets the conversions
    // it waits for (closing the program). The unfinished files their runs created are removed, or
    // with keepFiles kept and the entries marked "Paused", so that they resume later.
    void stopAll(bool keepFiles = false);

public slots:
    // A conversion of the entry reports progress (with the seconds left, -1 when not known yet),
    // or has ended. The row shows the bar and "Converting 42 %, 0:13 left".
    void conversionProgress(quint64 id, int percent, int secondsLeft = -1);
    void conversionEnded(quint64 id, bool ok);
    // The file a finished conversion of the entry wrote.
    void conversionWritten(quint64 id, const QString& path);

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
    // An entry was given a picture (setPicture); changed(id) follows.
    void pictureChanged(quint64 id);
    // A finished file is to be converted; conversionEnded() moves the conversions on.
    void wantsConverting(quint64 id, const QString& path);
    // The entry being converted was removed: its conversion should stop.
    void stopConverting(quint64 id);
    // After each download's completion step and each conversion's end.
    void stepped();
    // An entry's download ended, with what the entry holds at that moment (state, files, reason).
    // A download that ends in a conversion ends with the conversion. An entry removed before its
    // download began, or after it ended, is no download that ended.
    void ended(const vantelo::QueueEntry& entry, vantelo::EntryEnd how);

private:
    struct Run;
    // What becomes of an ended run's files once its process is gone.
    enum class Ending { Keep, Release, Discard };
    struct Ended
    {
        std::unique_ptr<Run> run;
        Ending ending = Ending::Keep;
    };
    QueueEntry* entry(quint64 id);
    bool slotFree() const;
    void startDownload(QueueEntry& e, const QString& folder, const QString& target, bool resuming);
    void startRun(quint64 id, const QStringList& arguments);
    // What the run's output says of its files: the format ids it fetches and, for a download
    // named by the tool, the path it saves under.
    void learnFiles(quint64 id, Run& run, const QString& text);
    // Takes the saved file's name (under the name rule) and title into the entry.
    void adoptToolName(QueueEntry& e, Run& run);
    // A progress tick of the entry's running download.
    void progressTick(quint64 id, Run& run, const QString& text);
    void completeDownload(quint64 id);
    // The ended run is destroyed (its whole group has ended); then its files are settled.
    void settleRun(quint64 id);
    void settleFiles(quint64 id, Ending ending);
    void continueQueue();
    // Hands the next finished file (in list order) to the conversion service when none converts.
    void continueConversions();
    void markPaused(QueueEntry& e);

    // Takes every entry's position afresh.
    // Notes the positions of the entries from `from` to `to` after they moved.
    void notePositions(int from, int to);

    std::vector<QueueEntry> m_entries;
    QHash<quint64, int> m_positions; // identity -> position, kept exact by every change of the list
    quint64 m_nextId = 1;
    QString m_toolFolder;
    QString m_outputFolder;
    bool m_convertFinished = false;
    ToolOptions m_toolOptions;
    int m_simultaneous = 1;
    QString m_formatNote;

    std::map<quint64, std::unique_ptr<Run>> m_runs; // the tool's runs, by entry
    std::map<quint64, Ended> m_ending;              // ended runs, until their group is gone
    DownloadFiles m_files;                          // which entry holds which file
    bool m_waitingForFiles = false;                 // an entry waits for a file another one holds
    QSet<quint64> m_resumeOnStart;                  // entries that came back paused from an earlier run
    quint64 m_convertingId = 0;                     // the entry being converted
    QList<quint64> m_toConvert;                     // finished entries waiting for their conversion
    quint64 m_holdFor = 0;                          // one at a time: the entry whose conversion the queue waits for
    QSet<quint64> m_convertingAfterDone;            // "Done" entries converted by the Convert command
};

} // namespace vantelo
