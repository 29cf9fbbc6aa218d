// The filter-graph texts for the presets' options, checked without encoding: the frame rate is
// kept constant only where the container needs it, the size and the trim follow the options,
// and the audio chain asks for what the encoder takes.
#include "encoder/filtergraph.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <ostream>

namespace {

// One preset: its options, encoder and source rate, with the output rate and the filter chain they
// must lead to.
struct GraphRow
{
    const char* name;
    const char* options;
    const char* encoder;
    // {0, 1} stands for a source whose rate is not known.
    AVRational sourceRate;
    bool variableRate; // the container keeps each frame's time
    const char* rate;  // the output's rate, num/den
    // The complete chain, so the order of the filters is checked along with their values.
    const char* chain;
};

// Shows the row's name in GoogleTest's output instead of the bytes of the struct.
void PrintTo(const GraphRow& row, std::ostream* os)
{
    *os << row.name;
}

// Refused options are reported here and replaced by default settings, so the chain comparison that
// follows is likely to fail too; the first failure is the one to read.
TFFOutputSettings settingsOf(const char* options)
{
    const vantelo::Result<TFFOutputSettings> s = ffParseOutputOptions(options);
    EXPECT_TRUE(s.ok()) << options << ": " << s.error().toStdString();
    return s.valueOr(TFFOutputSettings());
}

class VideoGraph : public ::testing::TestWithParam<GraphRow>
{};

// The rate is settled first and then handed to the chain, as the fps filter must carry the same
// value. The source is 1280x720 in every case, which is why rows without -s expect scale=1280:720.
TEST_P(VideoGraph, FollowsTheOptionsAndTheContainer)
{
    const GraphRow& row = GetParam();
    const TFFOutputSettings s = settingsOf(row.options);
    const AVCodec* codec = ffFindEncoder(row.encoder);
    ASSERT_NE(codec, nullptr);
    // An -r in the options wins over the source: 30/1 with -r 25 gives 25/1. Without -r the
    // source's rate is kept, and 25/1 is used if that is unknown.
    const AVRational rate = ffOutputFrameRate(s, codec, row.sourceRate);
    // Compared as text, so an equal fraction in other terms, such as 50/2 for 25/1, would fail.
    EXPECT_EQ((QByteArray::number(rate.num) + "/" + QByteArray::number(rate.den)).toStdString(), row.rate);
    EXPECT_EQ(ffVideoFilters(s, codec, 1280, 720, rate, row.variableRate).toStdString(), row.chain);
}

// The option's own filter comes first, then the trim, the rate, the size and the pixel format. -t
// 2 becomes trim=duration=2000000us. A variable-rate container gets no fps filter. Without
// -pix_fmt the chain lists the formats the encoder takes, so these texts depend on the linked
// libavcodec. The row names become test names and must be unique, with letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(
    Presets, VideoGraph,
    ::testing::Values(
        GraphRow{"Mpeg4PresetInMp4",
                 " -b:v 1500k  -c:v mpeg4 -s 640x480 -r 25",
                 "mpeg4",
                 {30, 1},
                 false,
                 "25/1",
                 "fps=fps=25/1,scale=640:480:flags=bicubic,format=pix_fmts=yuv420p"},
        GraphRow{"SourceRateKept",
                 " -c:v mpeg4",
                 "mpeg4",
                 {30000, 1001},
                 false,
                 "30000/1001",
                 "fps=fps=30000/1001,scale=1280:720:flags=bicubic,format=pix_fmts=yuv420p"},
        GraphRow{"NoRateAnywhereGives25",
                 " -c:v mpeg4",
                 "mpeg4",
                 {0, 1},
                 false,
                 "25/1",
                 "fps=fps=25/1,scale=1280:720:flags=bicubic,format=pix_fmts=yuv420p"},
        GraphRow{"WebmKeepsFrameTimes",
                 " -c:v libvpx-vp9 -s 320x240",
                 "libvpx-vp9",
                 {30, 1},
                 true,
                 "30/1",
                 "scale=320:240:flags=bicubic,format=pix_fmts=yuv420p|yuva420p|yuv422p|yuv440p|yuv444p|yuv420p10le|"
                 "yuv422p10le|yuv440p10le|yuv444p10le|yuv420p12le|yuv422p12le|yuv440p12le|yuv444p12le|gbrp|gbrp10le|"
                 "gbrp12le"},
        GraphRow{"TrimAndForcedPixelFormat",
                 " -t 2 -c:v libx264 -pix_fmt yuv444p -vf hflip",
                 "libx264",
                 {25, 1},
                 false,
                 "25/1",
                 "hflip,trim=duration=2000000us,fps=fps=25/1,scale=1280:720:flags=bicubic,format=pix_fmts=yuv444p"},
        GraphRow{"Mpeg2StandardRate",
                 " -c:v mpeg2video",
                 "mpeg2video",
                 {24, 1},
                 false,
                 "24/1",
                 "fps=fps=24/1,scale=1280:720:flags=bicubic,format=pix_fmts=yuv420p|yuv422p"}),
    [](const ::testing::TestParamInfo<GraphRow>& info) { return std::string(info.param.name); });

struct AudioRow
{
    const char* name;
    const char* options;
    const char* encoder;
    const char* chain;
};

void PrintTo(const AudioRow& row, std::ostream* os)
{
    *os << row.name;
}

class AudioGraph : public ::testing::TestWithParam<AudioRow>
{};

// No source format is passed in: the chain follows from the options and the encoder alone.
TEST_P(AudioGraph, AsksForWhatTheEncoderTakes)
{
    const AudioRow& row = GetParam();
    const AVCodec* codec = ffFindEncoder(row.encoder);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(ffAudioFilters(settingsOf(row.options), codec).toStdString(), row.chain);
}

// Values from the options narrow the chain to one choice: -ac 2 gives stereo, -ac 1 mono.
// Otherwise the encoder's own list is used, as with the libopus rates, and an entry is left out
// where there is nothing to ask for, as with the rate for pcm_s16le. -t 1.5 becomes an atrim of
// 1500000us ahead of aformat.
INSTANTIATE_TEST_SUITE_P(
    Presets, AudioGraph,
    ::testing::Values(
        AudioRow{"Mp3Preset", " -vn  -b:a 128k  -ac 2 -ar 44100 -c:a mp3", "mp3",
                 "aformat=sample_fmts=s32p|fltp|s16p:sample_rates=44100:channel_layouts=stereo"},
        AudioRow{"AacPreset", " -b:a 128k  -ac 2 -ar 44100 -c:a aac -astrict experimental", "aac",
                 "aformat=sample_fmts=fltp:sample_rates=44100:channel_layouts=stereo"},
        AudioRow{"OpusOwnRatesAnyLayout", " -c:a libopus -t 1.5", "libopus",
                 "atrim=duration=1500000us,aformat=sample_fmts=s16|flt:sample_rates=48000|24000|16000|12000|8000"},
        AudioRow{"ForcedSampleFormatAndFilter", " -c:a pcm_s16le -sample_fmt s16 -af volume=0.5 -ac 1", "pcm_s16le",
                 "volume=0.5,aformat=sample_fmts=s16:channel_layouts=mono"}),
    [](const ::testing::TestParamInfo<AudioRow>& info) { return std::string(info.param.name); });

} // namespace
