/*
 * Marks each unfinished output as in use with an flock on an open descriptor. The kernel drops
 * that lock when the process ends, so a leftover can be told from a file still being written.
 * Create makes and locks the file, then Commit renames it or Discard unlinks it, and both give up
 * the descriptor through release only afterwards. An m_fd of -1 means that nothing is held.
 */
#include "encoder/ffpartial.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using vantelo::fail;
using vantelo::Status;
using vantelo::success;

namespace {

const QString kPrefix = QStringLiteral(".vantelo-part-");

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Removes the partial file at path when no conversion holds it and it was last written before
// `before`. False when it is still there.
bool removeIfStale(const QString& path, const QDateTime& before)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a pipe of
    // that name.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT;
    // The unlink happens while the lock is held, so no other process can lock the file between
    // test and removal.
    bool removed = false;
    struct stat st
    {};
    // a running conversion holds its lock until it has renamed or removed the file
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        QFileInfo(path).lastModified() < before)
        removed = ::unlink(name.constData()) == 0 || errno == ENOENT;
    ::close(fd);
    return removed;
}

} // namespace

TFFPartialFile::~TFFPartialFile()
{
    Discard();
}

QString TFFPartialFile::NameFor(const QString& finalName)
{
    const QFileInfo info(finalName);
    // Only the name without its folder is hashed, so the same final name gives the same partial
    // name in each run, which InUse and Create rely on.
    const QByteArray hash =
        QCryptographicHash::hash(info.fileName().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    // Only the part after the last dot is kept: "a.tar.gz" ends in ".gz".
    const QString suffix = info.suffix();
    return info.path() + QLatin1Char('/') + kPrefix + QString::fromLatin1(hash) +
           (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

bool TFFPartialFile::IsPartialName(const QString& fileName)
{
    static const QRegularExpression shape(QStringLiteral("^\\.vantelo-part-[0-9a-f]{16}(\\.[^/]*)?$"));
    return shape.match(fileName).hasMatch();
}

bool TFFPartialFile::InUse(const QString& finalName)
{
    const QByteArray name = QFile::encodeName(NameFor(finalName));
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    // The shared lock is refused while a conversion holds its exclusive one; two probes at once do
    // not disturb each other.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

Status TFFPartialFile::Create(const QString& finalName)
{
    Discard();
    const QString path = NameFor(finalName);
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_EXCL keeps an existing file from being opened and overwritten; the second attempt
        // follows the removal of a leftover.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // waits only while a sweep looks at the new file, which it leaves alone
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            m_fd = fd;
            m_path = path;
            m_final = finalName;
            return success();
        }
        if (errno != EEXIST)
            return fail(QStringLiteral("Cannot create '%1': %2").arg(path, systemError(errno)));
        // The cutoff lies a second ahead so that a leftover written just now still counts as old
        // and the lock decides.
        if (!removeIfStale(path, QDateTime::currentDateTimeUtc().addSecs(1)))
            break;
    }
    return fail(QStringLiteral("Another conversion is writing '%1'").arg(finalName));
}

Status TFFPartialFile::Commit()
{
    if (m_fd < 0)
        return fail(QStringLiteral("No partial file to commit"));
    const QByteArray from = QFile::encodeName(m_path), to = QFile::encodeName(m_final);
    // as when the output was written under its own name, a file of that name is replaced
    if (::rename(from.constData(), to.constData()) != 0)
        return fail(QStringLiteral("Cannot rename '%1' to '%2': %3").arg(m_path, m_final, systemError(errno)));
    // A failed rename returns before this, so the file stays held and Discard can still remove it.
    release();
    return success();
}

void TFFPartialFile::Discard()
{
    if (m_fd < 0)
        return;
    ::unlink(QFile::encodeName(m_path).constData());
    release();
}

void TFFPartialFile::release()
{
    ::close(m_fd); // lets go of the lock
    m_fd = -1;
    m_path.clear();
    m_final.clear();
}

int TFFPartialFile::RemoveStale(const QString& folder, const QDateTime& before)
{
    int removed = 0;
    // The names start with a dot, so they are listed only with QDir::Hidden.
    const QStringList names =
        QDir(folder).entryList({kPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (IsPartialName(name) && removeIfStale(folder + QLatin1Char('/') + name, before))
            ++removed;
    return removed;
}
