// A job's judgement of its input's end: a file cut short fails, a damaged middle or a length
// the file does not truly state does not.
#include "encodertestutil.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A 10 s clip with its index at the start, so that a copy cut short still opens.
QString faststartClip()
{
    static QString path;
    if (path.isEmpty()) {
        path = TestMedia::get().dir + "/faststart.mp4";
        EXPECT_EQ(runProgram("ffmpeg", {"-nostdin", "-v",       "error",     "-y",
                                        "-f",       "lavfi",    "-i",        "testsrc2=size=320x240:rate=25",
                                        "-f",       "lavfi",    "-i",        "sine=frequency=440:sample_rate=44100",
                                        "-t",       "10",       "-c:v",      "libx264",
                                        "-preset",  "veryfast", "-pix_fmt",  "yuv420p",
                                        "-c:a",     "aac",      "-movflags", "+faststart",
                                        path}),
                  0);
    }
    return path;
}

struct DamageRow
{
    const char* name;
    bool cut;        // cut at half its length; else 20 kB of garbage written over its middle
    const char* ext; // of the output
    const char* options;
};

void PrintTo(const DamageRow& row, std::ostream* os)
{
    *os << row.name;
}

class EncoderDamagedInput : public EncoderTest, public ::testing::WithParamInterface<DamageRow>
{};

TEST_P(EncoderDamagedInput, CutShortFailsAndDamagedMiddleConvertsToFullLength)
{
    const DamageRow& row = GetParam();
    QFile src(faststartClip());
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    QByteArray data = src.readAll();
    ASSERT_GT(data.size(), 100000);
    if (row.cut) {
        data.truncate(data.size() / 2);
    } else {
        for (qsizetype i = 0; i < 20000; ++i)
            data[data.size() / 2 + i] = char((i * 7919 + 13) & 0xff);
    }
    const QString input = out("damaged.mp4");
    {
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    const QString target = out(QString("converted.") + row.ext);
    const RunResult r = convert(input, target, row.options);
    ASSERT_GE(r.task, 0) << r.error.toStdString();
    ASSERT_GE(r.setOutput, 0) << r.error.toStdString();
    expectReportContract(r);
    const TTerminateInfo& end = r.terminations[0];
    if (row.cut) {
        EXPECT_FALSE(end.Finished);
        EXPECT_TRUE(end.Exception);
        const QRegularExpressionMatch m =
            QRegularExpression(R"(the input ends at (\d+\.\d\d) s of (\d+\.\d\d) s)").match(end.ExceptionMsg);
        ASSERT_TRUE(m.hasMatch()) << end.ExceptionMsg.toStdString();
        EXPECT_NEAR(m.captured(1).toDouble(), 5.0, 1.0);
        EXPECT_NEAR(m.captured(2).toDouble(), 10.0, 0.1);
        EXPECT_FALSE(r.terminations[1].Finished);
        EXPECT_FALSE(QFileInfo::exists(target));
    } else {
        ASSERT_TRUE(end.Finished) << end.ExceptionMsg.toStdString();
        EXPECT_TRUE(r.terminations[1].Finished);
        // the frames the garbage hit are lost, as with the command line; the rest runs to the end
        EXPECT_NEAR(number(probe(target)["format"].toObject()["duration"]), 10.0, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, EncoderDamagedInput,
    ::testing::Values(
        DamageRow{"CutAudioPreset", true, "mp3", " -vn  -b:a 128k  -ac 2 -ar 44100 -c:a mp3"},
        DamageRow{"CutVideoPreset", true, "mp4",
                  " -b:v 1500k  -c:v mpeg4 -s 640x480 -r 25 -b:a 128k  -ac 2 -ar 44100 -c:a aac -astrict experimental"},
        DamageRow{"GarbageAudioPreset", false, "mp3", " -vn  -b:a 128k  -ac 2 -ar 44100 -c:a mp3"},
        DamageRow{
            "GarbageVideoPreset", false, "mp4",
            " -b:v 1500k  -c:v mpeg4 -s 640x480 -r 25 -b:a 128k  -ac 2 -ar 44100 -c:a aac -astrict experimental"}),
    [](const ::testing::TestParamInfo<DamageRow>& info) { return std::string(info.param.name); });

// Whole files whose container claims more than one of the streams the output reads holds: they
// convert to their end, as with the command line.
struct WholeRow
{
    const char* name;
    const char* file;        // made in the test folder
    QStringList make;        // ffmpeg arguments that make it, before the file name
    const char* ext;         // of the output
    const char* options;     // of the output
    double containerSeconds; // what the input claims as a whole (at least)
    double convertedSeconds; // what the output holds
};

void PrintTo(const WholeRow& row, std::ostream* os)
{
    *os << row.name;
}

class EncoderWholeInput : public EncoderTest, public ::testing::WithParamInterface<WholeRow>
{};

TEST_P(EncoderWholeInput, ConvertsToItsEnd)
{
    const WholeRow& row = GetParam();
    const QString input = out(row.file);
    ASSERT_EQ(runProgram("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y"} + row.make + QStringList{input}), 0);
    // the fixture still shows the misleading length
    ASSERT_GT(number(probe(input)["format"].toObject()["duration"]), row.containerSeconds);
    const QString target = out(QString("converted.") + row.ext);
    const RunResult r = convert(input, target, row.options);
    ASSERT_GE(r.setOutput, 0) << r.error.toStdString();
    expectReportContract(r);
    ASSERT_TRUE(r.terminations[0].Finished) << r.terminations[0].ExceptionMsg.toStdString();
    EXPECT_NEAR(number(probe(target)["format"].toObject()["duration"]), row.convertedSeconds, 0.5);
}

const char* const kAudioPreset = " -vn  -b:a 128k  -ac 2 -ar 44100 -c:a mp3";

INSTANTIATE_TEST_SUITE_P(
    Inputs, EncoderWholeInput,
    ::testing::Values(
        // 2 s of near silence, then noise: the first frame's low bit rate makes the demuxer guess
        // a length far beyond the 30 s the file holds, as there is no Xing/Info header to say it
        WholeRow{"VbrMp3WithoutLengthHeader", "vbr.mp3",
                 QStringList{"-f", "lavfi", "-i",
                             "aevalsrc='if(lt(t,2),0.001*sin(440*2*PI*t),0.6*(random(0)*2-1))':s=44100:d=30", "-c:a",
                             "libmp3lame", "-q:a", "0", "-write_xing", "0"},
                 "mp3", kAudioPreset, 40.0, 30.0},
        // 30 s of video and 25 s of audio: the audio preset reads the audio only
        WholeRow{"MkvAudioShorterThanVideo", "av.mkv",
                 QStringList{"-f",   "lavfi",   "-t",      "30",        "-i",   "testsrc2=size=160x120:rate=25",
                             "-f",   "lavfi",   "-t",      "25",        "-i",   "sine=sample_rate=48000",
                             "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libopus",
                             "-b:a", "32k"},
                 "mp3", kAudioPreset, 29.5, 25.0},
        WholeRow{"MkvVideoPresetReadsBoth", "av.mkv",
                 QStringList{"-f",   "lavfi",   "-t",      "30",        "-i",   "testsrc2=size=160x120:rate=25",
                             "-f",   "lavfi",   "-t",      "25",        "-i",   "sine=sample_rate=48000",
                             "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libopus",
                             "-b:a", "32k"},
                 "mp4", " -b:v 300k  -c:v mpeg4 -s 160x120 -r 25 -b:a 64k  -ac 2 -ar 44100 -c:a aac", 29.5, 30.0}),
    [](const ::testing::TestParamInfo<WholeRow>& info) { return std::string(info.param.name); });

} // namespace
