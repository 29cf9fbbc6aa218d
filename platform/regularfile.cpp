/*
 * Opens files for reading and accepts them only when they are regular files; on top of that it
 * offers a bounded read of a whole file and a SHA-256 digest. Both ways of opening end in
 * fromDescriptor(), which judges the open descriptor and not the path, so the file that was
 * checked is the one that is read. A failed open gives an object without a descriptor that holds
 * the problem and its text, which the two free functions turn into messages. The object owns its
 * descriptor, and a move hands it over.
 */
#include "platform/regularfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QObject>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vantelo {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reading, not writing; the open never waits (a pipe without a writer), and the descriptor
// does not pass on to the programs the process starts.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

} // namespace

RegularFile::RegularFile(RegularFile&& other) noexcept
{
    *this = std::move(other);
}

// The descriptor held so far is closed first, and the source is left with -1 so that the one
// handed over is closed once. Without the self check, assigning an object to itself would close
// its own file.
RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_problem = other.m_problem;
        m_error = std::move(other.m_error);
        m_size = other.m_size;
        m_owner = other.m_owner;
        m_device = other.m_device;
        m_inode = other.m_inode;
    }
    return *this;
}

RegularFile::~RegularFile()
{
    close();
}

// Follows symbolic links, unlike openAt(): a link to a regular file is accepted here.
RegularFile RegularFile::open(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do
        fd = ::open(name.constData(), kReadFlags);
    while (fd < 0 && errno == EINTR);
    return fromDescriptor(fd);
}

// O_NOFOLLOW refuses a link as the last part of the name with ELOOP. That is reported as
// NotRegular, so callers can tell it from a file that could not be opened.
RegularFile RegularFile::openAt(int dirFd, const QByteArray& name)
{
    int fd;
    do
        fd = ::openat(dirFd, name.constData(), kReadFlags | O_NOFOLLOW);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ELOOP) {
        RegularFile file;
        file.m_problem = Problem::NotRegular;
        file.m_error = QStringLiteral("it is a symbolic link");
        return file;
    }
    return fromDescriptor(fd);
}

// Takes over the descriptor and closes it on each failure after the open. For a negative one errno
// must still be that of the failed open, so callers do nothing in between.
RegularFile RegularFile::fromDescriptor(int fd)
{
    RegularFile file;
    if (fd < 0) {
        file.m_problem = Problem::CannotOpen;
        file.m_error = systemError(errno);
        return file;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        file.m_problem = Problem::CannotOpen;
        // The text is taken before close(), which may change errno.
        file.m_error = systemError(errno);
        ::close(fd);
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.m_problem = Problem::NotRegular;
        file.m_error = S_ISDIR(st.st_mode)                            ? QStringLiteral("it is a folder")
                       : S_ISFIFO(st.st_mode)                         ? QStringLiteral("it is a named pipe")
                       : S_ISSOCK(st.st_mode)                         ? QStringLiteral("it is a socket")
                       : (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) ? QStringLiteral("it is a device")
                                                                      : QStringLiteral("it is not a regular file");
        ::close(fd);
        return file;
    }
    // Reads wait as for any file from here on.
    const int flags = ::fcntl(fd, F_GETFL);
    // F_GETFL gives -1 on failure, which must not be written back as a set of flags.
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.m_fd = fd;
    // The size at the time of opening; the file may grow or shrink afterwards.
    file.m_size = st.st_size;
    file.m_owner = st.st_uid;
    file.m_device = st.st_dev;
    file.m_inode = st.st_ino;
    return file;
}

// Returns the bytes read, which may be fewer than asked for, 0 at the end of the file and -1 on
// failure. Without an open descriptor it returns -1 and leaves the error text as it was.
qint64 RegularFile::read(char* data, qint64 maxBytes)
{
    if (m_fd < 0)
        return -1;
    ssize_t n;
    do
        n = ::read(m_fd, data, static_cast<size_t>(maxBytes));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        m_error = systemError(errno);
    return n;
}

// Reads in pieces of at most 1 MiB up to the end of the file or maxBytes. True does not tell which
// of the two was reached. On failure `out` keeps what was read before it.
bool RegularFile::readAll(QByteArray& out, qint64 maxBytes)
{
    out.clear();
    constexpr qint64 kChunk = 1 << 20;
    while (out.size() < maxBytes) {
        const qsizetype at = out.size();
        const qint64 want = std::min<qint64>(kChunk, maxBytes - at);
        out.resize(at + want);
        const qint64 n = read(out.data() + at, want);
        if (n <= 0) {
            out.resize(at);
            return n == 0;
        }
        // A short read is trimmed, so that the next piece joins directly and no unfilled bytes
        // remain.
        out.resize(at + n);
    }
    return true;
}

void RegularFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

Result<QByteArray> readRegularFile(const QString& path, qint64 maxBytes)
{
    RegularFile file = RegularFile::open(path);
    // Tested before isOpen(), because such a file is not open either and would get the less exact
    // message.
    if (file.problem() == RegularFile::Problem::NotRegular)
        return fail(QObject::tr("%1 is not a regular file.").arg(path));
    if (!file.isOpen())
        return fail(QObject::tr("%1 could not be opened: %2").arg(path, file.errorString()));
    auto tooLarge = [&] {
        return fail(QObject::tr("%1 is larger than the %2 bytes allowed for it.").arg(path).arg(maxBytes));
    };
    if (file.size() > maxBytes)
        return tooLarge();
    QByteArray data;
    // One byte more than allowed is asked for, so that growth shows. With a limit of 100, a file
    // that grows from 100 to 150 bytes yields 101 and is refused, while one of exactly 100 passes.
    if (!file.readAll(data, maxBytes + 1))
        return fail(QObject::tr("%1 could not be read: %2").arg(path, file.errorString()));
    if (data.size() > maxBytes) // it grew while it was read
        return tooLarge();
    return data;
}

// Hashes the file in pieces of 64 KiB, so memory use does not depend on its size and no size limit
// is needed.
Result<QByteArray> fileSha256(const QString& path)
{
    RegularFile file = RegularFile::open(path);
    if (file.problem() == RegularFile::Problem::NotRegular)
        return fail(QObject::tr("%1 is not a regular file.").arg(path));
    if (!file.isOpen())
        return fail(QObject::tr("%1 could not be read: %2").arg(path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            return fail(QObject::tr("%1 could not be read: %2").arg(path, file.errorString()));
        if (n == 0)
            return hash.result();
        // Just the first n bytes count; the rest of the chunk is uninitialized or left from an
        // earlier read.
        hash.addData(QByteArrayView(chunk.constData(), n));
    }
}

} // namespace vantelo
