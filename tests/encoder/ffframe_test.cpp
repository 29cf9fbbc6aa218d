// Still pictures taken out of media files for rows that have none.
#include "encoder/ffframe.h"
#include "encodertestutil.h"
#include "support/local_server.h"

#include <QColor>
#include <QFile>

#include <functional>

namespace {

const QColor kBlue(0x30, 0x70, 0xc0);

bool Near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 16 && std::abs(a.green() - b.green()) <= 16 &&
           std::abs(a.blue() - b.blue()) <= 16;
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The first third of a clip (its index in front), as a download cut off would leave it.
bool Truncated(const QString& path)
{
    if (!vantelo::test::MakeColourVideo(path + ".whole.mp4", 3.0, kBlue.name()))
        return false;
    QFile whole(path + ".whole.mp4");
    return whole.open(QIODevice::ReadOnly) && WriteBytes(path, whole.read(whole.size() / 3));
}

struct FrameCase
{
    const char* name;
    const char* file;
    std::function<bool(const QString& path)> make;
    QSize size;      // the picture's size; invalid when no picture is expected
    QString failure; // a part of the message when none is expected
};

void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameTest : public EncoderTest, public ::testing::WithParamInterface<FrameCase>
{};

} // namespace

TEST_P(FrameTest, TakesAPictureOfTheClipOrSaysWhyNot)
{
    const FrameCase& c = GetParam();
    const QString path = out(c.file);
    if (c.make)
        ASSERT_TRUE(c.make(path)) << c.name;
    const vantelo::Result<QImage> frame = ffTakeFrame(path, QSize(160, 90));
    if (!c.size.isValid()) {
        ASSERT_FALSE(frame) << c.name;
        EXPECT_TRUE(frame.error().contains(c.failure)) << frame.error().toStdString();
        return;
    }
    ASSERT_TRUE(frame) << frame.error().toStdString();
    EXPECT_EQ(frame->size(), c.size);
    // The clip's colour, not the black of its opening.
    const QColor centre = frame->pixelColor(frame->width() / 2, frame->height() / 2);
    EXPECT_TRUE(Near(centre, kBlue)) << centre.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, FrameTest,
    ::testing::Values(
        // 320x240 fits 160x90 as 120x90.
        FrameCase{"OneColour",
                  "blue.mp4",
                  [](const QString& p) { return vantelo::test::MakeColourVideo(p, 3.0, kBlue.name()); },
                  {120, 90}},
        // A short clip is shown from 1 s in; a long one from a tenth of its length.
        FrameCase{"ShortWithABlackOpening",
                  "short.mp4",
                  [](const QString& p) { return vantelo::test::MakeColourVideo(p, 4.0, kBlue.name(), 0.6); },
                  {120, 90}},
        FrameCase{"LongWithABlackOpening",
                  "long.mp4",
                  [](const QString& p) { return vantelo::test::MakeColourVideo(p, 20.0, kBlue.name(), 1.6); },
                  {120, 90}},
        // A picture smaller than the bound keeps its size.
        FrameCase{"SmallerThanTheBound",
                  "small.mkv",
                  [](const QString& p) {
                      return runProgram("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                   "color=c=0x3070c0:s=64x48:r=25:d=2", "-c:v", "libx264", "-pix_fmt",
                                                   "yuv420p", p}) == 0;
                  },
                  {64, 48}},
        FrameCase{"AudioOnly",
                  "tone.m4a",
                  [](const QString& p) { return vantelo::test::MakeTestAudio(p, 2.0); },
                  {},
                  "has no video"},
        // Cover art is not the clip's picture.
        FrameCase{"AudioWithCoverArt",
                  "tone.mp3",
                  [](const QString& p) {
                      return vantelo::test::MakeTestPicture(p + ".jpg", "jpg") &&
                             runProgram("ffmpeg", {"-nostdin",
                                                   "-v",
                                                   "error",
                                                   "-y",
                                                   "-f",
                                                   "lavfi",
                                                   "-i",
                                                   "sine=duration=2",
                                                   "-i",
                                                   p + ".jpg",
                                                   "-map",
                                                   "0",
                                                   "-map",
                                                   "1",
                                                   "-c:a",
                                                   "libmp3lame",
                                                   "-c:v",
                                                   "mjpeg",
                                                   "-disposition:v",
                                                   "attached_pic",
                                                   p}) == 0;
                  },
                  {},
                  "has no video"},
        FrameCase{"Noise",
                  "noise.mp4",
                  [](const QString& p) { return WriteBytes(p, QByteArray(64 * 1024, '\x5a')); },
                  {},
                  "noise.mp4"},
        // What a cut-off file holds still gives its picture, though the chosen time is missing.
        FrameCase{"CutOff", "cut.mp4", Truncated, {120, 90}},
        FrameCase{"Empty", "empty.mp4", [](const QString& p) { return WriteBytes(p, {}); }, {}, "empty.mp4"},
        FrameCase{"Missing", "missing.mp4", nullptr, {}, "missing.mp4"}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });
