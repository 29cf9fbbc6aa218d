#include "platform/supportfolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace vantelo {

namespace {

const QString kSettingsFile = QStringLiteral("Settings.plist");
const QString kToolFile = QStringLiteral("lib/youtube-dl");

QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

bool sameContent(const QString& a, const QString& b)
{
    const QFileInfo ia(a), ib(b);
    if (!ia.isFile() || !ib.isFile() || ia.size() != ib.size())
        return false;
    const QByteArray ha = fileHash(a);
    return !ha.isEmpty() && ha == fileHash(b);
}

bool equalsBytes(const QString& path, QByteArrayView bytes)
{
    QFile file(path);
    if (bytes.isEmpty() || file.size() != bytes.size() || !file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll() == bytes;
}

// Copies one file whole: written beside its target and renamed into place, so a target is
// either absent or complete. Keeps the permission bits (the tool stays executable).
QString copyWhole(const QString& from, const QString& to)
{
    if (!QDir().mkpath(QFileInfo(to).path()))
        return QStringLiteral("the folder %1 could not be made").arg(QFileInfo(to).path());
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 could not be read: %2").arg(from, in.errorString());
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("%1 could not be written: %2").arg(to, out.errorString());
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return QStringLiteral("%1 could not be read: %2").arg(from, in.errorString());
        if (out.write(chunk) != chunk.size())
            return QStringLiteral("%1 could not be written: %2").arg(to, out.errorString());
    }
    // A full disk shows only when the buffer is flushed.
    if (!out.flush() || out.error() != QFileDevice::NoError || !out.commit())
        return QStringLiteral("%1 could not be written: %2").arg(to, out.errorString());
    QFile::setPermissions(to, in.permissions());
    return {};
}

struct Item
{
    QString from;
    QString to;
    bool dropOnly = false; // the embedded tool: removed, not copied
};

// Copies every item of one part; on a failure removes what this call copied and says why.
QString copyPart(const QList<Item>& items, QStringList& leaveInPlace)
{
    QStringList copied;
    for (const Item& item : items) {
        if (item.dropOnly)
            continue;
        if (QFileInfo(item.to).isFile()) {
            if (!sameContent(item.from, item.to))
                leaveInPlace << item.from; // the new place has been used since: it wins
            continue;
        }
        const QString problem = copyWhole(item.from, item.to);
        if (!problem.isEmpty()) {
            for (const QString& path : copied)
                QFile::remove(path);
            return problem;
        }
        copied << item.to;
    }
    return {};
}

void removePart(const QList<Item>& items, const QStringList& leaveInPlace)
{
    for (const Item& item : items)
        if (!leaveInPlace.contains(item.from))
            QFile::remove(item.from);
}

// Removes `folder` and its empty subfolders, then its parents up to and with home/Library,
// as long as they are empty.
void removeEmptyFolders(const QString& folder, const QString& home)
{
    QStringList folders;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << it.next();
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& f : folders)
        QDir().rmdir(f);
    const QString stop = QDir::cleanPath(home);
    QString path = QDir::cleanPath(folder);
    while (path.startsWith(stop + "/") && QDir().rmdir(path))
        path = QFileInfo(path).path();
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
    if (!QFileInfo(from).isDir() || QDir::cleanPath(from) == QDir::cleanPath(to.data))
        return result;
    const QDir old(from);
    QList<Item> settings, data;
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << old.relativeFilePath(it.next());
    std::sort(files.begin(), files.end());
    for (const QString& rel : files) {
        if (rel == kSettingsFile)
            settings.append({old.filePath(rel), to.settings + "/" + rel});
        else
            data.append({old.filePath(rel), to.data + "/" + rel,
                         rel == kToolFile && equalsBytes(old.filePath(rel), embeddedTool)});
    }
    QStringList leave;
    const QString settingsProblem = copyPart(settings, leave);
    const QString dataProblem = copyPart(data, leave);
    result.settingsMoved = settingsProblem.isEmpty();
    result.dataMoved = dataProblem.isEmpty();
    if (result.settingsMoved)
        removePart(settings, leave);
    if (result.dataMoved)
        removePart(data, leave);
    result.problem = !settingsProblem.isEmpty() ? settingsProblem : dataProblem;
    if (result.settingsMoved && result.dataMoved)
        removeEmptyFolders(from, home);
    return result;
}

} // namespace vantelo
