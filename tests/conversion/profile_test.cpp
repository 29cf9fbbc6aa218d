// Every preset of the shipped catalogue must convert: its option text is given to Debian's
// ffmpeg command line on a short generated clip, and ffprobe must find in the result the
// codecs, frame size, frame rate, sample rate and channel count the preset names.

#include "shipped_support.h"

using namespace vantelo;
using namespace vantelo::shipped;

namespace {

class ShippedPresetConverts : public TShippedFixture
{};

TEST_P(ShippedPresetConverts, WithTheFfmpegCommandLine)
{
    if (ffmpeg.isEmpty() || ffprobe.isEmpty())
        GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    ASSERT_TRUE(Ready()) << "the source clip could not be generated";

    const TPresetFields f = FieldsOf(GetParam().name);
    ASSERT_FALSE(f.LAudioCodec.isEmpty());
    const QString output = freeOutputName(dir->path(), clip, f.LFileExt);
    QStringList args{"-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-i", clip};
    args += buildOptionText(f).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    args << output;
    const TRun conv = RunTool(ffmpeg, args);
    ASSERT_TRUE(conv.finished);
    ASSERT_EQ(conv.exitCode, 0) << "ffmpeg " << args.join(' ').toStdString() << "\n" << conv.out.toStdString();
    ExpectMatchesPreset(output, f);
    QFile::remove(output);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedPresetConverts, ::testing::ValuesIn(MenuPresets()), ParamName);

// The catalogue itself: well-formed, free of schema faults, every preset offered in the
// menu, and the start-up selection present.
TEST(ShippedCatalogue, IsSoundAndHoldsTheStartUpPreset)
{
    TProfileCatalogue cat;
    const Status loaded = cat.Load(kCatalogueFile);
    ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    EXPECT_TRUE(cat.Problems().isEmpty()) << cat.Problems().join('\n').toStdString();

    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(kCatalogueFile));
    QVector<TXmlNode> presets;
    doc.Root().FindNode("presets").FindNodes("preset", presets);
    EXPECT_EQ(size_t(presets.size()), MenuPresets().size()) << "every preset is reachable from the menu";

    const TFormatMenu menu = cat.GetFormatMenu();
    for (const auto& g : menu.video)
        EXPECT_FALSE(g.presets.isEmpty()) << g.name.toStdString();
    bool found = false;
    for (const auto& e : menu.audio)
        if (e.name == "mp3_audio")
            found = e.desc == "MP3 Audio (*.mp3)";
    EXPECT_TRUE(found);

    TPresetFields f = FieldsOf("mp3_audio");
    EXPECT_EQ(f.sOutputType, "Audio");
    EXPECT_EQ(f.LFileExt, ".mp3");
    EXPECT_EQ(buildOptionText(f), " -vn  -b:a 128k  -ac 2 -ar 44100 -c:a mp3");
}

TEST(ShippedCatalogue, VideoSizesAreEvenAndCodecsExist)
{
    for (const TShippedPreset& p : MenuPresets()) {
        const TPresetFields f = FieldsOf(p.name);
        const QByteArray a = f.LAudioCodec.toUtf8();
        const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(a.constData());
        EXPECT_TRUE(avcodec_find_encoder_by_name(a.constData()) || (desc && avcodec_find_encoder(desc->id)))
            << p.name.toStdString();
        if (f.sOutputType != "Video")
            continue;
        const QByteArray v = f.LVideoCodec.toUtf8();
        EXPECT_NE(avcodec_find_encoder_by_name(v.constData()), nullptr) << p.name.toStdString();
        const QStringList wh = f.LFrameSize.split('x');
        ASSERT_EQ(wh.size(), 2) << p.name.toStdString();
        EXPECT_EQ(wh[0].toInt() % 2, 0) << p.name.toStdString();
        EXPECT_EQ(wh[1].toInt() % 2, 0) << p.name.toStdString();
        EXPECT_GT(f.LVideoBitRate.toInt(), 0) << p.name.toStdString();
    }
}

} // namespace
