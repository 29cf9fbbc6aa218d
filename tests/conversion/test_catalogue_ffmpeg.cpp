// Every preset of the shipped catalogue must convert: its option text is given to Debian's
// ffmpeg command line on a short generated clip, and ffprobe must find in the result the
// codecs, frame size, frame rate, sample rate and channel count the preset names.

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

using namespace vantelo;

namespace {

// VANTELO_SOURCE_DIR has to be a string literal, since it is joined to the rest of the path at
// compile time. The tests read the catalogue in the source tree.
const QString kCatalogueFile = QStringLiteral(VANTELO_SOURCE_DIR "/resources/profile.xml");

// Parameter of one ShippedPresetConverts case. It holds its own strings because the catalogue it
// was read from is gone once MenuPresets() returns.
struct TShippedPreset {
    QString name;
    QString desc;
};

// The presets as the menu offers them: video groups first, then the audio list.
std::vector<TShippedPreset> MenuPresets()
{
    std::vector<TShippedPreset> out;
    TProfileCatalogue cat;
    // A catalogue that does not load gives an empty list and so no conversion cases;
    // IsSoundAndHoldsTheStartUpPreset is the test that then shows the load error.
    if (!cat.Load(kCatalogueFile)) return out;
    const TFormatMenu menu = cat.GetFormatMenu();
    for (const auto& g : menu.video)
        for (const auto& p : g.presets) out.push_back({p.name, p.desc});
    for (const auto& p : menu.audio) out.push_back({p.name, p.desc});
    return out;
}

// The codec name ffprobe reports for an encoder name as the command line resolves it
// ("libmp3lame" and "mp3" both give "mp3").
QString CodecNameOf(const QString& encoder)
{
    const QByteArray n = encoder.toUtf8();
    // Encoder names come first: "libx264" is an encoder whose codec id gives "h264". A name that
    // is no encoder but a codec, such as "mp3", is looked up among the descriptors next.
    if (const AVCodec* c = avcodec_find_encoder_by_name(n.constData())) return QString::fromUtf8(avcodec_get_name(c->id));
    if (const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(n.constData())) return QString::fromUtf8(d->name);
    // Neither an encoder nor a codec. VideoSizesAreEvenAndCodecsExist relies on the empty result
    // to report an unknown audio codec.
    return QString();
}

// Both sides of the frame rate comparison go through here, so that a preset's "30" equals
// ffprobe's "30/1", and "30000/1001" gives about 29.97.
double Rate(const QString& text)   // "30", "30/1", "30000/1001"
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() == 2 && parts[1].toDouble() != 0) return parts[0].toDouble() / parts[1].toDouble();
    return text.toDouble();
}

// The defaults describe a program that never started; the exit code of -1 keeps such a run from
// passing for a success.
struct TRun {
    bool started = false;
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
};

// Runs a program to its end and blocks meanwhile. The arguments go to it as a list without a
// shell, so a path with spaces needs no quoting.
TRun RunTool(const QString& program, const QStringList& args)
{
    TRun r;
    QProcess p;
    // Error text lands in the same buffer as the normal output, ready for the failure messages.
    // The JSON of ffprobe is read from that buffer too, which is why it is run with "-v error".
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    r.started = p.waitForStarted(30000);
    if (!r.started) return r;
    r.finished = p.waitForFinished(15 * 60 * 1000);   // generous: slow encoders on a busy machine
    if (!r.finished) {
        // The process must be gone before QProcess is destroyed. The finished flag stays false,
        // which tells a timeout from a run that ended by itself.
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitCode();
    r.out = p.readAll();
    return r;
}

// The source clip is made once and shared by the presets through static members; each case writes
// its own result beside it in the temporary folder.
class ShippedPresetConverts : public ::testing::TestWithParam<TShippedPreset> {
protected:
    static void SetUpTestSuite()
    {
        ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
        // Leaves clip empty and dir unset. The test body therefore looks at the tool paths first
        // and skips before it touches either.
        if (ffmpeg.isEmpty() || ffprobe.isEmpty()) return;
        dir = std::make_unique<QTemporaryDir>();
        // The space and the extra dot are carried through FreeOutputName and the ffmpeg arguments
        // as well.
        clip = dir->filePath(QStringLiteral("Source clip.f22.mp4"));
        // 2 s of 320x240 at 15 fps with stereo audio at 32000 Hz, so that every preset's
        // size, rate and sample rate differ from the source.
        const TRun r = RunTool(ffmpeg, {"-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                                    "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=15:duration=2",
                                    "-f", "lavfi", "-i", "aevalsrc=sin(440*2*PI*t)|sin(660*2*PI*t):s=32000:d=2",
                                    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip});
        // An ffmpeg that is installed but cannot make the clip leaves the name empty, which fails
        // the cases instead of skipping them.
        if (!r.finished || r.exitCode != 0) clip.clear();
    }
    // Deletes the folder with all that is left in it now, not when the statics are destroyed at
    // program exit.
    static void TearDownTestSuite() { dir.reset(); }

    static inline QString ffmpeg, ffprobe, clip;
    static inline std::unique_ptr<QTemporaryDir> dir;
};

TEST_P(ShippedPresetConverts, WithTheFfmpegCommandLine)
{
    if (ffmpeg.isEmpty() || ffprobe.isEmpty()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    ASSERT_FALSE(clip.isEmpty()) << "the source clip could not be generated";

    TProfileCatalogue cat;
    ASSERT_TRUE(cat.Load(kCatalogueFile));
    TPresetFields f;
    // Just a starting value: GetProfile puts the preset's own type here, and the checks on the
    // video stream below depend on it.
    f.sOutputType = QStringLiteral("Video");
    f.Profilename = GetParam().name;
    cat.GetProfile(f);
    ASSERT_FALSE(f.LAudioCodec.isEmpty());

    const QString options = BuildOptionText(f);
    const QString output = FreeOutputName(dir->path(), clip, f.LFileExt);
    QStringList args{"-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-i", clip};
    // The option text has leading and double spaces, and an empty argument would be taken by
    // ffmpeg as an output name. " -vn  -b:a 128k" becomes "-vn", "-b:a", "128k". An option value
    // must not contain a space, as it would be cut in two.
    args += options.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The output comes last because ffmpeg applies options to the next file named after them.
    args << output;
    const TRun conv = RunTool(ffmpeg, args);
    ASSERT_TRUE(conv.finished);
    ASSERT_EQ(conv.exitCode, 0) << "ffmpeg " << args.join(' ').toStdString() << "\n" << conv.out.toStdString();
    ASSERT_TRUE(QFile::exists(output)) << output.toStdString();

    const TRun probe = RunTool(ffprobe, {"-v", "error", "-show_entries",
                                     "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels",
                                     "-of", "json", output});
    ASSERT_EQ(probe.exitCode, 0) << probe.out.toStdString();
    const QJsonArray streams = QJsonDocument::fromJson(probe.out).object().value("streams").toArray();
    QJsonObject video, audio;
    int videoCount = 0, audioCount = 0;
    for (const QJsonValue& v : streams) {
        const QJsonObject s = v.toObject();
        // A later stream of the same type replaces an earlier one; the counts asserted below make
        // sure there was just one to keep.
        if (s.value("codec_type") == "video") video = s, ++videoCount;
        if (s.value("codec_type") == "audio") audio = s, ++audioCount;
    }

    ASSERT_EQ(audioCount, 1) << probe.out.toStdString();
    EXPECT_EQ(audio.value("codec_name").toString(), CodecNameOf(f.LAudioCodec));
    // ffprobe writes the sample rate as a JSON string but channels, width and height as numbers,
    // hence the different conversions.
    EXPECT_EQ(audio.value("sample_rate").toString(), f.LAudioSampleRate);
    EXPECT_EQ(QString::number(audio.value("channels").toInt()), f.LAudioChannels);

    if (f.sOutputType == QLatin1String("Video")) {
        ASSERT_EQ(videoCount, 1) << probe.out.toStdString();
        EXPECT_EQ(video.value("codec_name").toString(), CodecNameOf(f.LVideoCodec));
        EXPECT_EQ(QStringLiteral("%1x%2").arg(video.value("width").toInt()).arg(video.value("height").toInt()), f.LFrameSize);
        EXPECT_DOUBLE_EQ(Rate(video.value("r_frame_rate").toString()), Rate(f.LFrameRate));
    } else {
        // An audio preset must leave no picture stream behind, although the source clip has one.
        EXPECT_EQ(videoCount, 0) << probe.out.toStdString();
    }
    // Keeps results from piling up over the presets. After a failed ASSERT this is not reached,
    // and the file goes with the temporary folder.
    QFile::remove(output);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedPresetConverts, ::testing::ValuesIn(MenuPresets()),
                         [](const ::testing::TestParamInfo<TShippedPreset>& info) {
                             // The preset name becomes part of the test name, so it must be unique
                             // and made of ASCII letters, digits and underscores, as in
                             // "mp3_audio"; gtest aborts on others.
                             return info.param.name.toStdString();
                         });

// The catalogue itself: well-formed, free of schema faults, every preset offered in the
// menu, and the start-up selection present.
TEST(ShippedCatalogue, IsSoundAndHoldsTheStartUpPreset)
{
    TProfileCatalogue cat;
    QString error;
    ASSERT_TRUE(cat.Load(kCatalogueFile, &error)) << error.toStdString();
    EXPECT_TRUE(cat.Problems().isEmpty()) << cat.Problems().join('\n').toStdString();

    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(kCatalogueFile));
    QVector<TXmlNode> presets;
    doc.Root().FindNode("presets").FindNodes("preset", presets);
    // Counts the preset elements in the raw XML, independently of the menu code, so a preset that
    // no menu group takes up shows as a difference.
    EXPECT_EQ(size_t(presets.size()), MenuPresets().size()) << "every preset is reachable from the menu";

    const TFormatMenu menu = cat.GetFormatMenu();
    for (const auto& g : menu.video) EXPECT_FALSE(g.presets.isEmpty()) << g.name.toStdString();
    bool found = false;
    for (const auto& e : menu.audio)
        if (e.name == "mp3_audio") found = e.desc == "MP3 Audio (*.mp3)";
    EXPECT_TRUE(found);

    TPresetFields f;
    f.Profilename = "mp3_audio";
    // Deliberately the wrong type: GetProfile must replace it with "Audio".
    f.sOutputType = "Video";
    cat.GetProfile(f);
    EXPECT_EQ(f.sOutputType, "Audio");
    EXPECT_EQ(f.LFileExt, ".mp3");
    // Compared to the letter, spaces included.
    EXPECT_EQ(BuildOptionText(f), " -vn  -b:a 128k  -ac 2 -ar 44100 -c:a mp3");
}

TEST(ShippedCatalogue, VideoSizesAreEvenAndCodecsExist)
{
    TProfileCatalogue cat;
    ASSERT_TRUE(cat.Load(kCatalogueFile));
    for (const TShippedPreset& p : MenuPresets()) {
        TPresetFields f;
        f.Profilename = p.name;
        cat.GetProfile(f);
        EXPECT_FALSE(CodecNameOf(f.LAudioCodec).isEmpty()) << p.name.toStdString();
        const QByteArray a = f.LAudioCodec.toUtf8();
        const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(a.constData());
        // An audio codec may be given by encoder name or by codec name; for "mp3" the descriptor's
        // id leads to an encoder. The video codec below has to be an encoder name.
        EXPECT_TRUE(avcodec_find_encoder_by_name(a.constData()) || (desc && avcodec_find_encoder(desc->id)))
            << p.name.toStdString();
        if (f.sOutputType != "Video") continue;
        const QByteArray v = f.LVideoCodec.toUtf8();
        EXPECT_NE(avcodec_find_encoder_by_name(v.constData()), nullptr) << p.name.toStdString();
        const QStringList wh = f.LFrameSize.split('x');
        // ASSERT because both parts are indexed next; it ends the loop for the remaining presets
        // too.
        ASSERT_EQ(wh.size(), 2) << p.name.toStdString();
        // With 4:2:0 video the colour planes have half the width and height, so encoders such as
        // libx264 refuse odd sizes.
        EXPECT_EQ(wh[0].toInt() % 2, 0) << p.name.toStdString();
        EXPECT_EQ(wh[1].toInt() % 2, 0) << p.name.toStdString();
        // toInt() gives 0 for text such as "800k", so the bit rate must be a plain whole number.
        EXPECT_GT(f.LVideoBitRate.toInt(), 0) << p.name.toStdString();
    }
}

} // namespace
