/*
 * Checks how TProfileCatalogue reads an XML catalogue of conversion presets, from bytes or from a
 * file, and what it then gives back. After a load the tests go two ways: GetFormatMenu yields the
 * groups and presets on offer, and GetProfile takes the name in Profilename and fills the other
 * fields of a TPresetFields in place. Since GetProfile works on a structure that may hold older
 * values, many tests seed it first and check which fields are overwritten, emptied or left alone.
 * XML that cannot be parsed makes the load fail, whereas well-formed XML with a wrong structure
 * loads and is described by Problems. Small inline documents cover single rules, and one larger
 * catalogue serves the fixture tests.
 */
#include "conversion/catalogue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

using namespace vantelo;

namespace {

// A catalogue with one audio preset "p" whose audio bitrate parameter holds `bitrateValues`.
QByteArray CatalogueWithBitrate(const QString& bitrateValues)
{
    // The argument goes in as raw markup, not as escaped text, so a case can pass several
    // elements, nested ones or none at all. The codec is fixed at "mp3", which lets a test tell an
    // empty bitrate from a preset that was not found.
    return QStringLiteral(R"(<profiles><video_groups/><presets>
      <preset name="p" desc="P" groups="audio" file_ext="mp3"><params><audio>
        <codec><value>mp3</value></codec>
        <bitrate>%1</bitrate>
        <samplerate><value>44100</value></samplerate>
        <channel><value>2</value></channel>
      </audio></params></preset>
    </presets></profiles>)")
        .arg(bitrateValues)
        .toUtf8();
}

// One row of the value table: the markup placed inside the bitrate element and the text GetProfile
// must choose from it.
struct ValueRuleCase
{
    const char* what;
    // Must be well-formed once placed inside the bitrate element, because the test stops if the
    // catalogue does not load.
    const char* values;
    // An empty string means the field must end up empty, not that it is left unchecked.
    const char* expected;
};

class ValueRule : public ::testing::TestWithParam<ValueRuleCase>
{};

TEST_P(ValueRule, ChoosesTheValue)
{
    const ValueRuleCase& c = GetParam();
    TProfileCatalogue cat;
    ASSERT_TRUE(cat.LoadFromData(CatalogueWithBitrate(QString::fromUtf8(c.values))));
    TPresetFields f;
    f.Profilename = "p";
    // Seeding the field shows that GetProfile writes it even when the chosen value is empty;
    // without the seed, a skipped assignment would pass the rows that expect "".
    f.LAudioBitRate = "stale";
    cat.GetProfile(f);
    EXPECT_EQ(f.LAudioBitRate, QString::fromUtf8(c.expected)) << c.what;
    // Proves the preset was found, so an empty bitrate above comes from the value rule and not
    // from a failed lookup, which empties the codec as well.
    EXPECT_EQ(f.LAudioCodec, "mp3");
}

// The rows agree with this order: an empty first value decides at once; otherwise the last value
// that has both an attribute and text wins; otherwise the last value is taken. So 64, 128 with
// default="1", 192 gives 128, but if the attributed one is empty the result is 192. The first
// value must sit directly in the parameter, hence the empty result when it is only inside "x";
// once there is one, values nested in it count too, as the 160 row shows. Trimming comes before
// the test for emptiness.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, ValueRule,
    ::testing::Values(
        ValueRuleCase{"empty first value stays empty",
                      "<value></value><value default=\"1\">128</value><value>192</value>", ""},
        ValueRuleCase{"white-space-only first value is empty", "<value>  </value><value>192</value>", ""},
        ValueRuleCase{"only the second attributed",
                      "<value>64</value><value default=\"1\">128</value><value>192</value>", "128"},
        ValueRuleCase{"first and second attributed",
                      "<value x=\"\">64</value><value default=\"1\">128</value><value>192</value>", "128"},
        ValueRuleCase{"none attributed: the last", "<value>64</value><value>128</value><value>192</value>", "192"},
        ValueRuleCase{"second attributed but empty: the last",
                      "<value>64</value><value default=\"1\"></value><value>192</value>", "192"},
        ValueRuleCase{"last attributed wins", "<value a=\"1\">64</value><value>128</value><value b=\"0\">192</value>",
                      "192"},
        ValueRuleCase{"one value", "<value>96</value>", "96"},
        ValueRuleCase{"nested values count, the last nested one", "<value>64<value>128</value></value>", "128"},
        ValueRuleCase{"nested attributed value",
                      "<value>64<x><value default=\"1\">160</value></x></value><value>192</value>", "160"},
        ValueRuleCase{"letter case of element names",
                      "<VALUE>64</VALUE><Value Default=\"1\">128</Value><value>192</value>", "128"},
        ValueRuleCase{"no value element: empty", "", ""},
        ValueRuleCase{"value only nested deeper: empty", "<x><value>128</value></x>", ""},
        ValueRuleCase{"text trimmed and entities resolved", "<value>\n  &#49;28 \n</value>", "128"}));

// The raw string needs its own delimiter because descriptions such as "MP4 (H.264/AAC)" contain a
// parenthesis followed by a quote, which would end a plain raw string early. Element names vary in
// letter case, and one group and one preset are nested in extra elements, to show that both are
// still found. The last three presets can be loaded by name but fit nowhere in the menu. Tests
// depend on the document order and on the exact number of problems, so an added entry can change
// several expectations.
const char* kCatalogue = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<Profiles>
  <Video_Groups>
    <group name="mp4" desc="MP4 (H.264/AAC)"/>
    <Group name="avi" desc="AVI"/>
    <sub><group name="empty" desc="Nothing here"/></sub>
  </Video_Groups>
  <presets>
    <preset name="mp4_720p" desc="MP4 720p" groups="video" video_groups="mp4" file_ext="mp4">
      <params>
        <video>
          <codec><value>libx264</value></codec>
          <size><value>640x360</value><value default="1">1280x720</value></size>
          <bitrate><value>2500</value></bitrate>
          <framerate><value>30</value></framerate>
        </video>
        <audio>
          <codec><value>aac</value></codec>
          <bitrate><value>128</value></bitrate>
          <samplerate><value>44100</value></samplerate>
          <channel><value>2</value></channel>
        </audio>
      </params>
    </preset>
    <PRESET name="mp3_audio" desc="MP3 Audio (*.mp3)" groups="audio" file_ext="mp3">
      <params><audio>
        <codec><value>mp3</value></codec>
        <bitrate><value>64</value><value default="1">128</value><value>192</value></bitrate>
        <samplerate><value>44100</value></samplerate>
        <channel><value>2</value></channel>
      </audio></params>
    </PRESET>
    <preset name="avi_sd" desc="AVI SD" groups="video" video_groups="avi" file_ext="avi">
      <params>
        <video><codec><value>mpeg4</value></codec><size><value>640x480</value></size>
               <bitrate><value>1500</value></bitrate><framerate><value>25</value></framerate></video>
        <audio><codec><value>mp3</value></codec><bitrate><value>128</value></bitrate>
               <samplerate><value>44100</value></samplerate><channel><value>2</value></channel></audio>
      </params>
    </preset>
    <folder>
      <preset name="mp4_360p" desc="MP4 360p" groups="video" video_groups="mp4" file_ext="mp4">
        <params><video><codec><value>libx264</value></codec><size><value>640x360</value></size>
          <bitrate><value>700</value></bitrate><framerate><value>30</value></framerate></video>
          <audio><codec><value>aac</value></codec><bitrate><value>96</value></bitrate>
          <samplerate><value>44100</value></samplerate><channel><value>2</value></channel></audio></params>
      </preset>
    </folder>
    <preset name="wav_audio" desc="WAV" groups="audio" file_ext="wav">
      <params><audio><codec><value>pcm_s16le</value></codec><bitrate><value/></bitrate>
        <samplerate><value>48000</value></samplerate><channel><value>1</value></channel></audio></params>
    </preset>
    <preset name="hidden_case" desc="Capital V" groups="Video" video_groups="mp4" file_ext="mp4">
      <params><video><codec><value>libx264</value></codec><size><value>1x1</value></size>
        <bitrate><value>1</value></bitrate><framerate><value>1</value></framerate></video>
        <audio><codec><value>aac</value></codec><bitrate><value>1</value></bitrate>
        <samplerate><value>1</value></samplerate><channel><value>1</value></channel></audio></params>
    </preset>
    <preset name="hidden_audio_case" desc="Capital A" groups="Audio" file_ext="mp3">
      <params><audio><codec><value>mp3</value></codec><bitrate><value>1</value></bitrate>
        <samplerate><value>1</value></samplerate><channel><value>1</value></channel></audio></params>
    </preset>
    <preset name="orphan" desc="No such group" groups="video" video_groups="MP4" file_ext="mp4">
      <params><video><codec><value>libx264</value></codec><size><value>2x2</value></size>
        <bitrate><value>1</value></bitrate><framerate><value>1</value></framerate></video>
        <audio><codec><value>aac</value></codec><bitrate><value>1</value></bitrate>
        <samplerate><value>1</value></samplerate><channel><value>1</value></channel></audio></params>
    </preset>
  </presets>
</Profiles>
)XML";

// GoogleTest builds a new fixture object for each test, so every test starts from its own freshly
// loaded catalogue and cannot disturb another.
class CatalogueFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const Status loaded = cat.LoadFromData(kCatalogue);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // loaded catalogue and a bad document is reported once with its parser message.
        ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    }
    TProfileCatalogue cat;
};

// Reduces menu entries to their names in the same order, so one comparison checks the content, the
// order and the absence of extra entries.
QStringList Names(const QVector<TFormatMenuEntry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.name;
    return out;
}

TEST_F(CatalogueFixture, MenuGroupsVideoPresetsAndListsAudioPresets)
{
    const TFormatMenu menu = cat.GetFormatMenu();
    // Has to be a fatal check, since the lines below index the list. The three groups are "mp4",
    // "avi" and "empty"; the last is nested in "sub" and stays in the menu although no preset
    // belongs to it.
    ASSERT_EQ(menu.video.size(), 3);
    EXPECT_EQ(menu.video[0].name, "mp4");
    EXPECT_EQ(menu.video[0].desc, "MP4 (H.264/AAC)");
    // Document order, presets nested in other elements included; "Video" and an unknown
    // group are not shown.
    EXPECT_EQ(Names(menu.video[0].presets), (QStringList{"mp4_720p", "mp4_360p"}));
    EXPECT_EQ(menu.video[0].presets[0].desc, "MP4 720p");
    EXPECT_EQ(menu.video[1].name, "avi");
    EXPECT_EQ(Names(menu.video[1].presets), QStringList{"avi_sd"});
    EXPECT_EQ(menu.video[2].desc, "Nothing here");
    EXPECT_TRUE(menu.video[2].presets.isEmpty());
    EXPECT_EQ(Names(menu.audio), (QStringList{"mp3_audio", "wav_audio"}));
    EXPECT_EQ(menu.audio[0].desc, "MP3 Audio (*.mp3)");
}

// The extension gains a leading dot, "mp4" becoming ".mp4", while the parameters are handed over
// as text without conversion. The frame size is 1280x720 and not 640x360 because the second value
// carries an attribute.
TEST_F(CatalogueFixture, VideoPresetFillsAllFields)
{
    TPresetFields f;
    f.Profilename = "mp4_720p";
    cat.GetProfile(f);
    EXPECT_EQ(f.sOutputType, "Video");
    EXPECT_EQ(f.LFileExt, ".mp4");
    EXPECT_EQ(f.LVideoCodec, "libx264");
    EXPECT_EQ(f.LFrameSize, "1280x720");
    EXPECT_EQ(f.LVideoBitRate, "2500");
    EXPECT_EQ(f.LFrameRate, "30");
    EXPECT_EQ(f.LAudioCodec, "aac");
    EXPECT_EQ(f.LAudioBitRate, "128");
    EXPECT_EQ(f.LAudioSampleRate, "44100");
    EXPECT_EQ(f.LAudioChannels, "2");
}

// Uses one structure for two lookups, as values of the first could otherwise survive in the
// second. "wav_audio" has no video section, so the four video fields must be emptied actively. Its
// bitrate is an empty value element, so that field must lose the earlier 128 as well.
TEST_F(CatalogueFixture, AudioPresetAfterVideoPresetClearsVideoFields)
{
    TPresetFields f;
    f.Profilename = "mp4_720p";
    cat.GetProfile(f);
    f.Profilename = "wav_audio";
    cat.GetProfile(f);
    EXPECT_EQ(f.sOutputType, "Audio");
    EXPECT_EQ(f.LFileExt, ".wav");
    EXPECT_TRUE(f.LVideoCodec.isEmpty());
    EXPECT_TRUE(f.LFrameSize.isEmpty());
    EXPECT_TRUE(f.LVideoBitRate.isEmpty());
    EXPECT_TRUE(f.LFrameRate.isEmpty());
    EXPECT_EQ(f.LAudioCodec, "pcm_s16le");
    EXPECT_TRUE(f.LAudioBitRate.isEmpty());
    EXPECT_EQ(f.LAudioSampleRate, "48000");
    EXPECT_EQ(f.LAudioChannels, "1");
}

// A failed lookup empties the eight parameters but leaves the output type and the extension as
// they were. A caller therefore cannot recognise an unknown name by those two fields.
TEST_F(CatalogueFixture, UnknownNameClearsParametersButKeepsTypeAndExtension)
{
    TPresetFields f;
    f.Profilename = "mp4_720p";
    cat.GetProfile(f);
    // The second name differs from an existing one only in letter case: preset names are matched
    // exactly, although element names are not.
    for (const char* name : {"no_such_preset", "MP4_720P", ""}) {
        // Each name gets a fresh copy of the filled structure; with a shared one, the second and
        // third rounds would start from fields that are already empty and prove nothing about
        // clearing.
        TPresetFields g = f;
        g.Profilename = name;
        cat.GetProfile(g);
        EXPECT_EQ(g.sOutputType, "Video") << name;
        EXPECT_EQ(g.LFileExt, ".mp4") << name;
        for (const QString* p : {&g.LVideoCodec, &g.LFrameSize, &g.LVideoBitRate, &g.LFrameRate, &g.LAudioCodec,
                                 &g.LAudioBitRate, &g.LAudioSampleRate, &g.LAudioChannels})
            EXPECT_TRUE(p->isEmpty()) << name;
    }
}

// The menu filters on the "groups" text, but GetProfile looks only for the name. "hidden_case" has
// the value "Video" with a capital, which keeps it out of the menu and does not hinder the lookup.
TEST_F(CatalogueFixture, PresetsHiddenFromTheMenuCanStillBeLoadedByName)
{
    TPresetFields f;
    f.Profilename = "hidden_case";
    cat.GetProfile(f);
    EXPECT_EQ(f.sOutputType, "Video");
    EXPECT_EQ(f.LFrameSize, "1x1");
}

TEST_F(CatalogueFixture, SoundCatalogueHasOnlyTheExpectedProblems)
{
    // Problems come in document order, which the indexes below rely on. The empty bitrate of
    // "wav_audio" is not among them: a value element that is present but empty is valid, unlike a
    // missing one.
    const QStringList problems = cat.Problems();
    // The two capital-letter "groups" values and the preset naming no group.
    ASSERT_EQ(problems.size(), 3) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].contains("hidden_case"));
    EXPECT_TRUE(problems[1].contains("hidden_audio_case"));
    EXPECT_TRUE(problems[2].contains("orphan"));
    EXPECT_TRUE(problems[2].contains("MP4"));
}

// The temporary folder exists but nothing is written to it, so opening the file must fail. The
// catalogue stays usable afterwards: it gives an empty menu, and a lookup behaves as for an
// unknown name.
TEST(Catalogue, MissingFileGivesFalseAndAnEmptyMenu)
{
    QTemporaryDir dir;
    TProfileCatalogue cat;
    const Status loaded = cat.Load(dir.filePath("profile.xml"));
    const QString error = loaded.error();
    EXPECT_FALSE(loaded.ok());
    EXPECT_FALSE(cat.IsLoaded());
    EXPECT_TRUE(error.contains("profile.xml")) << error.toStdString();
    const TFormatMenu menu = cat.GetFormatMenu();
    EXPECT_TRUE(menu.video.isEmpty());
    EXPECT_TRUE(menu.audio.isEmpty());
    TPresetFields f;
    f.Profilename = "mp3_audio";
    // Seeded so that the check after the lookup can show the output type is kept; the extension
    // starts empty and must remain so.
    f.sOutputType = "Video";
    cat.GetProfile(f);
    EXPECT_EQ(f.sOutputType, "Video");
    EXPECT_TRUE(f.LFileExt.isEmpty());
    EXPECT_TRUE(f.LAudioCodec.isEmpty());
}

TEST(Catalogue, BrokenXmlIsRefusedWithItsLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("profile.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<profiles>\n<presets>\n<preset name=\"a\" desc=x/>\n</presets>\n</profiles>\n");
    // Closing writes out what QFile still buffers; Load opens the path separately and could
    // otherwise find the file empty or incomplete.
    file.close();
    TProfileCatalogue cat;
    const Status loaded = cat.Load(path);
    const QString error = loaded.error();
    EXPECT_FALSE(loaded.ok());
    EXPECT_FALSE(cat.IsLoaded());
    EXPECT_TRUE(error.contains("line 3")) << error.toStdString();
    EXPECT_TRUE(cat.GetFormatMenu().audio.isEmpty());
}

TEST(Catalogue, ReloadingAfterAGoodLoadFailsCleanly)
{
    TProfileCatalogue cat;
    ASSERT_TRUE(cat.LoadFromData(kCatalogue));
    // The root element is never closed, so parsing fails. A failed load also discards the
    // catalogue loaded before it: the object ends up not loaded instead of keeping the old
    // presets, and it reports no schema problems because there is no document to examine.
    EXPECT_FALSE(cat.LoadFromData("<profiles>"));
    EXPECT_FALSE(cat.IsLoaded());
    EXPECT_TRUE(cat.GetFormatMenu().video.isEmpty());
    EXPECT_TRUE(cat.Problems().isEmpty());
}

// Schema breaks: nothing crashes, what is missing reads as empty, each break is reported.
struct BrokenCase
{
    const char* what;
    const char* preset;  // the <preset> element (inside <presets>)
    const char* problem; // a part of the expected problem message
};

// Each row puts one preset markup into a catalogue that is otherwise complete and has a single
// group "g".
class BrokenSchema : public ::testing::TestWithParam<BrokenCase>
{};

TEST_P(BrokenSchema, IsReportedAndReadAsEmpty)
{
    const BrokenCase& c = GetParam();
    const QByteArray xml = QStringLiteral("<profiles><video_groups><group name=\"g\" desc=\"G\"/></video_groups>"
                                          "<presets>%1</presets></profiles>")
                               .arg(QString::fromUtf8(c.preset))
                               .toUtf8();
    TProfileCatalogue cat;
    const Status loaded = cat.LoadFromData(xml);
    // The load must succeed although the preset is defective: structural faults are left to
    // Problems, and only malformed XML makes a load fail.
    ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    const QStringList problems = cat.Problems();
    // Searches the joined messages for a fragment, because one defect often brings others with it.
    // A preset with an empty "params", for instance, lacks its "audio" whatever else its row is
    // about.
    EXPECT_TRUE(problems.join('\n').contains(QString::fromUtf8(c.problem))) << c.what << "\n"
                                                                            << problems.join('\n').toStdString();
    TPresetFields f;
    f.Profilename = "p";
    f.sOutputType = "Video";
    cat.GetProfile(f); // must not crash
    (void)cat.GetFormatMenu();
}

// The fragments are parts of the real messages, so rewording a message in the catalogue means
// changing them here too. In the "parameter without value" row the codec has text of its own but
// no value element, which counts as missing; the empty value elements beside it do not.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, BrokenSchema,
    ::testing::Values(
        BrokenCase{"no params", R"(<preset name="p" desc="P" groups="audio" file_ext="mp3"/>)", "no \"params\""},
        BrokenCase{"no audio", R"(<preset name="p" desc="P" groups="audio" file_ext="mp3"><params/></preset>)",
                   "no \"audio\""},
        BrokenCase{
            "missing parameter element",
            R"(<preset name="p" desc="P" groups="audio" file_ext="mp3"><params><audio><codec><value>mp3</value></codec></audio></params></preset>)",
            "audio/bitrate"},
        BrokenCase{
            "parameter without value",
            R"(<preset name="p" desc="P" groups="audio" file_ext="mp3"><params><audio><codec>mp3</codec><bitrate><value/></bitrate><samplerate><value/></samplerate><channel><value/></channel></audio></params></preset>)",
            "\"audio/codec\" has no \"value\""},
        BrokenCase{
            "video without parameters",
            R"(<preset name="p" desc="P" groups="video" video_groups="g" file_ext="mp4"><params><video/><audio><codec><value/></codec><bitrate><value/></bitrate><samplerate><value/></samplerate><channel><value/></channel></audio></params></preset>)",
            "video/codec"},
        BrokenCase{"missing file_ext", R"(<preset name="p" desc="P" groups="audio"><params/></preset>)",
                   "\"file_ext\""},
        BrokenCase{"missing desc", R"(<preset name="p" groups="audio" file_ext="mp3"><params/></preset>)", "\"desc\""},
        BrokenCase{"missing video_groups",
                   R"(<preset name="p" desc="P" groups="video" file_ext="mp4"><params/></preset>)", "\"video_groups\""},
        BrokenCase{"missing name", R"(<preset desc="P" groups="audio" file_ext="mp3"><params/></preset>)",
                   "without a \"name\""},
        BrokenCase{"name not an identifier",
                   R"(<preset name="1 p" desc="P" groups="audio" file_ext="mp3"><params/></preset>)",
                   "not an identifier"},
        BrokenCase{
            "repeated name",
            R"(<preset name="p" desc="P" groups="audio" file_ext="mp3"><params/></preset><preset name="p" desc="Q" groups="audio" file_ext="ogg"><params/></preset>)",
            "repeats"}));

// An empty root element is well-formed and loads. The two problems correspond to the two absent
// sections, "video_groups" and "presets".
TEST(Catalogue, MissingRootSectionsGiveAnEmptyMenu)
{
    TProfileCatalogue cat;
    ASSERT_TRUE(cat.LoadFromData("<profiles/>"));
    EXPECT_TRUE(cat.GetFormatMenu().video.isEmpty());
    EXPECT_TRUE(cat.GetFormatMenu().audio.isEmpty());
    EXPECT_EQ(cat.Problems().size(), 2);
}

TEST(Catalogue, NamelessEntriesAreNotOffered)
{
    // A preset without a name could not be chosen, and a group without a name could hold no
    // preset (not even one without "video_groups"): neither appears in the menu.
    TProfileCatalogue cat;
    // Preset "v" has no "video_groups" and the first group has no name. If both missing attributes
    // were read as empty text and compared, they would match, and "v" would appear under a
    // nameless group. The root is called "r" here, so the name of the root element does not matter
    // for loading.
    ASSERT_TRUE(cat.LoadFromData(R"(<r><video_groups><group desc="No name"/><group name="g" desc="G"/></video_groups>
      <presets>
        <preset desc="A" groups="audio" file_ext="mp3"/>
        <preset name="v" desc="V" groups="video" file_ext="mp4"/>
        <preset desc="W" groups="video" video_groups="g" file_ext="mp4"/>
      </presets></r>)"));
    const TFormatMenu menu = cat.GetFormatMenu();
    ASSERT_EQ(menu.video.size(), 1);
    EXPECT_EQ(menu.video[0].name, "g");
    EXPECT_TRUE(menu.video[0].presets.isEmpty());
    EXPECT_TRUE(menu.audio.isEmpty());
    EXPECT_TRUE(cat.Problems().join('\n').contains("group without a \"name\" attribute (left out of the menu)"));
}

TEST(Catalogue, TwoPresetsOfOneNameGiveTheFirstWhole)
{
    // A video preset and a later audio-only preset under the same name: the fields all come from
    // the first, never video fields under an audio output.
    TProfileCatalogue cat;
    // The two presets differ in their audio codec as well, "mpeg4" with "mp3" against "pcm_s16le"
    // alone, so a mixture of both would show up in the checks below.
    ASSERT_TRUE(cat.LoadFromData(R"(<r><presets>
        <preset name="p" desc="V" groups="video" file_ext="avi"><params>
          <video><codec><value>mpeg4</value></codec><size><value>640x480</value></size></video>
          <audio><codec><value>mp3</value></codec></audio></params></preset>
        <preset name="p" desc="A" groups="video" file_ext="avi"><params>
          <audio><codec><value>pcm_s16le</value></codec></audio></params></preset>
      </presets></r>)"));
    TPresetFields f;
    f.Profilename = "p";
    cat.GetProfile(f);
    EXPECT_EQ(f.sOutputType, "Video");
    EXPECT_EQ(f.LVideoCodec, "mpeg4");
    EXPECT_EQ(f.LAudioCodec, "mp3");
}

// The output type follows from a "video" element anywhere below "params", not from "groups", which
// says "audio" here. The video parameters are read only from a "video" directly inside "params",
// so the nested codec "libx264" is not picked up and the misplaced element is reported.
TEST(Catalogue, VideoBelowParamsButNotDirectlyMakesAVideoPresetWithEmptyVideoFields)
{
    TProfileCatalogue cat;
    ASSERT_TRUE(cat.LoadFromData(R"(<r><video_groups/><presets>
        <preset name="p" desc="P" groups="audio" file_ext="mkv"><params><audio>
          <codec><value>aac</value></codec><bitrate><value>128</value></bitrate>
          <samplerate><value>44100</value></samplerate><channel><value>2</value></channel>
          <video><codec><value>libx264</value></codec></video>
        </audio></params></preset></presets></r>)"));
    TPresetFields f;
    f.Profilename = "p";
    cat.GetProfile(f);
    EXPECT_EQ(f.sOutputType, "Video");
    EXPECT_TRUE(f.LVideoCodec.isEmpty());
    EXPECT_EQ(f.LAudioCodec, "aac");
    EXPECT_TRUE(cat.Problems().join('\n').contains("not directly inside"));
}

// An identifier starts with a letter or an underscore and goes on with letters, digits or
// underscores. Only unaccented letters count, hence the refusal of the last name, and an empty
// name is refused too.
TEST(Catalogue, IdentifierRule)
{
    for (const char* ok : {"mp3_audio", "_x", "A1", "a"})
        EXPECT_TRUE(isPresetIdentifier(ok)) << ok;
    for (const char* bad : {"", "1a", "a-b", "a b", "\u00e9t\u00e9"})
        EXPECT_FALSE(isPresetIdentifier(QString::fromUtf8(bad))) << bad;
}

// ---------------------------------------------------------------------------------------------
// Attribute values of the catalogue are compared exactly as written: white space around
// "groups", "video_groups" or "name" is part of the value, while the text of a "value"
// element loses the white space around it.

// One group "hd" and one preset with the given attribute values.
QByteArray Catalogue(const char* groupName, const char* name, const char* groups, const char* videoGroups)
{
    // Passing all four texts to one arg call replaces the markers in a single pass, so a value
    // that itself contained a marker such as "%2" would not be expanded again. The preset has an
    // audio section only, even when "groups" says "video": its place in the menu depends on the
    // attributes alone.
    return QStringLiteral(R"(<profiles><video_groups><group name="%1" desc="HD"/></video_groups><presets>
      <preset name="%2" desc="Preset" groups="%3" video_groups="%4" file_ext="mp4"><params>
        <audio><codec><value>aac</value></codec><bitrate><value>128</value></bitrate>
          <samplerate><value>44100</value></samplerate><channel><value>2</value></channel></audio>
      </params></preset></presets></profiles>)")
        .arg(QString::fromUtf8(groupName), QString::fromUtf8(name), QString::fromUtf8(groups),
             QString::fromUtf8(videoGroups))
        .toUtf8();
}

struct Placement
{
    const char* what;
    const char* groupName;
    const char* groups;
    const char* videoGroups;
    bool underGroup; // shown in the group "hd"
    bool underAudio; // shown under "Audio"
};

// GoogleTest finds this overload through the namespace of Placement, so it must stay beside the
// type. Failure messages then show the description instead of a dump of the structure's bytes.
void PrintTo(const Placement& p, std::ostream* os)
{
    *os << p.what;
}

class ExactAttributes : public ::testing::TestWithParam<Placement>
{};

TEST_P(ExactAttributes, DecideWhereAPresetIsShown)
{
    const Placement& c = GetParam();
    TProfileCatalogue cat;
    ASSERT_TRUE(cat.LoadFromData(Catalogue(c.groupName, "p", c.groups, c.videoGroups)));
    const TFormatMenu menu = cat.GetFormatMenu();
    // The group is listed in every row, even when no preset matches it, so the index below is
    // valid. Its name is not compared, as some rows write it with spaces.
    ASSERT_EQ(menu.video.size(), 1);
    EXPECT_EQ(menu.video[0].presets.size(), c.underGroup ? 1 : 0);
    EXPECT_EQ(menu.audio.size(), c.underAudio ? 1 : 0);
}

// The line break is written as a character reference because an XML parser turns a literal one
// inside an attribute into a space. The last row shows that spaces do not rule out a match: " hd "
// equals " hd " because both sides are compared unchanged.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, ExactAttributes,
    ::testing::Values(Placement{"video as written", "hd", "video", "hd", true, false},
                      Placement{"audio as written", "hd", "audio", "hd", false, true},
                      Placement{"groups with a leading space", "hd", " video", "hd", false, false},
                      Placement{"groups with a trailing space", "hd", "audio ", "hd", false, false},
                      Placement{"groups with a line break", "hd", "video&#10;", "hd", false, false},
                      Placement{"video_groups with a space", "hd", "video", " hd", false, false},
                      Placement{"group name with a space", "hd ", "video", "hd", false, false},
                      Placement{"both with the same spaces", " hd ", "video", " hd ", true, false}));

// Plain tests may share the name of the parameterised suite, since GoogleTest lists the latter as
// "Catalogue/ExactAttributes". A filter of "ExactAttributes.*" therefore selects only the plain
// ones.
TEST(ExactAttributes, NameWithSpacesIsNotTheSelectionKey)
{
    TProfileCatalogue cat;
    ASSERT_TRUE(cat.LoadFromData(Catalogue("hd", " p", "audio", "")));
    TPresetFields f;
    f.Profilename = "p";
    f.sOutputType = "Video";
    cat.GetProfile(f);
    EXPECT_TRUE(f.LAudioCodec.isEmpty());
    EXPECT_TRUE(f.LFileExt.isEmpty());
    // The menu entry carries the name as written, so choosing it finds the preset.
    const TFormatMenu menu = cat.GetFormatMenu();
    ASSERT_EQ(menu.audio.size(), 1);
    EXPECT_EQ(menu.audio[0].name, " p");
    // The lookup key is taken from the menu entry without trimming; a caller that trimmed it would
    // be back at "p", which finds nothing.
    f.Profilename = menu.audio[0].name;
    cat.GetProfile(f);
    EXPECT_EQ(f.LAudioCodec, "aac");
    EXPECT_EQ(f.sOutputType, "Audio");
}

TEST(ExactAttributes, DescriptionIsShownAsWritten)
{
    TProfileCatalogue cat;
    ASSERT_TRUE(cat.LoadFromData(R"(<r><video_groups><group name="g" desc="  HD  "/></video_groups><presets>
        <preset name="a" desc=" MP3 (*.mp3) " groups="audio" file_ext="mp3"/></presets></r>)"));
    const TFormatMenu menu = cat.GetFormatMenu();
    ASSERT_EQ(menu.video.size(), 1);
    EXPECT_EQ(menu.video[0].desc, "  HD  ");
    ASSERT_EQ(menu.audio.size(), 1);
    EXPECT_EQ(menu.audio[0].desc, " MP3 (*.mp3) ");
}

// Refusal removes the preset completely: it is missing from the menu and a lookup by its name
// behaves as for an unknown one. Only the slash matters, as "m.p3" with a dot inside is accepted.
TEST(CatalogueExtension, WithASlashThePresetIsRefused)
{
    // The converted file is named after "file_ext": one with a "/" would lie in another folder.
    TProfileCatalogue cat;
    ASSERT_TRUE(cat.LoadFromData(R"(<r><video_groups><group name="g" desc="G"/></video_groups><presets>
        <preset name="up" desc="Up" groups="audio" file_ext="/../../x"><params><audio>
          <codec><value>mp3</value></codec></audio></params></preset>
        <preset name="sub" desc="Sub" groups="video" video_groups="g" file_ext="d/mp4"><params><audio>
          <codec><value>aac</value></codec></audio></params></preset>
        <preset name="ok" desc="Ok" groups="audio" file_ext="m.p3"><params><audio>
          <codec><value>mp3</value></codec></audio></params></preset></presets></r>)"));
    const TFormatMenu menu = cat.GetFormatMenu();
    ASSERT_EQ(menu.video.size(), 1);
    EXPECT_TRUE(menu.video[0].presets.isEmpty());
    ASSERT_EQ(menu.audio.size(), 1);
    EXPECT_EQ(menu.audio[0].name, "ok");
    for (const char* name : {"up", "sub"}) {
        TPresetFields f;
        f.Profilename = name;
        // A lookup that finds nothing leaves the extension alone, so the seed must survive; if the
        // preset were accepted, its own extension would replace it.
        f.LFileExt = ".keep";
        cat.GetProfile(f);
        EXPECT_EQ(f.LFileExt, ".keep") << name;
        EXPECT_TRUE(f.LAudioCodec.isEmpty()) << name;
    }
    // filter keeps the messages that contain the text, so this counts one refusal each for "up"
    // and "sub" and ignores the problems about their missing parameters.
    EXPECT_EQ(cat.Problems().filter("holds a \"/\" (refused)").size(), 2);
}

// Tests the XML reader directly, without a catalogue. Asking for "B" finds the attribute "b", so
// attribute names are matched without regard to letter case, while the text of the element is
// trimmed on both sides, line break included.
TEST(ExactAttributes, ReaderKeepsWhiteSpaceInAttributesButNotAroundTexts)
{
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromData("<r a=\" x \" b=\"\tx\">  x\n</r>"));
    EXPECT_EQ(doc.Root().AttributeValue("a"), " x ");
    EXPECT_EQ(doc.Root().AttributeByName("B").Value(), " x"); // a tab in a value reads as a space
    EXPECT_EQ(doc.Root().Value(), "x");
}

} // namespace
