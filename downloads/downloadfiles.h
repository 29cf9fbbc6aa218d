#pragma once
// Which row holds which file: the queue's one record of the files its downloads write.
//
// A row holds its target (output folder + file name) from the start of its first run until it
// finishes or is removed. No two runs write one target: a run starts only when no other row's run
// writes that target and no other row holds it paused with unfinished files there; a run whose
// file the tool has not named yet holds its whole folder. The clean-up of a row removes only the
// unfinished files its own runs created (never a file that was there before its first run, never
// the saved file, never a file another row holds), and only once its process has ended. The
// subtitles and cover picture the tool writes beside the target count among its unfinished files
// until the download finishes; subtitles then stay with the file.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>

namespace vantelo {

// What a row's downloads wrote, kept with the row so that a resumed run and the clean-up know it.
struct DownloadRecord
{
    bool begun = false;      // a run of the row has started: the names below are known
    QStringList formatIds;   // the format ids its runs fetched ("137", "140")
    QStringList foundBefore; // files like the tool's unfinished files of its target, there before its first run

    bool operator==(const DownloadRecord&) const = default;
};

class DownloadFiles
{
public:
    // A row as a kept list brings it back: its target (empty when the tool never named it) and
    // record; holding: the row has not finished.
    void restore(quint64 id, const QString& target, const DownloadRecord& record, bool holding);
    // The row's record; an empty one for a row that never ran.
    DownloadRecord record(quint64 id) const;
    // The path the row's runs write, once known; empty otherwise.
    QString target(quint64 id) const;

    // Whether a run of the row may start now on target inside folder (an empty target: the tool
    // names the file).
    bool mayStart(quint64 id, const QString& folder, const QString& target) const;
    // A run of the row starts on target inside folder (empty: the tool names it). On the row's first
    // run there, the names already in the folder are noted; those are never the row's to delete.
    void begin(quint64 id, const QString& folder, const QString& target);
    // The tool named the running row's file. False when another row holds that file: the run is to
    // end at once and its row to wait; the row then holds nothing new.
    bool learnTarget(quint64 id, const QString& target);
    // The format ids the row's run fetches. True when the record gained any.
    bool learnFormats(quint64 id, const QStringList& ids);
    // Whether unfinished files of the row's target that its runs created are there.
    bool hasUnfinishedFiles(quint64 id) const;
    // Whether the row holds its target (it ran and has not finished).
    bool holds(quint64 id) const;

    // The run's process has ended and the row keeps its files (paused, or waiting again).
    void runEnded(quint64 id);
    // The row's download finished (saved or failed): it holds its target no more; its files stay.
    void release(quint64 id);
    // Removes the unfinished files that the row's runs created, unless another row holds them, and
    // releases the row. Only once no process of the row runs. Symbolic links are left alone.
    void discard(quint64 id);
    // Removes the cover picture the tool fetched beside the row's file and left there because it
    // could not embed it (a WebM file), unless it was there before or another row holds the file.
    // Only once no process of the row runs.
    void removeCover(quint64 id);
    // The row is gone from the list.
    void forget(quint64 id);
    // Gives the saved file of the row's ended run the name `name` in its folder, unless that name
    // is taken or held by another row. The path the file has afterwards; empty when it stayed.
    QString rename(quint64 id, const QString& saved, const QString& name);

private:
    struct Claim
    {
        QString folder;       // where its runs write, fixed when a run starts
        QString folderKey;    // ... as one spelling per folder
        QString target;       // the path its runs write; empty until the tool names it
        QString targetKey;    // ... as one spelling per path
        bool running = false; // a process of the row may write
        bool unnamed = false; // ... and the tool has not named its file yet
        bool holding = false; // from its first run until it finishes
        DownloadRecord record;
        bool noting = false; // the folder's names below were taken when its first run started
        QSet<QString> noted; // ... and stand until the tool names the file
    };
    // The unfinished files of the claim's target that its runs created, by name.
    QStringList ownFiles(const Claim& claim) const;
    void setTarget(quint64 id, Claim& claim, const QString& target);
    // Another row's run writes the target of that key, or another row holds it with its
    // unfinished files there.
    bool heldByOther(quint64 id, const QString& targetKey) const;
    bool wroteLast(quint64 id, const QString& targetKey) const;

    std::map<quint64, Claim> m_claims;
    QHash<QString, quint64> m_lastWriter; // a target's path -> the row whose run wrote it last
};

} // namespace vantelo
