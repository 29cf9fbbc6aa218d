/*
 * Pins the exact text that preset fields turn into as ffmpeg options, and the way a free output
 * name is chosen beside existing files. The option cases start from two filled-in presets, change
 * one field at a time and compare whole strings, spaces included. The naming cases work on real
 * files in a temporary folder, since a name counts as taken because of what is on disk. The last
 * ones bring in partial files, which reserve a name while a conversion runs and are swept away
 * once nobody holds them.
 */
#include "conversion/conversionservice.h"
#include "conversion/outputoptions.h"
#include "encoder/ffpartial.h"

#include <QSignalSpy>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace vantelo;

namespace {

TPresetFields AudioExample()
{
    TPresetFields f;
    f.sOutputType = "Audio";
    f.LAudioBitRate = "128";
    f.LAudioChannels = "2";
    f.LAudioSampleRate = "44100";
    f.LAudioCodec = "mp3";
    f.LFileExt = ".mp3";
    return f;
}

// LFileExt stays unset because the option text carries no extension.
TPresetFields VideoExample()
{
    TPresetFields f;
    f.sOutputType = "Video";
    f.LVideoBitRate = "1500";
    f.LVideoCodec = "mpeg4";
    f.LFrameSize = "640x480";
    f.LFrameRate = "25";
    f.LAudioBitRate = "128";
    f.LAudioChannels = "2";
    f.LAudioSampleRate = "44100";
    f.LAudioCodec = "aac";
    return f;
}

// A piece keeps its own trailing space, so "-vn " followed by another piece gives two spaces in a
// row. The expected strings of the table below depend on these doubled spaces.
TEST(OptionText, AppendOptionPutsOneSpaceBeforeEachPiece)
{
    QString o;
    AppendOption(o, "-vn ");
    EXPECT_EQ(o, " -vn ");
    AppendOption(o, "-b:a 128k ");
    EXPECT_EQ(o, " -vn  -b:a 128k ");
    AppendOption(o, "-ac 2");
    EXPECT_EQ(o, " -vn  -b:a 128k  -ac 2");
}

struct OptionCase
{
    const char* what;
    TPresetFields fields;
    const char* expected;
};

class OptionTextTable : public ::testing::TestWithParam<OptionCase>
{};

TEST_P(OptionTextTable, IsExact)
{
    const OptionCase& c = GetParam();
    EXPECT_EQ(buildOptionText(c.fields).toStdString(), std::string(c.expected)) << c.what;
}

// Takes the preset by value, so each case changes its own copy; the member pointer picks the field
// to replace.
TPresetFields With(TPresetFields f, QString TPresetFields::*field, const QString& value)
{
    f.*field = value;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, OptionTextTable,
    ::testing::Values(
        OptionCase{"audio example", AudioExample(), " -vn  -b:a 128k  -ac 2 -ar 44100 -c:a mp3"},
        OptionCase{
            "video example", VideoExample(),
            " -b:v 1500k  -c:v mpeg4 -s 640x480 -r 25 -b:a 128k  -ac 2 -ar 44100 -c:a aac -astrict experimental"},
        // An audio preset shows no video option even when video fields are left over.
        OptionCase{"audio type ignores video fields", With(VideoExample(), &TPresetFields::sOutputType, "Audio"),
                   " -vn  -b:a 128k  -ac 2 -ar 44100 -c:a aac -astrict experimental"},
        OptionCase{"any type other than Video is audio", With(AudioExample(), &TPresetFields::sOutputType, "video"),
                   " -vn  -b:a 128k  -ac 2 -ar 44100 -c:a mp3"},
        OptionCase{"upper-case AAC gets no strict option", With(VideoExample(), &TPresetFields::LAudioCodec, "AAC"),
                   " -b:v 1500k  -c:v mpeg4 -s 640x480 -r 25 -b:a 128k  -ac 2 -ar 44100 -c:a AAC"},
        OptionCase{"libfdk-like name is not aac", With(AudioExample(), &TPresetFields::LAudioCodec, "aac "),
                   " -vn  -b:a 128k  -ac 2 -ar 44100 -c:a aac "},
        OptionCase{"no bit rate: single spaces", With(AudioExample(), &TPresetFields::LAudioBitRate, ""),
                   " -vn  -ac 2 -ar 44100 -c:a mp3"},
        OptionCase{"video bit rate only, then audio bit rate",
                   [] {
                       // Fields left empty add no piece at all. Both bit rate pieces end in a
                       // space: " -b:v 800k " plus " -b:a 96k " gives the double space in the
                       // middle and the single one at the end.
                       TPresetFields f;
                       f.sOutputType = "Video";
                       f.LVideoBitRate = "800";
                       f.LAudioBitRate = "96";
                       return f;
                   }(),
                   " -b:v 800k  -b:a 96k "},
        OptionCase{"nothing loaded",
                   [] {
                       // The type must be set here: with an empty type the preset counts as audio
                       // and yields " -vn ", as the next case shows.
                       TPresetFields f;
                       f.sOutputType = "Video";
                       return f;
                   }(),
                   ""},
        OptionCase{"nothing loaded, type empty", TPresetFields{}, " -vn "}));

// Each test gets a new folder, so names taken in one test cannot shift the numbering in another.
class OutputName : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // An empty file is enough, since its existence alone makes the name taken. A failed assertion
    // leaves only this helper, not the calling test.
    void Touch(const QString& name)
    {
        QFile f(dir.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The input path only lends its base name; its folder need not exist.
    QString Free(const QString& input, const QString& ext) { return freeOutputName(dir.path(), input, ext); }
    QTemporaryDir dir;
};

// Only a dot after the last slash counts. In ".hidden" that dot comes first, so nothing is left of
// the name and the result is the bare folder "/out/".
TEST(OutputBaseName, TakesTheFileNameBeforeItsLastDot)
{
    struct
    {
        const char* input;
        const char* expected;
    } cases[] = {
        {"/downloads/Clip.f22.mp4", "/out/Clip.f22"},
        {"/downloads/Clip", "/out/Clip"},
        {"Clip.mp4", "/out/Clip"},
        {"/a.b/Clip", "/out/Clip"}, // a dot in a folder name does not count
        {"/downloads/My video [x1].webm", "/out/My video [x1]"},
        {"/downloads/trailing.", "/out/trailing"},
        {"/downloads/.hidden", "/out/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outputBaseName("/out", c.input), QString::fromUtf8(c.expected)) << c.input;
}

// The first candidate carries no number; counting starts at 1 with the second.
TEST_F(OutputName, NumbersTheNameUntilItIsFree)
{
    const QString base = dir.path() + "/Clip.f22";
    EXPECT_EQ(Free("/in/Clip.f22.mp4", ".mp3"), base + "_(new).mp3");
    Touch("Clip.f22_(new).mp3");
    EXPECT_EQ(Free("/in/Clip.f22.mp4", ".mp3"), base + "_(new_1).mp3");
    Touch("Clip.f22_(new_1).mp3");
    EXPECT_EQ(Free("/in/Clip.f22.mp4", ".mp3"), base + "_(new_2).mp3");
    // Another extension is a different name.
    EXPECT_EQ(Free("/in/Clip.f22.mp4", ".ogg"), base + "_(new).ogg");
}

TEST_F(OutputName, TakesTheFirstGap)
{
    Touch("Clip_(new).mp3");
    Touch("Clip_(new_2).mp3");
    EXPECT_EQ(Free("/in/Clip.mp4", ".mp3"), dir.path() + "/Clip_(new_1).mp3");
}

// With the plain name and 1 to 10 taken, the answer must be 11, so the count has to carry on into
// two digits.
TEST_F(OutputName, CountsBeyondNine)
{
    Touch("Clip_(new).mp3");
    for (int n = 1; n <= 10; ++n)
        Touch(QStringLiteral("Clip_(new_%1).mp3").arg(n));
    EXPECT_EQ(Free("/in/Clip.mp4", ".mp3"), dir.path() + "/Clip_(new_11).mp3");
}

TEST_F(OutputName, NoCatalogueGivesNoExtension)
{
    EXPECT_EQ(Free("/in/Clip.mp4", ""), dir.path() + "/Clip_(new)");
}

TEST_F(OutputName, FoldersAndDanglingLinksAreNotFree)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("Clip_(new).mp3"));
    // This target is never created, so the link dangles. An existence check that follows links
    // would call the name free, and writing there would create a file at the link's target.
    const QString outside = dir.path() + "/elsewhere-target.mp3";
    ASSERT_EQ(
        ::symlink(outside.toLocal8Bit().constData(), (dir.path() + "/Clip_(new_1).mp3").toLocal8Bit().constData()), 0);
    EXPECT_EQ(Free("/in/Clip.mp4", ".mp3"), dir.path() + "/Clip_(new_2).mp3");
}

// The partial file claims the final name from Create until Discard; afterwards the same question
// gives the unnumbered name again.
TEST_F(OutputName, ANameARunningConversionWritesIsNotFree)
{
    TFFPartialFile running;
    ASSERT_TRUE(running.Create(dir.path() + "/Clip_(new).mp3").ok());
    EXPECT_EQ(Free("/in/Clip.mp4", ".mp3"), dir.path() + "/Clip_(new_1).mp3");
    running.Discard();
    EXPECT_EQ(Free("/in/Clip.mp4", ".mp3"), dir.path() + "/Clip_(new).mp3");
}

// What a killed conversion left: its partial file, held by nobody.
TEST_F(OutputName, StalePartialFilesAreRemovedAndOthersKept)
{
    const QString partial = TFFPartialFile::NameFor(dir.path() + "/Clip_(new).mp3");
    const QString name = QFileInfo(partial).fileName();
    Touch(name);
    Touch(".hidden-notes.mp3");
    Touch("Clip.mp4");
    TFFPartialFile running; // another conversion's file stays
    ASSERT_TRUE(running.Create(dir.path() + "/Other_(new).mp3").ok());
    {
        // Setting a file time needs an open file. Going back 60 seconds makes the partial look
        // left over rather than just made, and the block closes the handle before the sweep
        // starts.
        QFile f(partial);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60), QFileDevice::FileModificationTime));
    }

    ConversionService service;
    // The spy is connected before the call, and the count is checked before waiting, because
    // wait() only notices signals sent after it begins.
    QSignalSpy done(&service, &ConversionService::staleRemoved);
    service.removeStalePartials(dir.path());
    ASSERT_TRUE(done.count() > 0 || done.wait(30000));
    EXPECT_EQ(done.first().at(0).toString(), dir.path());
    // One removal is expected although the folder also holds a running partial, a hidden file and
    // a finished clip.
    EXPECT_EQ(done.first().at(1).toInt(), 1);
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_TRUE(QFileInfo::exists(running.Path()));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/.hidden-notes.mp3"));
    EXPECT_EQ(Free("/in/Clip.mp4", ".mp3"), dir.path() + "/Clip_(new).mp3");
}

} // namespace
