#pragma once
// Shared by the tests that convert with every preset of the shipped catalogue: the preset
// list, a generated source clip, running ffmpeg/ffprobe, and the check of a converted file
// against its preset.

#include "conversion/catalogue.h"
#include "conversion/outputoptions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <memory>
#include <ostream>
#include <vector>

namespace vantelo::shipped {

inline const QString kCatalogueFile = QStringLiteral(VANTELO_SOURCE_DIR "/resources/profile.xml");

struct TShippedPreset
{
    QString name;
    QString desc;
};
inline void PrintTo(const TShippedPreset& p, std::ostream* os)
{
    *os << p.name.toStdString();
}

// The presets as the menu offers them: video groups first, then the audio list.
inline std::vector<TShippedPreset> MenuPresets()
{
    std::vector<TShippedPreset> out;
    TProfileCatalogue cat;
    if (!cat.Load(kCatalogueFile))
        return out;
    const TFormatMenu menu = cat.GetFormatMenu();
    for (const auto& g : menu.video)
        for (const auto& p : g.presets)
            out.push_back({p.name, p.desc});
    for (const auto& p : menu.audio)
        out.push_back({p.name, p.desc});
    return out;
}

inline std::string ParamName(const ::testing::TestParamInfo<TShippedPreset>& info)
{
    return info.param.name.toStdString();
}

// The fields the main window holds after choosing the preset.
inline TPresetFields FieldsOf(const QString& name)
{
    TProfileCatalogue cat;
    TPresetFields f;
    f.sOutputType = QStringLiteral("Video");
    f.Profilename = name;
    if (cat.Load(kCatalogueFile))
        cat.GetProfile(f);
    return f;
}

// The codec name ffprobe reports for an encoder name as the command line resolves it
// ("libmp3lame" and "mp3" both give "mp3").
inline QString CodecNameOf(const QString& encoder)
{
    const QByteArray n = encoder.toUtf8();
    if (const AVCodec* c = avcodec_find_encoder_by_name(n.constData()))
        return QString::fromUtf8(avcodec_get_name(c->id));
    if (const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(n.constData()))
        return QString::fromUtf8(d->name);
    return QString();
}

inline double Rate(const QString& text) // "30", "30/1", "30000/1001"
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() == 2 && parts[1].toDouble() != 0)
        return parts[0].toDouble() / parts[1].toDouble();
    return text.toDouble();
}

struct TRun
{
    bool started = false;
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
};

inline TRun RunTool(const QString& program, const QStringList& args)
{
    TRun r;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    r.started = p.waitForStarted(30000);
    if (!r.started)
        return r;
    r.finished = p.waitForFinished(15 * 60 * 1000); // generous: slow encoders on a busy machine
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitCode();
    r.out = p.readAll();
    return r;
}

// A fixture holding one generated source clip for the whole suite: 2 s of 320x240 at
// 15 fps with stereo audio at 32000 Hz, so that every preset's size, frame rate and sample
// rate differ from the source. The name has several dots, as downloads often do.
class TShippedFixture : public ::testing::TestWithParam<TShippedPreset>
{
protected:
    static void SetUpTestSuite()
    {
        ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
        if (ffmpeg.isEmpty() || ffprobe.isEmpty())
            return;
        dir = std::make_unique<QTemporaryDir>();
        clip = dir->filePath(QStringLiteral("Source clip.f22.mp4"));
        const TRun r = RunTool(ffmpeg, {"-hide_banner",
                                        "-nostdin",
                                        "-loglevel",
                                        "error",
                                        "-y",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "testsrc2=size=320x240:rate=15:duration=2",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "aevalsrc=sin(440*2*PI*t)|sin(660*2*PI*t):s=32000:d=2",
                                        "-c:v",
                                        "libx264",
                                        "-pix_fmt",
                                        "yuv420p",
                                        "-c:a",
                                        "aac",
                                        "-shortest",
                                        clip});
        if (!r.finished || r.exitCode != 0)
            clip.clear();
    }
    static void TearDownTestSuite() { dir.reset(); }

    bool Ready() { return !ffmpeg.isEmpty() && !ffprobe.isEmpty() && !clip.isEmpty(); }

    // ffprobe's view of the output must match the preset.
    static void ExpectMatchesPreset(const QString& output, const TPresetFields& f)
    {
        ASSERT_TRUE(QFile::exists(output)) << output.toStdString();
        const TRun probe = RunTool(ffprobe, {"-v", "error", "-show_entries",
                                             "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,"
                                             "channels:format=duration",
                                             "-of", "json", output});
        ASSERT_EQ(probe.exitCode, 0) << probe.out.toStdString();
        const QJsonObject top = QJsonDocument::fromJson(probe.out).object();
        const QJsonArray streams = top.value("streams").toArray();
        // The whole 2 s clip is converted, neither cut short nor stretched.
        const double duration = top.value("format").toObject().value("duration").toString().toDouble();
        EXPECT_GT(duration, 1.8) << probe.out.toStdString();
        EXPECT_LT(duration, 2.3) << probe.out.toStdString();
        QJsonObject video, audio;
        int videoCount = 0, audioCount = 0;
        for (const QJsonValue& v : streams) {
            const QJsonObject s = v.toObject();
            if (s.value("codec_type") == "video")
                video = s, ++videoCount;
            if (s.value("codec_type") == "audio")
                audio = s, ++audioCount;
        }

        ASSERT_EQ(audioCount, 1) << probe.out.toStdString();
        EXPECT_EQ(audio.value("codec_name").toString(), CodecNameOf(f.LAudioCodec));
        EXPECT_EQ(audio.value("sample_rate").toString(), f.LAudioSampleRate);
        EXPECT_EQ(QString::number(audio.value("channels").toInt()), f.LAudioChannels);

        if (f.sOutputType == QLatin1String("Video")) {
            ASSERT_EQ(videoCount, 1) << probe.out.toStdString();
            EXPECT_EQ(video.value("codec_name").toString(), CodecNameOf(f.LVideoCodec));
            EXPECT_EQ(QStringLiteral("%1x%2").arg(video.value("width").toInt()).arg(video.value("height").toInt()),
                      f.LFrameSize);
            EXPECT_DOUBLE_EQ(Rate(video.value("r_frame_rate").toString()), Rate(f.LFrameRate));
        } else {
            EXPECT_EQ(videoCount, 0) << probe.out.toStdString();
        }
    }

    static inline QString ffmpeg, ffprobe, clip;
    static inline std::unique_ptr<QTemporaryDir> dir;
};

} // namespace vantelo::shipped
