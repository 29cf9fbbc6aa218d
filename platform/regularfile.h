#pragma once
// Reading files that the program does not make itself (a file of links, a cookies file, what an
// earlier version left in its folder): only a regular file is read, never a named pipe, a device
// or a socket, whose opening or reading may wait for ever or never end. The open does not wait
// (a pipe without a writer opens at once), and the kind of file is checked on the opened
// descriptor, so nothing can be swapped in between the check and the read.
#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include "platform/result.h"

namespace vantelo {

class RegularFile
{
public:
    enum class Problem {
        None,
        CannotOpen, // missing, not allowed, a link where none may be...: errorString() says which
        NotRegular, // a folder, a pipe, a device or a socket
    };

    RegularFile() = default;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // Opens path for reading; a symbolic link at path is followed to the file it names.
    static RegularFile open(const QString& path);
    // Opens name in the folder dirFd for reading, never through a symbolic link.
    static RegularFile openAt(int dirFd, const QByteArray& name);

    bool isOpen() const { return m_fd >= 0; }
    Problem problem() const { return m_problem; }
    // Why the file is not open, in plain words; empty when it is.
    QString errorString() const { return m_error; }

    int fd() const { return m_fd; }
    // What the descriptor said at the open.
    qint64 size() const { return m_size; }
    uid_t owner() const { return m_owner; }
    dev_t device() const { return m_device; }
    ino_t inode() const { return m_inode; }

    // Reads up to maxBytes: 0 at the end, -1 on an error (errorString() says which).
    qint64 read(char* data, qint64 maxBytes);
    // Reads to the end, or up to maxBytes; false on a read error.
    bool readAll(QByteArray& out, qint64 maxBytes);
    void close();

private:
    static RegularFile fromDescriptor(int fd);

    int m_fd = -1;
    Problem m_problem = Problem::None;
    QString m_error;
    qint64 m_size = 0;
    uid_t m_owner = 0;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

// The content of a regular file of at most maxBytes; a pipe, a device, a folder or a larger file
// fails at once, saying why.
Result<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

// The SHA-256 of a regular file's content, read piece by piece whatever its size; a pipe, a device
// or a folder fails at once, saying why.
Result<QByteArray> fileSha256(const QString& path);

} // namespace vantelo
