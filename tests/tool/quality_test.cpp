// The quality choice as the tool's format selection, and "Audio only" with the packed tool
// against a DASH manifest on the local HTTP server.
#include "downloads/downloadqueue.h"
#include "downloads/downloadsettings.h"
#include "platform/plist.h"
#include "platform/settings.h"
#include "support/local_server.h"
#include "tool/quality.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vantelo;

namespace {

// Checks how the quality choices turn into format expressions, stored words and tool options, with
// and without ffmpeg, and that a choice survives the settings file. The table rows feed one
// parameterized test, which compares the single functions first and then calls applyQuality twice
// on the same options. The last test follows the audio choice through DownloadQueue to a saved
// file, which needs ffmpeg and ffprobe on the machine.
struct QualityCase
{
    Quality quality;
    const char* word;
    const char* withFfmpeg;
    const char* withoutFfmpeg;
    bool noted; // the rows say that less is asked for without ffmpeg
};

// GoogleTest finds this operator when it prints a failing row; without it the message would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const QualityCase& c)
{
    return os << c.word;
}

class QualityChoice : public ::testing::TestWithParam<QualityCase>
{};

TEST_P(QualityChoice, GivesTheFormatSelection)
{
    const QualityCase& c = GetParam();
    EXPECT_EQ(qualityWord(c.quality), c.word);
    EXPECT_EQ(qualityFromWord(c.word), c.quality);
    EXPECT_EQ(formatSelection(c.quality, true), c.withFfmpeg);
    EXPECT_EQ(formatSelection(c.quality, false), c.withoutFfmpeg);
    EXPECT_EQ(!formatNote(c.quality, false).isEmpty(), c.noted);
    EXPECT_TRUE(formatNote(c.quality, true).isEmpty());

    // The selection and the ffmpeg program go on the command line; the other options stay.
    ToolOptions options;
    options.cookiesFile = "/c.txt";
    applyQuality(options, c.quality, "/usr/bin/ffmpeg");
    EXPECT_EQ(options.format, c.withFfmpeg);
    // Best passes on no ffmpeg path even when one is given, in line with its empty format.
    EXPECT_EQ(options.ffmpegLocation, c.quality == Quality::Best ? "" : "/usr/bin/ffmpeg");
    EXPECT_EQ(options.cookiesFile, "/c.txt");
    // The sound alone is taken out of whatever file comes, into one known format.
    EXPECT_EQ(options.audioFormat, c.quality == Quality::AudioOnly ? "m4a" : "");
    // The same options object is used again on purpose: the path and the "m4a" set by the first
    // call must be cleared, not just left alone.
    applyQuality(options, c.quality, "");
    EXPECT_EQ(options.format, c.withoutFfmpeg);
    EXPECT_TRUE(options.ffmpegLocation.isEmpty());
    EXPECT_TRUE(options.audioFormat.isEmpty()) << "nothing takes the sound out without ffmpeg";
}

// "+" joins a video and an audio stream, which takes ffmpeg, so the column without ffmpeg asks for
// single files only. "/" gives the fallback, and "<=?" also lets through formats whose height is
// unknown.
INSTANTIATE_TEST_SUITE_P(
    Choices, QualityChoice,
    ::testing::Values(QualityCase{Quality::Best, "Best", "", "best", true},
                      QualityCase{Quality::UpTo2160, "2160p", "bestvideo[height<=?2160]+bestaudio/best[height<=?2160]",
                                  "best[height<=?2160]", true},
                      QualityCase{Quality::UpTo1440, "1440p", "bestvideo[height<=?1440]+bestaudio/best[height<=?1440]",
                                  "best[height<=?1440]", true},
                      QualityCase{Quality::UpTo1080, "1080p", "bestvideo[height<=?1080]+bestaudio/best[height<=?1080]",
                                  "best[height<=?1080]", true},
                      QualityCase{Quality::UpTo720, "720p", "bestvideo[height<=?720]+bestaudio/best[height<=?720]",
                                  "best[height<=?720]", true},
                      QualityCase{Quality::UpTo480, "480p", "bestvideo[height<=?480]+bestaudio/best[height<=?480]",
                                  "best[height<=?480]", true},
                      QualityCase{Quality::AudioOnly, "Audio", "bestaudio/best", "bestaudio", false}),
    [](const ::testing::TestParamInfo<QualityCase>& info) {
        // Words that start with a digit get a prefix, so "720p" becomes UpTo720p while "Best"
        // stays as it is.
        return std::string(info.param.word[0] >= '0' && info.param.word[0] <= '9' ? "UpTo" : "") + info.param.word;
    });

TEST(QualityChoice, AnUnknownWordIsTheToolsChoice)
{
    // Near misses count as unknown: "best" differs in case, "720" lacks its "p" and "Audio only"
    // is not the stored word "Audio".
    for (const char* word : {"", "best", "720", "Audio only"})
        EXPECT_EQ(qualityFromWord(word), Quality::Best) << word;
}

// The settings file: both keys written and read back, other keys kept, bad values defaulted.
TEST(DownloadPreferences, AreKeptInTheSettingsFile)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/Settings.plist";
    // Reads the file afresh at each call, so the checks see what is on disk. A failed read gives
    // empty settings and so the defaults.
    auto read = [&] { return downloadSettingsOf(readSettings(file).valueOr({})); };
    EXPECT_EQ(read(), DownloadSettings{}); // no file
    ASSERT_TRUE(CreatePlist(file));
    WritePlist(file, "OutputDir", "/music");
    // The change works on the settings already in the file; the OutputDir check below shows that a
    // key it does not own survives.
    ASSERT_TRUE(changeSettings(file, [](AppSettings& s) { keepDownloadSettings(s, {3, Quality::UpTo720}); }));
    EXPECT_EQ(read(), (DownloadSettings{3, Quality::UpTo720}));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Looks at the raw text because reading the value back would not show that it is stored as a
    // plist integer.
    EXPECT_TRUE(text.contains("<integer>3</integer>")) << text.toStdString();
    QString kept;
    ReadPlist(file, "OutputDir", kept);
    EXPECT_EQ(kept, "/music");
    // A bad count gives 1, neither the 3 stored before nor the nearest allowed number.
    for (const char* count : {"0", "5", "two"}) {
        WritePlist(file, "SimultaneousDownloads", count);
        EXPECT_EQ(read().simultaneousDownloads, 1) << count;
    }
}

// "Audio only" against a DASH manifest with separate video and audio: the saved file holds the
// audio alone.
TEST(AudioOnly, SavesTheAudioOfADashManifest)
{
    QTemporaryDir root, dir;
    ASSERT_TRUE(test::MakeTestVideo(root.path() + "/clip.mp4", 4.0));
    // The two maps put the video and the audio into the manifest as separate streams, copied
    // without encoding them again.
    const test::ProcessResult dash =
        test::RunProgram("ffmpeg", {"-nostdin", "-y", "-loglevel", "error", "-i", root.path() + "/clip.mp4", "-map",
                                    "0:v", "-map", "0:a", "-c", "copy", "-f", "dash", root.path() + "/show.mpd"});
    ASSERT_EQ(dash.exitCode, 0) << dash.text().toStdString();
    test::LocalHttpServer server(root.path());
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/tool"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/out"));
    ASSERT_TRUE(QFile::link(VANTELO_BINARY_DIR "/tool/youtube-dl", dir.path() + "/tool/youtube-dl"));

    DownloadQueue queue;
    queue.setToolFolder(dir.path() + "/tool");
    queue.setOutputFolder(dir.path() + "/out");
    ToolOptions options;
    // The selection depends on the ffmpeg found here: with one it is "bestaudio/best" plus a
    // conversion to m4a, without one just "bestaudio".
    applyQuality(options, Quality::AudioOnly, findFfmpeg());
    queue.setToolOptions(options);
    const quint64 id = queue.add({server.url("/show.mpd"), "", "show"});
    queue.start();
    // qWaitFor keeps the event loop running while it polls, which the queue needs to make
    // progress; it gives up after three minutes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.isWorking(); }, 180000));
    const QueueEntry* e = queue.find(id);
    ASSERT_EQ(e->state, EntryState::Done) << e->targetPath.toStdString();
    const test::ProcessResult probe = test::RunProgram(
        "ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", e->targetPath});
    ASSERT_EQ(probe.exitCode, 0) << probe.text().toStdString();
    // ffprobe prints one line for each stream, so a file that still had its picture would add
    // "video" to the list. Empty parts are skipped because the output ends in a newline.
    EXPECT_EQ(QString::fromUtf8(probe.out).split('\n', Qt::SkipEmptyParts), QStringList{"audio"});
}

} // namespace
