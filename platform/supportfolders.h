#pragma once
// Where the program keeps its own files. On macOS the settings, the list, its pictures and the
// tool all lie in one support folder under ~/Library/Application Support. Elsewhere they follow
// the desktop's base-directory convention: the settings in the configuration folder, the rest in
// the data folder, each in a folder named after the application's identifier. A support folder
// that an earlier version left under ~/Library is moved there once.
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace vantelo {

inline constexpr char16_t kAppIdentifier[] = u"com.orrindale.vantelo";

struct SupportFolders
{
    QString settings; // holds Settings.plist
    QString data;     // holds the list, its pictures and the tool folder lib/
};

// The folder earlier versions used everywhere: home + "/Library/Application Support/<identifier>".
QString librarySupportFolder(const QString& home);

// The system's folders for this program. On macOS both are the library support folder.
SupportFolders systemSupportFolders(const QString& home);

// The default output folder: the system's documents folder + "/Vantelo".
QString defaultOutputFolder();

// What moving an old support folder did. A part that could not be moved stays whole where it
// was, and the program uses it there for this run; the next start tries again.
struct FolderMove
{
    bool settingsMoved = true; // false: the settings stay in the old folder
    bool dataMoved = true;     // false: the list, pictures and tool stay in the old folder
    QString problem;           // why a part stayed, in words a user can read
    QStringList leftInPlace;   // what was not moved and stays where it is (see below)
};

// Moves the support folder `from` into `to`: Settings.plist into the settings folder, every
// other file (the list, the set-aside lists, the pictures, ...) into the data folder under the
// same relative path. A tool lib/youtube-dl equal to `embeddedTool` is dropped (start-up writes
// it again); a different one was put there by an update and is kept. Each part is copied whole
// first and the old files are removed only once every copy is in place, so a move that fails
// or is interrupted loses nothing and the next call finishes it. A file already at its new place
// with the same content counts as moved; one with other content is newer and stays, and the old
// one is then left where it is. Empty old folders are removed, up to ~/Library.
// Only regular files and folders that the user owns are moved, and never through a symbolic
// link: a link, a named pipe, a device, a socket or another user's file stays where it is, as
// does its folder, and `problem` says so. An old folder that is itself a link (or is reached
// through one) is neither read nor used: nothing is moved from it and both parts count as moved.
FolderMove moveSupportFolder(const QString& from, const SupportFolders& to, QByteArrayView embeddedTool,
                             const QString& home);

} // namespace vantelo
