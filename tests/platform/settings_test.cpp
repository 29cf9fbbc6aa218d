// The preferences in the settings file: files of earlier versions read, values round-trip, the
// keys of others stay, and a file that is not a settings file is never overwritten.
#include "platform/plist.h"
#include "platform/settings.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;
using namespace vantelo;

namespace {

// The start of a property list up to the opening plist tag. A test adds the dict and must close
// the plist element itself, or the file would not be well-formed.
const QByteArray kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// Each test gets a folder of its own, and the settings file does not exist until the test creates
// it. A failed assertion in SetUp keeps the test body from running.
class SettingsFile : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path() const { return m_dir.path() + "/Settings.plist"; }
    QTemporaryDir m_dir;
};

// Keys that are absent take their defaults and are no error: checking for updates is on, and no
// source of cookies is set.
TEST_F(SettingsFile, EarlierVersionsFileReadsWithDefaults)
{
    writeAll(Path(), kHead + "<dict>\n\t<key>OutputDir</key>\n\t<string>/home/u/Videos</string>\n</dict>\n</plist>\n");
    const Result<AppSettings> s = readSettings(Path());
    ASSERT_TRUE(s) << s.error().toStdString();
    EXPECT_EQ(s->outputDir, "/home/u/Videos");
    EXPECT_TRUE(s->checkForUpdates);
    EXPECT_TRUE(s->cookiesFromBrowser.isEmpty());
    EXPECT_TRUE(s->cookiesFile.isEmpty());
}

// A missing file reads as defaults and counts as success, unlike a file that is there but cannot
// be understood.
TEST_F(SettingsFile, MissingFileGivesDefaultsAndIsCreatedOnWrite)
{
    const Result<AppSettings> s = readSettings(Path());
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, AppSettings{});
    AppSettings chosen;
    chosen.cookiesFromBrowser = "vivaldi";
    ASSERT_TRUE(writeSettings(Path(), chosen));
    // valueOr({}) turns a failed read into defaults. The chosen browser differs from the default,
    // so such a failure cannot pass as a match here.
    EXPECT_EQ(readSettings(Path()).valueOr({}), chosen);
}

// The parameter comes from WithParamInterface, because SettingsFile already derives from Test and
// TestWithParam would bring in that base a second time.
class SettingsRoundTrip : public SettingsFile, public ::testing::WithParamInterface<AppSettings>
{};

TEST_P(SettingsRoundTrip, ValuesComeBackAsWritten)
{
    // The file is created first, so that these writes go into an existing property list. Writing
    // without a file is covered by the test above.
    ASSERT_TRUE(CreatePlist(Path()));
    const Status written = writeSettings(Path(), GetParam());
    ASSERT_TRUE(written) << written.error().toStdString();
    const Result<AppSettings> read = readSettings(Path());
    ASSERT_TRUE(read) << read.error().toStdString();
    EXPECT_EQ(*read, GetParam());
    // The older reader sees the same output folder.
    QString outputDir;
    ReadPlist(Path(), "OutputDir", outputDir);
    EXPECT_EQ(outputDir, GetParam().outputDir);
}

// The values are picked for what storage could spoil: "&" and "<" need escaping in XML, "ü" and
// "é" need the right encoding, and an empty folder and a space in a path must survive as they are.
INSTANTIATE_TEST_SUITE_P(Values, SettingsRoundTrip,
                         ::testing::Values(AppSettings{"/home/u/Documents/Vantelo", true, "", ""},
                                           AppSettings{"/tmp/a & <b>", false, "firefox", "/home/u/cookies.txt"},
                                           AppSettings{"/home/ü/Vidéos", true, "chrome", ""},
                                           AppSettings{"", false, "edge", "/x/y z.txt"}));

TEST_F(SettingsFile, OtherKeysStayAsTheyWere)
{
    writeAll(Path(), kHead + "<dict>\n\t<key>LastUpdateCheck</key>\n\t<date>2026-01-02T03:04:05Z</date>\n"
                             "\t<key>OutputDir</key>\n\t<string>/old</string>\n"
                             "\t<key>SimultaneousDownloads</key>\n\t<integer>3</integer>\n</dict>\n</plist>\n");
    // changeSettings hands the callback the settings as stored and writes back the result, so only
    // what the callback touches should differ in the file.
    ASSERT_TRUE(changeSettings(Path(), [](AppSettings& s) {
        s.outputDir = "/new";
        s.checkForUpdates = false;
        s.cookiesFromBrowser = "brave";
    }));
    // The raw bytes are compared, not the values read back, so that another type or form for a key
    // that was not changed would show as well. CheckForUpdates was not in the file before and is
    // added as a boolean element.
    const QByteArray bytes = readAll(Path());
    EXPECT_TRUE(bytes.contains("<key>LastUpdateCheck</key>\n\t<date>2026-01-02T03:04:05Z</date>")) << bytes.data();
    EXPECT_TRUE(bytes.contains("<key>SimultaneousDownloads</key>\n\t<integer>3</integer>")) << bytes.data();
    EXPECT_TRUE(bytes.contains("<key>CheckForUpdates</key>\n\t<false/>")) << bytes.data();
    EXPECT_EQ(readSettings(Path()).valueOr({}).outputDir, "/new");
}

// Values as a person or another program may have written them.
TEST_F(SettingsFile, HandWrittenValuesRead)
{
    writeAll(Path(), kHead + "<dict>\n\t<key>CheckForUpdates</key>\n\t<string>false</string>\n"
                             "\t<key>CookiesFromBrowser</key>\n\t<string> Firefox </string>\n</dict>\n</plist>\n");
    // The text "false" is accepted for a boolean, and a browser's name is trimmed and put into
    // lower case, so " Firefox " reads as "firefox".
    AppSettings s = readSettings(Path()).valueOr({});
    EXPECT_FALSE(s.checkForUpdates);
    EXPECT_EQ(s.cookiesFromBrowser, "firefox");
    // A browser the tool does not know would make every lookup fail: it reads as none.
    writeAll(Path(),
             kHead + "<dict>\n\t<key>CookiesFromBrowser</key>\n\t<string>netscape</string>\n</dict>\n</plist>\n");
    s = readSettings(Path()).valueOr({});
    EXPECT_TRUE(s.cookiesFromBrowser.isEmpty());
}

TEST_F(SettingsFile, FileThatIsNoSettingsFileIsLeftAlone)
{
    const QByteArray notPlist = "OutputDir=/home/u\n";
    writeAll(Path(), notPlist);
    // The read has to fail here. If it gave defaults, as it does for a missing file, a caller
    // could go on to save them over the contents.
    EXPECT_FALSE(readSettings(Path()));
    const Status written = writeSettings(Path(), AppSettings{"/x", true, "", ""});
    EXPECT_FALSE(written);
    // The message has to name the file, so that the user knows which one to look at.
    EXPECT_TRUE(written.error().contains(Path())) << written.error().toStdString();
    EXPECT_EQ(readAll(Path()), notPlist);
}

} // namespace

// The newer keys go through the same store: read with their defaults, written when they change,
// and a file of an earlier version gains none of them while they stay at their defaults.
TEST_F(SettingsFile, NewerKeysAreReadAndWrittenOnlyWhenTheyChange)
{
    writeAll(Path(), kHead + "<dict>\n\t<key>OutputDir</key>\n\t<string>/old</string>\n</dict>\n</plist>\n");
    // One key is changed so that the file really is written again. Without a change, the missing
    // keys below would prove little.
    ASSERT_TRUE(changeSettings(Path(), [](AppSettings& s) { s.cookiesFile = "/c.txt"; }));
    const QByteArray untouched = readAll(Path());
    // The search covers the whole text of the file and not only its keys, so none of these words
    // may occur in the values used above either.
    for (const char* key : {"SimultaneousDownloads",
                            "Quality",
                            "DownloaderReleaseURL",
                            "DownloaderSigningKey",
                            "DenoReleaseURL",
                            "LastUpdateCheck",
                            "SubtitleLanguages",
                            "AutoSubtitles",
                            "EmbedSubtitles",
                            "EmbedMetadata",
                            "AudioLanguage",
                            "SponsorBlock",
                            "SponsorBlockCategories",
                            "SponsorBlockAPI",
                            "FileNameTemplate",
                            "LimitRate",
                            "Proxy",
                            "KeepHistory",
                            "SkipDownloadedBefore",
                            "LookupWorker",
                            "WatchClipboard",
                            "ShowTrayIcon",
                            "CloseToTray"})
        EXPECT_FALSE(untouched.contains(key)) << key;

    // The time is given in UTC and in whole seconds. The file's date form has no fraction, so a
    // time with milliseconds would not come back equal.
    const QDateTime when = QDateTime::fromString("2026-12-17T10:00:00Z", Qt::ISODate);
    ASSERT_TRUE(changeSettings(Path(), [&](AppSettings& s) {
        s.simultaneousDownloads = 3;
        s.quality = "720p";
        s.downloaderReleaseUrl = "http://127.0.0.1:1/r/";
        s.downloaderSigningKey = "/k.asc";
        s.denoReleaseUrl = "http://127.0.0.1:1/d/";
        s.lastUpdateCheck = when;
    }));
    const AppSettings read = readSettings(Path()).valueOr({});
    EXPECT_EQ(read.simultaneousDownloads, 3);
    EXPECT_EQ(read.quality, "720p");
    EXPECT_EQ(read.downloaderReleaseUrl, "http://127.0.0.1:1/r/");
    EXPECT_EQ(read.downloaderSigningKey, "/k.asc");
    EXPECT_EQ(read.denoReleaseUrl, "http://127.0.0.1:1/d/");
    EXPECT_EQ(read.lastUpdateCheck, when);
    // The folder from the first file and the cookies file from the first change must outlive the
    // second change, which touched neither.
    EXPECT_EQ(read.outputDir, "/old");
    EXPECT_EQ(read.cookiesFile, "/c.txt");
    // Qt treats a null and an empty string as equal, so this accepts either form.
    EXPECT_EQ(read.subtitleLanguages, QString()) << "what a download brings stays off";
    EXPECT_TRUE(read.embedSubtitles);
    EXPECT_FALSE(read.embedMetadata);
    EXPECT_TRUE(read.lookupWorker);
}

// What a download brings: every key comes back as written, a boolean flips both ways, and a
// SponsorBlock mode the program does not know reads as off.
TEST_F(SettingsFile, WhatADownloadBringsRoundTrips)
{
    // embedSubtitles and lookupWorker are on by default and are set to false here, while
    // embedMetadata is off by default and is set to true. A key that was not stored would fall
    // back to its default and break the comparison.
    AppSettings chosen;
    chosen.subtitleLanguages = "en,de";
    chosen.autoSubtitles = true;
    chosen.embedSubtitles = false;
    chosen.embedMetadata = true;
    chosen.audioLanguage = "de";
    chosen.sponsorBlock = "mark";
    chosen.sponsorBlockCategories = "sponsor,intro";
    chosen.sponsorBlockApi = "http://127.0.0.1:9/";
    chosen.fileNameTemplate = "%(title)s [%(id)s].%(ext)s";
    chosen.limitRate = "2M";
    chosen.proxy = "socks5://127.0.0.1:1080";
    chosen.lookupWorker = false;
    chosen.watchClipboard = true;
    chosen.showTrayIcon = true;
    chosen.closeToTray = true;
    ASSERT_TRUE(writeSettings(Path(), chosen));
    EXPECT_EQ(readSettings(Path()).valueOr({}), chosen);
    // Going back to defaults must also undo what is in the file. A writer that merely skipped
    // values equal to their defaults would leave "en,de" and the others behind, and the next read
    // would bring them back.
    ASSERT_TRUE(writeSettings(Path(), AppSettings{}));
    EXPECT_EQ(readSettings(Path()).valueOr({}), AppSettings{});

    writeAll(Path(), kHead + "<dict>\n\t<key>SponsorBlock</key>\n\t<string>skip</string>\n"
                             "\t<key>EmbedSubtitles</key>\n\t<string>no</string>\n</dict>\n</plist>\n");
    // "skip" is not a known mode and reads as empty. "no" is another text accepted for false, and
    // since embedSubtitles is on by default, the result must come from the file.
    const AppSettings read = readSettings(Path()).valueOr({});
    EXPECT_TRUE(read.sponsorBlock.isEmpty());
    EXPECT_FALSE(read.embedSubtitles);
}

// The history's keys: kept by default, nothing held back; both flip and come back as written.
TEST_F(SettingsFile, TheHistoryKeysRoundTrip)
{
    EXPECT_TRUE(AppSettings{}.keepHistory);
    EXPECT_FALSE(AppSettings{}.skipDownloadedBefore);
    ASSERT_TRUE(changeSettings(Path(), [](AppSettings& s) {
        s.keepHistory = false;
        s.skipDownloadedBefore = true;
    }));
    // The value differs from its default of true, so it has to appear in the file, and as a
    // boolean element rather than as text.
    EXPECT_TRUE(readAll(Path()).contains("<key>KeepHistory</key>\n\t<false/>"));
    AppSettings read = readSettings(Path()).valueOr({});
    EXPECT_FALSE(read.keepHistory);
    EXPECT_TRUE(read.skipDownloadedBefore);
    // This sets a stored false back to the default of true, which takes effect only if the old
    // entry is replaced or removed. The other key is not touched and has to keep the true from the
    // first change.
    ASSERT_TRUE(changeSettings(Path(), [](AppSettings& s) { s.keepHistory = true; }));
    read = readSettings(Path()).valueOr({});
    EXPECT_TRUE(read.keepHistory);
    EXPECT_TRUE(read.skipDownloadedBefore);
}
