#pragma once
// The kept list: the download queue written to the support folder, so that it survives a
// restart, a crash or a power cut.
//
// The list lives in "Queue.plist" beside "Settings.plist", in the same XML property-list layout:
// an array of dictionaries, one per row, with the string entries Address, Title, FileName,
// TargetPath, State and Picture, and Reason when a row has one. A row whose download has started
// and not finished also keeps what its runs wrote: Formats (the format ids, joined by "+") and
// FoundBefore (an array of the names that were there before its first run). A paused row keeps its
// bar as the integer Progress (0 to 100) and its amount text as Amount. A row that saves a part
// of its video keeps it as the integers PartStart and PartEnd (seconds); a pair that is not a
// part (missing half, not a number, end not after start) is dropped, the row saving the whole
// video. The video's length, where the lookup told it, is the integer Length (seconds). A list
// written without these still reads. Row pictures are small PNG files in the "Pictures" folder of the
// support folder (PictureStore); a row names its picture by a plain file name.
//
// The store keeps no list of its own: the queue hands it the whole list to write and gets the
// whole list back at start-up. It holds no lock and is used from one thread.

#include "downloads/downloadqueue.h"
#include "downloads/picturestore.h"
#include "platform/result.h"

#include <QCoreApplication>
#include <QString>

#include <vector>

namespace vantelo {

// One row as it is kept.
struct KeptEntry
{
    QString address;    // the page address the download command passes
    QString title;      // the visible caption
    QString fileName;   // the name the download saves under
    QString targetPath; // the full path of the expected file
    EntryState state = EntryState::Waiting;
    QString pictureFile;  // a plain file name in the pictures folder; empty for none
    QString reason;       // why the row failed, for the user; empty for none
    QString lookupOutput; // a failed row: what the tool printed when it looked the link up
    QString toolOutput;   // a failed row: what the tool printed in its last download
    DownloadRecord files; // what the row's downloads wrote, once one has started
    int progress = 0;     // a paused row: its bar, 0..100
    QString amount;       // a paused row: its amount text ("5.59 MB of 12.34 MB")
    VideoPart part;       // the part of the video the row saves; not set: the whole video
    int length = -1;      // the video's length in whole seconds; -1 when not known

    bool operator==(const KeptEntry&) const = default;
};

class QueueStore
{
    Q_DECLARE_TR_FUNCTIONS(vantelo::QueueStore)

public:
    // supportPath: the support folder (it must exist before the first save).
    explicit QueueStore(QString supportPath);

    QString filePath() const { return m_filePath; }         // supportPath + "/Queue.plist"
    QString picturesPath() const { return m_picturesPath; } // supportPath + "/Pictures"

    // The kept rows in their order. A row kept as "Downloading" (a program that was killed)
    // comes back "Paused", so that its partial files are continued; one kept as "Converting"
    // comes back "Waiting"; "Waiting", "Paused", "Done" and "Failed" rows keep their state. A picture name that is not
    // a plain file name of this store is dropped (the row stays). A row whose file name is not a
    // plain name (it holds "/", or is "." or "..") or whose target path is not that name inside a
    // folder comes back "Failed", without file name and target path, its reason saying why.
    // No file: an empty list. A file that cannot be read or is not a kept list is moved aside as
    // "Queue.plist.bad" (an earlier ".bad" is renamed to the next number, ".bad.1", ".bad.2" ...;
    // beside ".bad" only the two newest numbered ones are kept) and the result is a failure whose message says so: the
    // caller starts with an empty list and tells the user once.
    Result<std::vector<KeptEntry>> load() const;

    // Writes the whole list, replacing the kept one atomically: a new file is written, flushed
    // and renamed over the old one, so that a crash leaves either the old or the new list.
    // On failure the kept file is unchanged and the message says why.
    // Characters that an XML file cannot carry are left out of the texts: control characters
    // other than tab and line feed are dropped, a carriage return becomes a line feed, and a lone
    // surrogate becomes U+FFFD. A picture name that is not a plain file name is not written.
    Status save(const std::vector<KeptEntry>& entries) const;

    // The rows' pictures, in picturesPath().
    const PictureStore& pictures() const { return m_pictures; }

    // Deletes the pictures that no row of kept names, left by a run that ended between keeping a
    // picture and saving its row. A picture named anywhere in a set-aside list stays with it: the
    // names are noted beside the list when it is set aside ("Queue.plist.bad.pictures"), and the
    // set-aside lists themselves are not read. Only plain ".png" files with picture names are
    // deleted. Gives the number deleted; meant for start-up, right after a load that succeeded.
    int removeUnusedPictures(const std::vector<KeptEntry>& kept) const;

private:
    struct SetAside
    {
        int number;
        QString path;
    };
    std::vector<SetAside> numberedSetAside() const;
    Status setAside(const QByteArray& bytes) const;
    void removeStrayWrites() const;

    QString m_supportPath;
    QString m_filePath;
    QString m_picturesPath;
    PictureStore m_pictures;
};

} // namespace vantelo
