/*
 * Checks fileSha256 with one test body that runs over a table of cases. Each case builds something
 * to read in a fresh temporary folder and hands back its path, together with the expected content
 * if the read should succeed. The body reads on a second thread under a time limit, then compares
 * the sum with Qt's own or expects an error. Two signals must be kept apart: an empty path means
 * that the setup failed and stops the test, while unset content means that the read has to fail.
 */
#include "platform/regularfile.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <future>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using vantelo::fileSha256;

namespace {

struct ShaCase
{
    const char* name;
    // Makes the thing to read inside the folder and gives its path and its expected content (none:
    // the read fails).
    std::function<QString(const QString& folder, std::optional<QByteArray>& content)> make;
};

// GoogleTest finds this function through the type's namespace, so it has to stay beside ShaCase.
// Without it a failing case would be shown as raw bytes and not by its name.
void PrintTo(const ShaCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileSha256 : public ::testing::TestWithParam<ShaCase>
{};

// Returns an empty path if the file cannot be opened or is not accepted whole, which the test body
// treats as a failed setup. The file is closed on return, so buffered data is written out before
// anyone reads it.
QString written(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() ? path : QString();
}

// The checksum of a regular file's whole content; anything else fails at once instead of waiting
// (a pipe without a writer would keep an ordinary open waiting for ever).
TEST_P(FileSha256, IsTheContentsChecksumOrFailsAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::optional<QByteArray> content;
    const QString path = GetParam().make(dir.path(), content);
    ASSERT_FALSE(path.isEmpty());
    // A blocked open cannot be given up from the same thread, so the read runs on one of its own
    // and this thread keeps the clock.
    auto read = std::async(std::launch::async, [&] { return fileSha256(path); });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // A reader stuck on a pipe is let go by a writer that comes and goes.
        if (const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
            ::close(fd);
        // Opening the pipe for writing releases the reader's open, and closing it again gives the
        // reader end of file. The thread uses the local path by reference, so it has to finish
        // before the test returns.
        read.wait();
        FAIL() << "the read waited";
    }
    const auto sum = read.get();
    if (!content) {
        EXPECT_FALSE(sum.ok());
        EXPECT_FALSE(sum.error().isEmpty());
        return;
    }
    ASSERT_TRUE(sum.ok()) << sum.error().toStdString();
    EXPECT_EQ(*sum, QCryptographicHash::hash(*content, QCryptographicHash::Sha256));
}

INSTANTIATE_TEST_SUITE_P(Files, FileSha256,
                         ::testing::Values(ShaCase{"Small",
                                                   [](const QString& folder, std::optional<QByteArray>& content) {
                                                       content = QByteArray("abc");
                                                       return written(folder + "/a", *content);
                                                   }},
                                           ShaCase{"Empty",
                                                   [](const QString& folder, std::optional<QByteArray>& content) {
                                                       // An empty array still counts as content, so the
                                                       // read must succeed and give the checksum of zero
                                                       // bytes. Leaving the optional unset would ask for a
                                                       // failure.
                                                       content = QByteArray();
                                                       return written(folder + "/a", *content);
                                                   }},
                                           ShaCase{"LargerThanOnePiece",
                                                   [](const QString& folder, std::optional<QByteArray>& content) {
                                                       QByteArray data;
                                                       // 300,000 bytes of a repeating alphabet. Its period
                                                       // of 26 does not divide a power of two, so blocks of
                                                       // such a size differ from their neighbours, and one
                                                       // that is skipped, repeated or swapped changes the
                                                       // sum.
                                                       for (int i = 0; i < 300000; ++i)
                                                           data += char('a' + i % 26);
                                                       content = data;
                                                       return written(folder + "/a", data);
                                                   }},
                                           ShaCase{"Missing",
                                                   [](const QString& folder, std::optional<QByteArray>&) {
                                                       // The path is returned although nothing is there: an
                                                       // empty one would count as a failed setup.
                                                       return folder + "/none";
                                                   }},
                                           ShaCase{"Folder",
                                                   [](const QString& folder, std::optional<QByteArray>&) {
                                                       return QDir().mkpath(folder + "/sub") ? folder + "/sub"
                                                                                             : QString();
                                                   }},
                                           ShaCase{"PipeWithoutWriter",
                                                   [](const QString& folder, std::optional<QByteArray>&) {
                                                       const QString pipe = folder + "/pipe";
                                                       // The owner may read and write the pipe, so the read
                                                       // has to fail because of what it is and not for lack
                                                       // of permission.
                                                       return ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0
                                                                  ? pipe
                                                                  : QString();
                                                   }}),
                         [](const ::testing::TestParamInfo<ShaCase>& info) { return std::string(info.param.name); });

} // namespace
