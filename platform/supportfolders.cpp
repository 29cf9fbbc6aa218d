#include "platform/supportfolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/regularfile.h"

namespace vantelo {

namespace {

const QString kSettingsFile = QStringLiteral("Settings.plist");
const QString kToolFile = QStringLiteral("lib/youtube-dl");
// The most names a message lists of what was left in place.
constexpr int kNamesSaid = 5;

// A folder opened for reading its entries; closed with the object.
class FolderHandle
{
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : m_fd(fd) {}
    FolderHandle(FolderHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FolderHandle& operator=(FolderHandle&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~FolderHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Opens the folder `name` in `parent`, never through a symbolic link, and only when the user
// owns it.
FolderHandle openOwnedFolder(int parent, const QByteArray& name)
{
    int fd;
    do
        fd = ::openat(parent, name.constData(), kFolderFlags | O_NOFOLLOW);
    while (fd < 0 && errno == EINTR);
    FolderHandle folder(fd);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    return folder;
}

// The folder at a path relative to `root`, each step opened as above.
FolderHandle openFolderAt(int root, const QStringList& parts)
{
    FolderHandle folder(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (const QString& part : parts) {
        if (!folder.isOpen())
            break;
        folder = openOwnedFolder(folder.fd(), QFile::encodeName(part));
    }
    return folder;
}

// A regular file of the old folder: where it is, and which file it was when it was listed, so
// that what is removed is the very file that was copied.
struct Item
{
    QString rel; // relative to the old folder
    QString to;
    dev_t device = 0;
    ino_t inode = 0;
    bool dropOnly = false; // the embedded tool: removed, not copied
};

QStringList folderPart(const QString& rel)
{
    QStringList parts = rel.split(u'/');
    parts.removeLast();
    return parts;
}

QByteArray namePart(const QString& rel)
{
    return QFile::encodeName(rel.section(u'/', -1));
}

// Opens an item of the old folder for reading: only the regular file that was listed.
RegularFile openItem(int root, const Item& item, QString& problem)
{
    const FolderHandle folder = openFolderAt(root, folderPart(item.rel));
    if (!folder.isOpen()) {
        problem = QStringLiteral("the folder of %1 could not be opened").arg(item.rel);
        return {};
    }
    RegularFile file = RegularFile::openAt(folder.fd(), namePart(item.rel));
    if (!file.isOpen())
        problem = QStringLiteral("%1 could not be read: %2").arg(item.rel, file.errorString());
    else if (file.device() != item.device || file.inode() != item.inode || file.owner() != ::geteuid()) {
        problem = QStringLiteral("%1 was replaced while it was being moved").arg(item.rel);
        file.close();
    }
    return file;
}

QByteArray hashOf(RegularFile& file)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            return {};
        if (n == 0)
            return hash.result();
        hash.addData(QByteArrayView(chunk.constData(), n));
    }
}

QByteArray hashOf(const QString& path)
{
    RegularFile file = RegularFile::open(path);
    return file.isOpen() ? hashOf(file) : QByteArray();
}

bool sameContent(int root, const Item& item)
{
    QString problem;
    RegularFile old = openItem(root, item, problem);
    if (!old.isOpen() || old.size() != QFileInfo(item.to).size())
        return false;
    const QByteArray ha = hashOf(old);
    return !ha.isEmpty() && ha == hashOf(item.to);
}

bool equalsBytes(int root, const Item& item, QByteArrayView bytes)
{
    QString problem;
    RegularFile file = openItem(root, item, problem);
    if (bytes.isEmpty() || !file.isOpen() || file.size() != bytes.size())
        return false;
    QByteArray content;
    return file.readAll(content, bytes.size() + 1) && content == bytes;
}

// Copies one file whole: written beside its target and renamed into place, so a target is
// either absent or complete. Keeps the permission bits (the tool stays executable). A file
// that does not read to the length it had when it was opened is not copied.
QString copyWhole(int root, const Item& item)
{
    if (!QDir().mkpath(QFileInfo(item.to).path()))
        return QStringLiteral("the folder %1 could not be made").arg(QFileInfo(item.to).path());
    QString problem;
    RegularFile in = openItem(root, item, problem);
    if (!in.isOpen())
        return problem;
    QSaveFile out(item.to);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("%1 could not be written: %2").arg(item.to, out.errorString());
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0)
            return QStringLiteral("%1 could not be read: %2").arg(item.rel, in.errorString());
        if (n == 0)
            break;
        if (out.write(chunk.constData(), n) != n)
            return QStringLiteral("%1 could not be written: %2").arg(item.to, out.errorString());
        copied += n;
    }
    struct stat st;
    if (copied != in.size() || ::fstat(in.fd(), &st) != 0 || st.st_size != in.size())
        return QStringLiteral("%1 changed while it was being moved").arg(item.rel);
    // A full disk shows only when the buffer is flushed.
    if (!out.flush() || out.error() != QFileDevice::NoError || !out.commit())
        return QStringLiteral("%1 could not be written: %2").arg(item.to, out.errorString());
    ::chmod(QFile::encodeName(item.to).constData(), st.st_mode & 0777);
    return {};
}

// Copies every item of one part; on a failure removes what this call copied and says why.
QString copyPart(int root, const QList<Item>& items, QStringList& leaveInPlace)
{
    QStringList copied;
    for (const Item& item : items) {
        if (item.dropOnly)
            continue;
        if (QFileInfo(item.to).isFile()) {
            if (!sameContent(root, item))
                leaveInPlace << item.rel; // the new place has been used since: it wins
            continue;
        }
        const QString problem = copyWhole(root, item);
        if (!problem.isEmpty()) {
            for (const QString& path : copied)
                QFile::remove(path);
            return problem;
        }
        copied << item.to;
    }
    return {};
}

// Removes the old files of a part: each only if it is still the regular file that was copied.
void removePart(int root, const QList<Item>& items, const QStringList& leaveInPlace)
{
    for (const Item& item : items) {
        if (leaveInPlace.contains(item.rel))
            continue;
        const FolderHandle folder = openFolderAt(root, folderPart(item.rel));
        const QByteArray name = namePart(item.rel);
        struct stat st;
        if (folder.isOpen() && ::fstatat(folder.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_dev == item.device && st.st_ino == item.inode)
            ::unlinkat(folder.fd(), name.constData(), 0);
    }
}

// What the old folder holds: its regular files and folders of the user's, listed without
// following a link; everything else is named in `others` and stays where it is.
void listFolder(int folder, const QString& prefix, QList<Item>& files, QStringList& folders, QStringList& others)
{
    const int listFd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        others << (prefix.isEmpty() ? QStringLiteral(".") : prefix.chopped(1));
        return;
    }
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) {
        const QString rel = prefix + QFile::decodeName(name);
        struct stat st;
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            others << rel;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const FolderHandle sub = openOwnedFolder(folder, name);
            if (!sub.isOpen()) {
                others << rel;
                continue;
            }
            folders << rel;
            listFolder(sub.fd(), rel + "/", files, folders, others);
        } else if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
            files.append({rel, {}, st.st_dev, st.st_ino, false});
        } else {
            others << rel; // a link, a pipe, a device, a socket, or another user's file
        }
    }
}

// Removes the listed folders that are empty, deepest first, then the old folder and its parents
// up to and with home/Library, as long as they are empty.
void removeEmptyFolders(int root, QStringList folders, const QString& folder, const QString& home)
{
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& rel : folders) {
        const FolderHandle parent = openFolderAt(root, folderPart(rel));
        if (parent.isOpen())
            ::unlinkat(parent.fd(), namePart(rel).constData(), AT_REMOVEDIR);
    }
    // rmdir never follows a link: a link in the way stops the climb.
    const QString stop = QDir::cleanPath(home);
    QString path = QDir::cleanPath(folder);
    while (path.startsWith(stop + "/") && ::rmdir(QFile::encodeName(path).constData()) == 0)
        path = QFileInfo(path).path();
}

// Opens the old folder without following a link on the way from home (or from the root, for a
// folder outside home). Empty when there is nothing to move; `why` says why a folder that is
// there is not opened.
FolderHandle openOldFolder(const QString& from, const QString& home, QString& why)
{
    const QString path = QDir::cleanPath(from);
    const QString base = QDir::cleanPath(home);
    QString start = QStringLiteral("/");
    QString rel = path.mid(1);
    if (!base.isEmpty() && path.startsWith(base + "/")) {
        start = base; // the home folder itself is taken as it is, a link or not
        rel = path.mid(base.size() + 1);
    }
    FolderHandle folder(::open(QFile::encodeName(start).constData(), kFolderFlags));
    for (const QString& part : rel.split(u'/', Qt::SkipEmptyParts)) {
        if (!folder.isOpen())
            return {};
        const QByteArray name = QFile::encodeName(part);
        struct stat st;
        if (::fstatat(folder.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return {}; // not there: nothing to move
        if (S_ISLNK(st.st_mode)) {
            why = QStringLiteral("%1 is a symbolic link").arg(QDir(start).filePath(part));
            return {};
        }
        if (!S_ISDIR(st.st_mode))
            return {};
        start = QDir(start).filePath(part);
        int fd;
        do
            fd = ::openat(folder.fd(), name.constData(), kFolderFlags | O_NOFOLLOW);
        while (fd < 0 && errno == EINTR);
        folder = FolderHandle(fd);
    }
    struct stat st;
    if (folder.isOpen() && (::fstat(folder.fd(), &st) != 0 || st.st_uid != ::geteuid())) {
        why = QStringLiteral("%1 belongs to another user").arg(path);
        return {};
    }
    return folder;
}

QString leftInPlaceMessage(const QString& from, const QStringList& names)
{
    QStringList said = names.mid(0, kNamesSaid);
    if (names.size() > kNamesSaid)
        said << QStringLiteral("%1 more").arg(names.size() - kNamesSaid);
    return QStringLiteral("left where they are in %1, as only regular files and folders of the user's are moved: %2")
        .arg(from, said.join(QStringLiteral(", ")));
}

} // namespace
QString librarySupportFolder(const QString& home)
{
    return home + "/Library/Application Support/" + QString::fromUtf16(kAppIdentifier);
}

SupportFolders systemSupportFolders(const QString& home)
{
#ifdef Q_OS_MACOS
    const QString folder = librarySupportFolder(home);
    return {folder, folder};
#else
    Q_UNUSED(home);
    const QString id = QString::fromUtf16(kAppIdentifier);
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/" + id,
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/" + id};
#endif
}

QString defaultOutputFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Vantelo";
}

FolderMove moveSupportFolder(const QString& from, const SupportFolders& to, QByteArrayView embeddedTool,
                             const QString& home)
{
    FolderMove result;
    if (QDir::cleanPath(from) == QDir::cleanPath(to.data))
        return result;
    QString why;
    const FolderHandle root = openOldFolder(from, home, why);
    if (!root.isOpen()) {
        if (!why.isEmpty()) {
            // Nothing is read through it, and the program uses its own folders.
            result.leftInPlace << QDir::cleanPath(from);
            result.problem = why + QStringLiteral(": it stayed where it is, and nothing was moved from it");
        }
        return result;
    }
    QList<Item> files;
    QStringList folders, others;
    listFolder(root.fd(), {}, files, folders, others);
    QList<Item> settings, data;
    for (Item& item : files) {
        if (item.rel == kSettingsFile) {
            item.to = to.settings + "/" + item.rel;
            settings.append(item);
        } else {
            item.to = to.data + "/" + item.rel;
            item.dropOnly = item.rel == kToolFile && equalsBytes(root.fd(), item, embeddedTool);
            data.append(item);
        }
    }
    QStringList leave;
    const QString settingsProblem = copyPart(root.fd(), settings, leave);
    const QString dataProblem = copyPart(root.fd(), data, leave);
    result.settingsMoved = settingsProblem.isEmpty();
    result.dataMoved = dataProblem.isEmpty();
    if (result.settingsMoved)
        removePart(root.fd(), settings, leave);
    if (result.dataMoved)
        removePart(root.fd(), data, leave);
    for (const QString& rel : others)
        result.leftInPlace << QDir(from).filePath(rel);
    result.problem = !settingsProblem.isEmpty() ? settingsProblem : dataProblem;
    if (result.problem.isEmpty() && !others.isEmpty())
        result.problem = leftInPlaceMessage(from, others);
    if (result.settingsMoved && result.dataMoved)
        removeEmptyFolders(root.fd(), folders, from, home);
    return result;
}

} // namespace vantelo
