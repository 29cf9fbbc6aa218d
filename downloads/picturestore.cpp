/*
 * Keeps row pictures as small PNG files in one folder and hands back a bare file name for each,
 * which the caller must keep to load or delete the picture later. Loading and deleting check that
 * name with isPictureName before joining it to the folder path. No index is held in memory, so the
 * clean-up asks the caller which names still count.
 */
#include "downloads/picturestore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QUuid>

namespace vantelo {

namespace {

// The pictures the store writes are 76 x 42; a file far off that is not one of them.
constexpr qint64 kMaxPictureFileSize = 1024 * 1024;
constexpr int kMaxPictureSide = 1024;
constexpr int kFrameWidth = 76;
constexpr int kFrameHeight = 42;

} // namespace

PictureStore::PictureStore(QString folder) : m_folder(std::move(folder)) {}

Result<QString> PictureStore::storePicture(const QImage& picture) const
{
    if (picture.isNull())
        return fail(QStringLiteral("There is no picture to keep."));
    // One level only: the folder it lies in is there or the store is not used.
    if (!QFileInfo(m_folder).isDir() && !QDir().mkdir(m_folder))
        return fail(QStringLiteral("The folder \"%1\" could not be created.").arg(m_folder));

    QImage small = picture;
    // The frame is a box to fit into, not an exact size: 1280 x 720 becomes 74 x 42, and a smaller
    // picture is enlarged.
    if (small.width() != kFrameWidth || small.height() != kFrameHeight)
        small = picture.scaled(kFrameWidth, kFrameHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (small.isNull())
        return fail(QStringLiteral("The picture could not be scaled."));

    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
        const QString path = m_folder + '/' + name;
        QFile f(path);
        // A new file only: an existing picture is never written over.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a taken name earns another try with a fresh one; any other failure to open ends
            // at once. exists() follows links, so a dangling link needs the second test.
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
                continue;
            return fail(QStringLiteral("The picture could not be written to \"%1\": %2").arg(path, f.errorString()));
        }
        QImageWriter writer(&f, "png");
        const bool written = writer.write(small) && f.flush();
        f.close();
        if (!written || f.error() != QFileDevice::NoError) {
            // The reason is read before remove(), which resets the file's error state. Deleting
            // the file keeps a half-written picture from staying under a valid name.
            const QString why = writer.error() != QImageWriter::UnknownError ? writer.errorString() : f.errorString();
            f.remove();
            return fail(QStringLiteral("The picture could not be written to \"%1\": %2").arg(path, why));
        }
        return name;
    }
    return fail(QStringLiteral("No free picture name was found in \"%1\".").arg(m_folder));
}

QImage PictureStore::loadPicture(const QString& name) const
{
    if (!isPictureName(name))
        return QImage();
    const QString path = m_folder + '/' + name;
    const QFileInfo info(path);
    // Only the store's own files: no link out of the folder, nothing large.
    if (info.isSymLink() || !info.isFile() || info.size() > kMaxPictureFileSize)
        return QImage();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QImage();
    // The extra byte tells a file of exactly 1 MiB from one that grew past the limit after its
    // size was checked.
    QByteArray bytes = f.read(kMaxPictureFileSize + 1);
    if (bytes.size() > kMaxPictureFileSize)
        return QImage();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The store writes PNG only; naming the format spares probing every reader.
    QImageReader reader(&buffer, "png");
    // The size comes from the PNG header, so oversized dimensions are refused before the pixels
    // are decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        return QImage();
    return reader.read();
}

Status PictureStore::removePicture(const QString& name) const
{
    if (!isPictureName(name))
        return fail(QStringLiteral("\"%1\" is not a picture name.").arg(name.left(200)));
    const QString path = m_folder + '/' + name;
    const QFileInfo info(path);
    // A missing file counts as deleted, so a repeated call succeeds; a dangling link goes on to be
    // removed.
    if (!info.exists() && !info.isSymLink())
        return success();
    if (info.isDir() && !info.isSymLink())
        return fail(QStringLiteral("\"%1\" is a folder.").arg(path));
    // Removes a link itself, never what it points to.
    if (!QFile::remove(path))
        return fail(QStringLiteral("The picture \"%1\" could not be deleted.").arg(path));
    return success();
}

// Returns how many files were really deleted; a missing folder gives 0. A newly stored name must
// be known to inUse before this runs, or its picture is deleted.
int PictureStore::removeUnused(const std::function<bool(const QString& name)>& inUse) const
{
    int removed = 0;
    for (const QFileInfo& file : QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString name = file.fileName();
        if (!isPictureName(name) || !name.endsWith(QLatin1String(".png")) || inUse(name))
            continue;
        if (!file.isSymLink() && !file.isFile())
            continue;
        removed += QFile::remove(file.filePath()) ? 1 : 0;
    }
    return removed;
}

// With no separators allowed and a letter or digit required first, "..", ".hidden" and "a/b" are
// all refused, so a name cannot lead out of the folder.
bool PictureStore::isPictureName(const QString& name)
{
    if (name.isEmpty() || name.size() > 128)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        const bool alnum = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!alnum && (i == 0 || (u != '.' && u != '-' && u != '_')))
            return false;
    }
    return true;
}

} // namespace vantelo
