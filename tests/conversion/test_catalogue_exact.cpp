// Attribute values of the catalogue are compared exactly as written: white space around
// "groups", "video_groups" or "name" is part of the value, while the text of a "value"
// element loses the white space around it.
#include "conversion/catalogue.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vantelo;

namespace {

// One group "hd" and one preset with the given attribute values.
QByteArray Catalogue(const char* groupName, const char* name, const char* groups, const char* videoGroups)
{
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
    ASSERT_EQ(menu.video.size(), 1);
    EXPECT_EQ(menu.video[0].presets.size(), c.underGroup ? 1 : 0);
    EXPECT_EQ(menu.audio.size(), c.underAudio ? 1 : 0);
}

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

TEST(ExactAttributes, ReaderKeepsWhiteSpaceInAttributesButNotAroundTexts)
{
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromData("<r a=\" x \" b=\"\tx\">  x\n</r>"));
    EXPECT_EQ(doc.Root().AttributeValue("a"), " x ");
    EXPECT_EQ(doc.Root().AttributeByName("B").Value(), " x"); // a tab in a value reads as a space
    EXPECT_EQ(doc.Root().Value(), "x");
}

} // namespace
