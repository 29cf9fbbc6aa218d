/*
 * Copies one named member of a zip archive into a file, holding at most a chunk of packed and a
 * chunk of unpacked data in memory at a time. extractZipMember drives a Reader in two steps: find
 * opens the archive, goes from the end record to the central directory and returns the member's
 * Entry, then copy uses that Entry to locate the data and stream it out. The order matters,
 * because copy reads through the file handle that find opened. Sizes and offsets come from the
 * archive itself, so they are compared with the file's real size, and the finished output must
 * match the directory's size and CRC-32.
 */
#include "tool/updates/unzip.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <zlib.h>

#include "tool/updates/fetch.h"

namespace vantelo {

namespace {

constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr quint32 kZip64Locator = 0x07064b50;
constexpr quint32 kZip64End = 0x06064b50;
constexpr quint32 kDirectoryEntry = 0x02014b50;
constexpr quint32 kLocalHeader = 0x04034b50;
// The directory is read into memory whole, so its stated size is held to this limit before the
// read.
constexpr qint64 kDirectoryLimit = 16 * 1024 * 1024;
constexpr qint64 kChunk = 256 * 1024;

// Reads a little-endian number by starting at the highest byte and shifting down: the bytes 50 4b
// 05 06 give 0x06054b50. The quint8 cast keeps bytes of 0x80 and above from being sign-extended.
// The caller must make sure that at + bytes lies within data.
quint64 le(const QByteArray& data, qsizetype at, int bytes)
{
    quint64 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(data[at + i]);
    return value;
}

// The sizes and the offset are 64 bits wide although the plain directory fields have 32, since a
// ZIP64 extra field may replace them.
struct Entry
{
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    quint64 packedSize = 0;
    quint64 size = 0;
    quint64 localOffset = 0;
};

class Reader
{
public:
    Reader(const QString& archive, const QString& member)
        : m_file(archive), m_name(QFileInfo(archive).fileName()), m_member(member)
    {}

    Status damaged() const { return fail(QObject::tr("The archive %1 is damaged or not a zip archive.").arg(m_name)); }

    Result<Entry> find()
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return fail(QObject::tr("%1 could not be read: %2").arg(m_file.fileName(), m_file.errorString()));
        const qint64 size = m_file.size();
        // The end record has 22 fixed bytes and a comment of at most 0xffff bytes, so it must
        // start within this tail. A file shorter than 22 bytes cannot be an archive.
        const qint64 tailSize = std::min<qint64>(size, 22 + 0xffff);
        if (tailSize < 22 || !m_file.seek(size - tailSize))
            return fail(damaged().error());
        const QByteArray tail = m_file.read(tailSize);
        qsizetype end = -1;
        // Searching backwards finds the signature nearest the end of the file. Without an archive
        // comment the first position tried already matches.
        for (qsizetype at = tail.size() - 22; at >= 0; --at) {
            if (le(tail, at, 4) == kEndOfDirectory) {
                end = at;
                break;
            }
        }
        if (end < 0)
            return fail(damaged().error());
        quint64 entries = le(tail, end + 10, 2);
        quint64 directorySize = le(tail, end + 12, 4);
        quint64 directoryOffset = le(tail, end + 16, 4);
        if (entries == 0xffff || directorySize == 0xffffffff || directoryOffset == 0xffffffff) {
            // ZIP64: the locator sits just before the end record and points at the larger one.
            if (end < 20 || le(tail, end - 20, 4) != kZip64Locator)
                return fail(damaged().error());
            // The locator starts at end - 20 and holds the larger record's offset 8 bytes in,
            // hence end - 12.
            const quint64 at = le(tail, end - 12, 8);
            if (!m_file.seek(qint64(at)))
                return fail(damaged().error());
            const QByteArray record = m_file.read(56);
            if (record.size() != 56 || le(record, 0, 4) != kZip64End)
                return fail(damaged().error());
            entries = le(record, 32, 8);
            directorySize = le(record, 40, 8);
            directoryOffset = le(record, 48, 8);
        }
        if (directorySize > quint64(kDirectoryLimit) || directoryOffset + directorySize > quint64(size) ||
            !m_file.seek(qint64(directoryOffset)))
            return fail(damaged().error());
        const QByteArray directory = m_file.read(qint64(directorySize));
        if (directory.size() != qsizetype(directorySize))
            return fail(damaged().error());
        qsizetype at = 0;
        for (quint64 i = 0; i < entries; ++i) {
            // The entry count is only the archive's claim. Checking for the 46 fixed bytes each
            // time ends the loop with an error when the count exceeds what the directory holds.
            if (at + 46 > directory.size() || le(directory, at, 4) != kDirectoryEntry)
                return fail(damaged().error());
            Entry e;
            e.flags = quint16(le(directory, at + 8, 2));
            e.method = quint16(le(directory, at + 10, 2));
            e.crc = quint32(le(directory, at + 16, 4));
            e.packedSize = le(directory, at + 20, 4);
            e.size = le(directory, at + 24, 4);
            const qsizetype nameLength = qsizetype(le(directory, at + 28, 2));
            const qsizetype extraLength = qsizetype(le(directory, at + 30, 2));
            const qsizetype commentLength = qsizetype(le(directory, at + 32, 2));
            e.localOffset = le(directory, at + 42, 4);
            // Three variable parts follow the fixed 46 bytes: with a 10-byte name, 4 bytes of
            // extra data and no comment, the next entry starts at at + 60.
            const qsizetype next = at + 46 + nameLength + extraLength + commentLength;
            if (next > directory.size())
                return fail(damaged().error());
            const QByteArray name = directory.mid(at + 46, nameLength);
            // The comparison is byte for byte, so case and any folder prefix count. With duplicate
            // names the first entry wins.
            if (name == m_member.toUtf8()) {
                // ZIP64 sizes: in the extra field, each present only where the short one is all ones.
                qsizetype x = at + 46 + nameLength;
                const qsizetype extraEnd = x + extraLength;
                while (x + 4 <= extraEnd) {
                    const quint64 id = le(directory, x, 2);
                    const qsizetype length = qsizetype(le(directory, x + 2, 2));
                    qsizetype field = x + 4;
                    if (field + length > extraEnd)
                        break;
                    if (id == 0x0001) {
                        // Each call that takes a value also moves field on, so the calls must keep
                        // the order size, packed size, offset. If size and offset are all ones but
                        // packedSize is 500, the first 8 bytes go to size, packedSize stays 500
                        // and the next 8 bytes go to localOffset.
                        auto take = [&](quint64& value) {
                            if (value == 0xffffffff && field + 8 <= x + 4 + length) {
                                value = le(directory, field, 8);
                                field += 8;
                            }
                        };
                        take(e.size);
                        take(e.packedSize);
                        take(e.localOffset);
                    }
                    x += 4 + length;
                }
                return e;
            }
            at = next;
        }
        return fail(QObject::tr("The archive %1 holds no file named %2.").arg(m_name, m_member));
    }

    Status copy(const Entry& e, const QString& output, qint64 maxBytes, const std::atomic<bool>* cancelled)
    {
        if (e.flags & 1)
            return fail(QObject::tr("The archive %1 is encrypted.").arg(m_name));
        if (e.method != 0 && e.method != 8)
            return fail(QObject::tr("The archive %1 is packed with a method that cannot be unpacked here (%2).")
                            .arg(m_name)
                            .arg(e.method));
        // Refuses early on the stated size, before the output is created; put applies the same
        // limit to the bytes really produced.
        if (e.size > quint64(maxBytes))
            return tooLarge(maxBytes);
        if (!m_file.seek(qint64(e.localOffset)))
            return damaged();
        const QByteArray header = m_file.read(30);
        if (header.size() != 30 || le(header, 0, 4) != kLocalHeader)
            return damaged();
        // The name and extra lengths are taken from the local header because its extra field may
        // differ in length from the directory's. With localOffset 100, a 10-byte name and 20 extra
        // bytes, the data starts at 160.
        const quint64 dataStart = e.localOffset + 30 + le(header, 26, 2) + le(header, 28, 2);
        if (dataStart + e.packedSize > quint64(m_file.size()) || !m_file.seek(qint64(dataStart)))
            return damaged();

        QFile out(output);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QObject::tr("%1 could not be written: %2").arg(output, out.errorString()));
        z_stream z{};
        // Negative window bits select raw deflate: zip members carry no zlib header or trailer.
        if (e.method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return fail(QObject::tr("The archive %1 cannot be unpacked: the decompressor did not start.").arg(m_name));
        // Releases the inflate state on every return below; it stays off for stored members, where
        // inflateInit2 never ran.
        struct Ender
        {
            z_stream* z;
            bool on;
            ~Ender()
            {
                if (on)
                    inflateEnd(z);
            }
        } ender{&z, e.method == 8};

        quint64 left = e.packedSize;
        qint64 written = 0;
        uLong crc = crc32(0L, Z_NULL, 0);
        QByteArray unpacked(kChunk, Qt::Uninitialized);
        // Stored data has no end marker, so it counts as ended from the start; a deflated member
        // must reach Z_STREAM_END.
        bool streamEnded = e.method == 0;
        // Both methods write through here, so limit, checksum and count stay in step. The limit is
        // tested before writing: exactly maxBytes passes, one byte more fails with nothing of that
        // block written.
        auto put = [&](const char* data, qint64 n) -> Status {
            if (written + n > maxBytes)
                return tooLarge(maxBytes);
            if (out.write(data, n) != n)
                return fail(QObject::tr("%1 could not be written: %2").arg(output, out.errorString()));
            crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(n));
            written += n;
            return success();
        };
        while (left > 0) {
            if (cancelled && cancelled->load())
                return fail(QObject::tr("The unpacking was cancelled."));
            const QByteArray packed = m_file.read(qint64(std::min<quint64>(left, kChunk)));
            if (packed.isEmpty())
                return damaged();
            // Counts what was really read, so a short read just leads to another round.
            left -= quint64(packed.size());
            if (e.method == 0) {
                if (Status s = put(packed.constData(), packed.size()); !s)
                    return s;
                continue;
            }
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
            z.avail_in = uInt(packed.size());
            // One packed chunk can fill the output buffer many times, so this repeats until
            // inflate needs more input. Once the stream has ended, any packed bytes left are read
            // but not unpacked.
            while (!streamEnded) {
                z.next_out = reinterpret_cast<Bytef*>(unpacked.data());
                z.avail_out = uInt(unpacked.size());
                const int rc = inflate(&z, Z_NO_FLUSH);
                // Arises when the previous round used up the input while exactly filling the
                // buffer: inflate had nothing more to give, which is no damage.
                if (rc == Z_BUF_ERROR && z.avail_in == 0)
                    break; // it wants the next chunk
                if (rc != Z_OK && rc != Z_STREAM_END)
                    return damaged();
                if (Status s = put(unpacked.constData(), unpacked.size() - qint64(z.avail_out)); !s)
                    return s;
                // Spare room in the buffer with no input left means inflate holds nothing back. A
                // full buffer calls for another round even without input, as output may still be
                // pending.
                if (rc == Z_STREAM_END)
                    streamEnded = true;
                else if (z.avail_in == 0 && z.avail_out != 0)
                    break;
                if (cancelled && cancelled->load())
                    return fail(QObject::tr("The unpacking was cancelled."));
            }
        }
        // Catches a stream cut short, a wrong length and altered content. A deflated member with
        // packedSize 0 fails here, while an empty stored one passes with size and CRC both 0.
        if (!streamEnded || quint64(written) != e.size || quint32(crc) != e.crc)
            return damaged();
        // QFile buffers writes, so an error such as a full disk may show only now.
        if (!out.flush())
            return fail(QObject::tr("%1 could not be written: %2").arg(output, out.errorString()));
        out.close();
        return success();
    }

private:
    Status tooLarge(qint64 maxBytes) const
    {
        return fail(QObject::tr("The archive %1 unpacks to more than the %2 allowed for it.")
                        .arg(m_name, describeSize(maxBytes)));
    }

    QFile m_file;
    QString m_name;
    QString m_member;
};

} // namespace

Status extractZipMember(const QString& archive, const QString& member, const QString& output, qint64 maxBytes,
                        const std::atomic<bool>* cancelled)
{
    Reader reader(archive, member);
    const Result<Entry> entry = reader.find();
    if (!entry)
        return fail(entry.error());
    const Status copied = reader.copy(*entry, output, maxBytes, cancelled);
    // A failed copy may leave a partial file. The handle in copy is already closed when it
    // returns, so the removal does not meet an open file.
    if (!copied)
        QFile::remove(output);
    return copied;
}

} // namespace vantelo
