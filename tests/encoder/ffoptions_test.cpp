// Reading of output option texts and their routing to the encoders.
#include "encoder/ffoptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

namespace {

// A text the reader refuses is recorded as a non-fatal failure with the reader's error, and
// default settings come back, so a table loop goes on to its remaining rows.
TFFOutputSettings parsed(const char* text)
{
    const vantelo::Result<TFFOutputSettings> s = ffParseOutputOptions(text);
    EXPECT_TRUE(s.ok()) << text << ": " << s.error().toStdString();
    return s.valueOr(TFFOutputSettings());
}

// "key=value;..." in the dictionary's order
std::string dictText(AVDictionary* d)
{
    std::string out;
    const AVDictionaryEntry* e = nullptr;
    // The empty key with AV_DICT_IGNORE_SUFFIX matches each entry, and passing the previous entry
    // back in continues after it. The null start gives the first entry, and a null result ends the
    // loop.
    while ((e = av_dict_get(d, "", e, AV_DICT_IGNORE_SUFFIX)))
        out += std::string(out.empty() ? "" : ";") + e->key + "=" + e->value;
    return out;
}

// Gives the options a text leaves for one encoder, as a string that tests can compare whole. The
// encoder is looked up by its exact name, so "mp3" would not find libmp3lame here as it does
// through ffFindEncoder.
std::string encoderOptions(const char* text, const char* encoder)
{
    const AVCodec* c = avcodec_find_encoder_by_name(encoder);
    EXPECT_NE(c, nullptr) << encoder;
    // EXPECT_NE does not leave the function, and ASSERT_NE cannot be used in one that returns a
    // value, so a missing encoder needs this return of its own.
    if (!c)
        return {};
    AVDictionary* d = ffEncoderOptions(parsed(text), c);
    // The dictionary belongs to this function, and its keys and values go with it, so the text is
    // copied out before av_dict_free.
    std::string out = dictText(d);
    av_dict_free(&d);
    return out;
}

} // namespace

TEST(FFOptions, VideoPresetTextWithDoubleSpaces)
{
    const TFFOutputSettings s =
        parsed(" -b:v 1500k  -c:v mpeg4 -s 640x480 -r 25 -b:a 128k  -ac 2 -ar 44100 -c:a aac -astrict experimental");
    EXPECT_FALSE(s.DisableVideo);
    EXPECT_FALSE(s.DisableAudio);
    EXPECT_EQ(s.VideoCodec, "mpeg4");
    EXPECT_EQ(s.AudioCodec, "aac");
    EXPECT_EQ(s.Width, 640);
    EXPECT_EQ(s.Height, 480);
    EXPECT_EQ(s.FrameRate.num, 25);
    EXPECT_EQ(s.FrameRate.den, 1);
    EXPECT_EQ(s.Channels, 2);
    EXPECT_EQ(s.SampleRate, 44100);
    // -astrict reaches the audio encoder only, as "strict"
    EXPECT_EQ(encoderOptions(" -b:v 1500k  -c:v mpeg4 -b:a 128k  -c:a aac -astrict experimental", "aac"),
              "b=128k;strict=experimental;threads=auto");
    // The same text read for the other encoder: b now comes from -b:v, and -astrict leaves no
    // trace. With no -threads in the text, threads=auto is added for both.
    EXPECT_EQ(encoderOptions(" -b:v 1500k  -c:v mpeg4 -b:a 128k  -c:a aac -astrict experimental", "mpeg4"),
              "b=1500k;threads=auto");
}

TEST(FFOptions, ValuesAreReadLikeTheCommandLine)
{
    // Each row checks just the fields its text should change, and sometimes the ones it must leave
    // alone. For example, -r 12.5 becomes the fraction 25/2, -t 00:00:02.5 becomes 2500000
    // microseconds, and -c without a specifier sets both codecs. After -q:a 4 the video scale is
    // still negative, which marks it as not given.
    struct Row
    {
        const char* text;
        // Every lambda has a type of its own; std::function gives them one type so that they fit
        // in a single array.
        std::function<bool(const TFFOutputSettings&)> check;
    } rows[] = {
        {" -vn  -b:a 128k  -ac 2 -ar 44100 -c:a mp3",
         [](auto& s) { return s.DisableVideo && !s.DisableAudio && s.AudioCodec == "mp3" && s.VideoCodec.isEmpty(); }},
        {"-an", [](auto& s) { return s.DisableAudio && !s.DisableVideo; }},
        {"-s hd720", [](auto& s) { return s.Width == 1280 && s.Height == 720; }},
        {"-r ntsc", [](auto& s) { return s.FrameRate.num == 30000 && s.FrameRate.den == 1001; }},
        {"-r 24000/1001", [](auto& s) { return s.FrameRate.num == 24000 && s.FrameRate.den == 1001; }},
        {"-r 12.5", [](auto& s) { return s.FrameRate.num == 25 && s.FrameRate.den == 2; }},
        {"-vcodec libx264 -acodec libopus",
         [](auto& s) { return s.VideoCodec == "libx264" && s.AudioCodec == "libopus"; }},
        {"-c flac", [](auto& s) { return s.VideoCodec == "flac" && s.AudioCodec == "flac"; }},
        {"-codec:a aac", [](auto& s) { return s.AudioCodec == "aac" && s.VideoCodec.isEmpty(); }},
        {"-t 00:00:02.5", [](auto& s) { return s.RecordingTime == 2500000; }},
        {"-q:a 4", [](auto& s) { return s.AudioQScale == 4 && s.VideoQScale < 0; }},
        {"-qscale:v 3 -aq 2", [](auto& s) { return s.VideoQScale == 3 && s.AudioQScale == 2; }},
        {"\t-pix_fmt yuv420p\n-sample_fmt s16 ",
         [](auto& s) { return s.PixelFormat == "yuv420p" && s.SampleFormat == "s16"; }},
        {"-movflags +faststart",
         [](auto& s) { return s.FormatOptions.size() == 1 && s.FormatOptions[0].first == "movflags"; }},
        {"", [](auto& s) { return s.CodecOptions.isEmpty() && !s.DisableAudio && !s.DisableVideo; }},
    };
    for (const Row& r : rows)
        EXPECT_TRUE(r.check(parsed(r.text))) << r.text;
}

TEST(FFOptions, BadTextsFailWithAClearMessage)
{
    struct Row
    {
        const char* text;
        // Part of the error is enough, so a row can hold just the words that matter, such as "does
        // not apply" for an audio option with a video specifier.
        const char* message;
    } rows[] = {
        {"-foo 1", "Unrecognized option 'foo'"},
        {" -vn  -foo:a 1", "Unrecognized option 'foo:a'"},
        {"-s abc", "Invalid frame size: abc."},
        {"-r x", "Invalid framerate value: x"},
        {"-r -5", "Invalid framerate value: -5"},
        {"-ac two", "Expected number for ac but found: two"},
        {"-ar 4.5", "Expected number for ar but found: 4.5"},
        {"-t soon", "Invalid duration for -t: soon"},
        {"-c:a", "Missing argument for option 'c:a'"},
        {"-c:x aac", "Invalid stream specifier: x"},
        {"-ar:v 44100", "does not apply"},
        {"mp3", "Unexpected argument 'mp3'"},
        {"-c:v copy", "Stream copy"},
        {"-pix_fmt nosuch", "Unknown pixel format"},
    };
    for (const Row& r : rows) {
        const vantelo::Result<TFFOutputSettings> s = ffParseOutputOptions(r.text);
        const QString error = s.error();
        EXPECT_FALSE(s.ok()) << r.text;
        // The stream specifier counts as part of an unknown name: -foo:a must be reported as
        // 'foo:a', not 'foo'.
        EXPECT_TRUE(error.contains(QString::fromUtf8(r.message))) << r.text << " gave: " << error.toStdString();
    }
}

// One text may hold options for several encoders, and the rows pair it with different ones to see
// what each receives. With -crf 23 -preset veryfast -b:a 96k, libx264 gets crf and preset, while
// aac gets just b=96k. A plain -strict reaches aac but -strict:v does not, and a plain -b reaches
// mpeg4 but not libmp3lame. An explicit -threads 2 takes the place of threads=auto.
TEST(FFOptions, OptionsReachOnlyTheEncodersTheyBelongTo)
{
    struct Row
    {
        const char* text;
        const char* encoder;
        // Compared as a whole string, so an extra option or a changed order fails as well as a
        // missing one.
        const char* expected;
    } rows[] = {
        {"-crf 23 -preset veryfast -b:a 96k", "libx264", "crf=23;preset=veryfast;threads=auto"},
        {"-crf 23 -preset veryfast -b:a 96k", "aac", "b=96k;threads=auto"},
        {"-deadline realtime -row-mt 1 -cpu-used 8", "libvpx-vp9",
         "deadline=realtime;row-mt=1;cpu-used=8;threads=auto"},
        {"-astrict experimental -vstrict normal", "libopus", "strict=experimental;threads=auto"},
        {"-astrict experimental -vstrict normal", "libx264", "strict=normal;threads=auto"},
        {"-strict -2", "aac", "strict=-2;threads=auto"},
        {"-strict:v -2", "aac", "threads=auto"},
        {"-b 900k -threads 2", "mpeg4", "b=900k;threads=2"},
        {"-b 900k", "libmp3lame", "threads=auto"},
        {"-compression_level 8", "flac", "compression_level=8;threads=auto"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(encoderOptions(r.text, r.encoder), r.expected) << r.text << " / " << r.encoder;
}

// A name may be an encoder's own or that of a codec. "opus" and "vorbis" must give the encoders
// with exactly those names, not libopus or libvorbis, while "h264" names a codec and gives
// libx264. The expected encoders have to be built into the linked libavcodec.
TEST(FFOptions, EncoderNamesResolveLikeTheCommandLine)
{
    struct Row
    {
        const char* name;
        const char* encoder; // null: none
    } rows[] = {
        {"mp3", "libmp3lame"}, {"libmp3lame", "libmp3lame"},  {"aac", "aac"},   {"h264", "libx264"},
        {"vorbis", "vorbis"},  {"libvorbis", "libvorbis"},    {"opus", "opus"}, {"flac", "flac"},
        {"vp9", "libvpx-vp9"}, {"nonexistentcodec", nullptr}, {"", nullptr},
    };
    for (const Row& r : rows) {
        const AVCodec* c = ffFindEncoder(r.name);
        // A missing encoder ends the whole test through ASSERT_NE, so the rows after it are not
        // tried; an encoder found where none is expected just records a failure.
        if (!r.encoder)
            EXPECT_EQ(c, nullptr) << r.name;
        else
            ASSERT_NE(c, nullptr) << r.name;
        if (r.encoder && c)
            EXPECT_STREQ(c->name, r.encoder) << r.name;
    }
}

// The reader keeps codec option values as text, so parsed() has to succeed even for -b:a zz;
// ffCheckEncoderOptions is what refuses it, once the encoder is known. A bad value for a stream
// the encoder does not serve is no error.
TEST(FFOptions, ValuesAreCheckedAgainstTheEncoder)
{
    struct Row
    {
        const char* text;
        const char* encoder;
        bool ok;
    } rows[] = {
        {"-b:a 128k", "aac", true},
        {"-b:a zz", "aac", false},
        {"-b:a 1.5M", "libmp3lame", true},
        {"-crf abc", "libx264", false},
        {"-crf 23", "libx264", true},
        {"-b:v zz", "aac", true}, // not the audio's
        {"-row-mt maybe", "libvpx-vp9", false},
    };
    for (const Row& r : rows) {
        const vantelo::Status checked = ffCheckEncoderOptions(parsed(r.text), avcodec_find_encoder_by_name(r.encoder));
        const bool ok = checked.ok();
        const QString error = checked.error();
        EXPECT_EQ(ok, r.ok) << r.text << " / " << r.encoder << ": " << error.toStdString();
        // A refusal must carry some message, but its wording is not fixed here.
        if (!ok)
            EXPECT_FALSE(error.isEmpty());
    }
}

// ---------------------------------------------------------------------------------------------
// Option texts that once slipped past the reader: they come in through catalogue values and
// must be refused with the reader's message, never read out of bounds or turned into
// undefined numbers.
namespace {

// One refused text with a part of the message it must give.
struct BadText
{
    const char* text;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadText. Without it a failing case would be shown as the raw bytes of two pointers.
void PrintTo(const BadText& b, std::ostream* os)
{
    *os << '"' << b.text << '"';
}

class FFOptionsRefused : public ::testing::TestWithParam<BadText>
{};

// Each text runs as a test of its own, so it can be filtered and reported separately, unlike the
// rows of the table loops above.
TEST_P(FFOptionsRefused, WithAClearMessage)
{
    const BadText& r = GetParam();
    const vantelo::Result<TFFOutputSettings> s = ffParseOutputOptions(r.text);
    const QString error = s.error();
    EXPECT_FALSE(s.ok()) << r.text;
    EXPECT_TRUE(error.contains(QString::fromUtf8(r.message))) << r.text << " gave: " << error.toStdString();
}

// The message for a number does not treat specifiers alike: -ar:a is reported as ar, but -q:v as
// q:v. The value 1e999 is beyond the range of a double, so it belongs with the infinities although
// it is written as digits. No name generator is given, so the cases are numbered from 0 in this
// order, and inserting one shifts the numbers after it.
INSTANTIATE_TEST_SUITE_P(FFOptions, FFOptionsRefused,
                         ::testing::Values(
                             // an option without a name, with and without a stream specifier
                             BadText{"-:v 1", "Unrecognized option ':v'"},
                             BadText{"-:a 128k", "Unrecognized option ':a'"},
                             BadText{"-: 1", "Unrecognized option ':'"},
                             BadText{"-c:a aac -:v 1", "Unrecognized option ':v'"},
                             // whole-number options given a value that is not a number at all
                             BadText{"-ac nan", "Expected number for ac but found: nan"},
                             BadText{"-ar NAN", "Expected number for ar but found: NAN"},
                             BadText{"-ar:a -nan", "Expected number for ar but found: -nan"},
                             BadText{"-ac inf", "Expected number for ac but found: inf"},
                             BadText{"-ar infinity", "Expected number for ar but found: infinity"},
                             BadText{"-ar 1e999", "Expected number for ar but found: 1e999"},
                             // quality scales are read as numbers too
                             BadText{"-q:v nan", "Expected number for q:v but found: nan"},
                             BadText{"-aq inf", "Expected number for aq but found: inf"}));

} // namespace
