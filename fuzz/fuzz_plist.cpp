// The settings file: the input is a file as it may lie on disk plus a key, a value and a
// second key (three length bytes, the three texts, then the file). The file is read, the
// value written under the key and both keys read back.
#include "fuzz/fuzz_check.h"
#include "platform/plist.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(f.write(bytes) == bytes.size());
}

// Text that the settings file can hold as it is: no control characters but tab, line feed and
// carriage return, no non-characters U+FFFE and U+FFFF (the input is decoded from UTF-8, so
// there are no lone surrogates).
bool plainText(const QString& s)
{
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every write syncs the file to disk: in memory (/dev/shm) that costs nothing.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/vantelo-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/vantelo-fuzz-XXXXXX"));
    FUZZ_CHECK(dir.isValid());
    static const QString path = dir.filePath(QStringLiteral("Settings.plist"));

    if (size < 3)
        return 0;
    size_t at = 3;
    auto take = [&](size_t n) {
        n = std::min(n, size - at);
        const QByteArray part(reinterpret_cast<const char*>(data + at), qsizetype(n));
        at += n;
        return QString::fromUtf8(part);
    };
    const QString key = take(data[0]);
    const QString value = take(data[1]);
    const QString other = take(data[2]);
    const QByteArray file(reinterpret_cast<const char*>(data + at), qsizetype(size - at));

    // The file as found.
    writeAll(path, file);
    QString otherBefore;
    ReadPlist(path, other, otherBefore);
    FUZZ_CHECK(WritePlist(path, key, value));
    const QByteArray after = readAll(path);
    if (after != file) { // the file was a settings file and has been rewritten
        QString got;
        ReadPlist(path, key, got);
        FUZZ_CHECK(got == value);
        if (other != key) {
            ReadPlist(path, other, got);
            FUZZ_CHECK(got == otherBefore);
        }
        // A second write of the same entry changes nothing.
        FUZZ_CHECK(WritePlist(path, key, value));
        FUZZ_CHECK(readAll(path) == after);
    }

    // A fresh file takes any plain text under any plain key.
    FUZZ_CHECK(CreatePlist(path));
    QString got = QStringLiteral("x");
    ReadPlist(path, key, got);
    FUZZ_CHECK(got.isEmpty());
    FUZZ_CHECK(WritePlist(path, key, value));
    ReadPlist(path, key, got);
    if (plainText(key) && plainText(value))
        FUZZ_CHECK(got == value);
    return 0;
}
