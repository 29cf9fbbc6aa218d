// What a download brings besides the file, with the packed tool against loopback pages: the
// subtitles (in the file or beside it), the title and cover, the audio track of one language
// from a two-language stream, the name template and the speed limit.

#include "downloads/downloadqueue.h"
#include "support/local_server.h"
#include "support/media_site.h"
#include "support/served_site.h"
#include "tool/commands.h"
#include "tool/tooloptions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vantelo;
using vantelo::test::folderNames;
using vantelo::test::joinedNames;
using vantelo::test::ProcessResult;
using vantelo::test::RunProgram;

namespace {

// The streams and tags of a media file as ffprobe sees them.
QJsonObject probe(const QString& path)
{
    const ProcessResult r =
        RunProgram(QStringLiteral("ffprobe"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                    QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json"), path},
                   {}, 60000);
    return QJsonDocument::fromJson(r.out).object();
}

QJsonArray streamsOf(const QJsonObject& probed, const QString& type)
{
    QJsonArray found;
    for (const QJsonValue& s : probed.value("streams").toArray())
        if (s.toObject().value("codec_type").toString() == type)
            found.append(s);
    return found;
}

bool hasAttachedPicture(const QJsonObject& probed)
{
    for (const QJsonValue& s : streamsOf(probed, QStringLiteral("video")))
        if (s.toObject().value("disposition").toObject().value("attached_pic").toInt() == 1)
            return true;
    return false;
}

constexpr int kLimitBytes = 100 * 1024; // the speed limit's bytes a second

class DownloadExtras : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(s_site.start([](const QString& root) {
            return test::MakeSubtitledPage(root, QStringLiteral("subs.html"), QStringLiteral("clip.mp4")) &&
                   test::MakeSubtitledPage(root, QStringLiteral("webm.html"), QStringLiteral("clip.webm")) &&
                   test::MakeTwoLanguageStream(root + QStringLiteral("/hls")) &&
                   test::MakeTestVideo(root + QStringLiteral("/big.mp4"), 3.0);
        })) << s_site.error().toStdString();
        ASSERT_TRUE(
            !s_site.page(QStringLiteral("big.html"), QStringLiteral("/big.mp4"), QStringLiteral("Big Clip")).isEmpty());
    }
    static void TearDownTestSuite() { s_site.stop(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_site.ok());
        ASSERT_TRUE(folders.ok());
        ASSERT_TRUE(QDir().mkpath(folders.path() + QStringLiteral("/home")));
    }

    // One tool run as the queue makes it: no shell, the tool folder as working directory and a
    // home of its own, so that no user configuration or cache takes part.
    ProcessResult tool(const QStringList& args) const
    {
        const QString home = folders.path() + QStringLiteral("/home");
        return RunProgram(folders.tool() + QStringLiteral("/youtube-dl"), args, folders.tool(), 240000,
                          {{"HOME", home},
                           {"XDG_CONFIG_HOME", home + "/.config"},
                           {"XDG_CACHE_HOME", home + "/.cache"},
                           {"http_proxy", ""},
                           {"https_proxy", ""},
                           {"HTTP_PROXY", ""},
                           {"HTTPS_PROXY", ""},
                           {"all_proxy", ""},
                           {"ALL_PROXY", ""},
                           {"no_proxy", "127.0.0.1,localhost"}});
    }
    QString out(const QString& name) const { return folders.out() + u'/' + name; }

    static test::ServedSite s_site;
    test::ToolFolders folders;
};

test::ServedSite DownloadExtras::s_site;

// Subtitles of one language, into the file or beside it.
struct SubtitleCase
{
    const char* name;
    bool embed;
    QStringList expectedFiles; // what the output folder holds afterwards
    int subtitleStreams;       // in the saved file
};

std::ostream& operator<<(std::ostream& os, const SubtitleCase& c)
{
    return os << c.name;
}

class SubtitlesAgainstLocalServer : public DownloadExtras, public ::testing::WithParamInterface<SubtitleCase>
{};

TEST_P(SubtitlesAgainstLocalServer, OnlyTheAskedLanguageArrives)
{
    const SubtitleCase& c = GetParam();
    ToolOptions options;
    options.subtitleLanguages = {QStringLiteral("de")};
    options.embedSubtitles = c.embed;
    const ProcessResult r = tool(downloadArguments(s_site.url("/subs.html"), out("Clip-subs.mp4"), options));
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(folderNames(folders.out()), joinedNames(c.expectedFiles)) << r.text().toStdString();

    const QJsonArray subtitles = streamsOf(probe(out("Clip-subs.mp4")), QStringLiteral("subtitle"));
    ASSERT_EQ(subtitles.size(), c.subtitleStreams) << r.text().toStdString();
    for (const QJsonValue& s : subtitles) {
        const QString language = s.toObject().value("tags").toObject().value("language").toString();
        EXPECT_TRUE(language == u"deu" || language == u"ger") << language.toStdString();
    }
    if (!c.embed) {
        QFile beside(out("Clip-subs.de.vtt"));
        ASSERT_TRUE(beside.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(beside.readAll()).contains(test::kGermanCue));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Subtitles, SubtitlesAgainstLocalServer,
    ::testing::Values(SubtitleCase{"Embedded", true, {QStringLiteral("Clip-subs.mp4")}, 1},
                      SubtitleCase{
                          "Beside", false, {QStringLiteral("Clip-subs.de.vtt"), QStringLiteral("Clip-subs.mp4")}, 0}),
    [](const ::testing::TestParamInfo<SubtitleCase>& info) { return std::string(info.param.name); });

// The title and the cover: MP4 carries both; WebM carries the title, and the tool cannot put a
// cover into it, so the picture it fetched for that stays beside the file (the queue removes it).
struct MetadataCase
{
    const char* name;
    const char* page;
    const char* file;
    bool cover;
    QStringList left; // the output folder's files afterwards
};

std::ostream& operator<<(std::ostream& os, const MetadataCase& c)
{
    return os << c.name;
}

class MetadataAgainstLocalServer : public DownloadExtras, public ::testing::WithParamInterface<MetadataCase>
{};

TEST_P(MetadataAgainstLocalServer, TitleAndCoverInTheFile)
{
    const MetadataCase& c = GetParam();
    ToolOptions options;
    options.embedMetadata = true;
    const ProcessResult r = tool(downloadArguments(s_site.url(c.page), out(c.file), options));
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut);
    ASSERT_TRUE(QFileInfo(out(c.file)).isFile()) << r.text().toStdString();
    const QJsonObject probed = probe(out(c.file));
    EXPECT_TRUE(probed.value("format").toObject().value("tags").toObject().value("title").toString().startsWith(
        QStringLiteral("Subtitled Clip")))
        << QJsonDocument(probed).toJson().toStdString();
    EXPECT_EQ(hasAttachedPicture(probed), c.cover) << r.text().toStdString();
    EXPECT_EQ(folderNames(folders.out()), joinedNames(c.left)) << r.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Metadata, MetadataAgainstLocalServer,
    ::testing::Values(MetadataCase{"Mp4", "/subs.html", "Clip-subs.mp4", true, {"Clip-subs.mp4"}},
                      MetadataCase{"WebM", "/webm.html", "Clip-webm.webm", false, {"Clip-webm.jpg", "Clip-webm.webm"}}),
    [](const ::testing::TestParamInfo<MetadataCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadExtras, AudioLanguageTakesTheGermanRendition)
{
    ToolOptions options;
    options.audioLanguage = QStringLiteral("de");
    const ProcessResult r = tool(downloadArguments(s_site.url("/hls/master.m3u8"), out("Stream.mp4"), options));
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut);
    const QJsonArray audio = streamsOf(probe(out("Stream.mp4")), QStringLiteral("audio"));
    ASSERT_EQ(audio.size(), 1) << r.text().toStdString();
    EXPECT_EQ(audio[0].toObject().value("sample_rate").toString().toInt(), test::kGermanSampleRate);
    EXPECT_EQ(streamsOf(probe(out("Stream.mp4")), QStringLiteral("video")).size(), 1);
    EXPECT_EQ(folderNames(folders.out()), joinedNames(QStringList{"Stream.mp4"})) << r.text().toStdString();
}

TEST_F(DownloadExtras, NameTemplateNamesTheSavedFile)
{
    ToolOptions options;
    options.fileNameTemplate = QStringLiteral("%(id)s by template.%(ext)s");
    const ProcessResult r = tool(toolNamedDownloadArguments(s_site.url("/big.html"), folders.out(), options));
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(folderNames(folders.out()), joinedNames(QStringList{"big by template.mp4"})) << r.text().toStdString();
    // The path the tool prints is the one the queue takes for the row.
    QString printed;
    for (const QString& line : QString::fromUtf8(r.out).split(u'\n'))
        if (const QString path = savedPathIn(folders.out(), line.trimmed()); !path.isEmpty())
            printed = path;
    EXPECT_EQ(QFileInfo(printed).fileName(), QStringLiteral("big by template.mp4"));
}

// A row without a looked-up name takes the name the tool saved under by the template; its title
// is not read out of that name, which the template shapes, not the "title-id" rule.
TEST_F(DownloadExtras, NameTemplateNamesTheRow)
{
    DownloadQueue queue;
    queue.setToolFolder(folders.tool());
    queue.setOutputFolder(folders.out());
    ToolOptions options;
    options.fileNameTemplate = QStringLiteral("%(id)s-%(title)s.%(ext)s");
    queue.setToolOptions(options);
    const quint64 id = queue.add({s_site.url("/big.html"), QString(), QStringLiteral("Big Clip")});
    queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.isWorking(); }, 180000));
    const QueueEntry* e = queue.find(id);
    EXPECT_EQ(e->state, EntryState::Done) << e->reason.toStdString();
    EXPECT_EQ(e->fileName.toStdString(), "big-Big Clip.mp4");
    EXPECT_EQ(e->targetPath, folders.out() + QStringLiteral("/big-Big Clip.mp4"));
    EXPECT_EQ(folderNames(folders.out()), joinedNames({"big-Big Clip.mp4"}));
    EXPECT_EQ(e->title.toStdString(), "Big Clip");
}

TEST_F(DownloadExtras, SpeedLimitHoldsTheDownloadBack)
{
    ToolOptions options;
    options.limitRate = QStringLiteral("100K");
    const QStringList args = downloadArguments(s_site.url("/big.html"), out("Big.mp4"), options);
    ASSERT_TRUE(args.indexOf(QStringLiteral("--limit-rate")) >= 0 &&
                args.indexOf(QStringLiteral("--limit-rate")) < args.indexOf(QStringLiteral("--")));
    const qint64 size = QFileInfo(s_site.root() + QStringLiteral("/big.mp4")).size();
    ASSERT_GT(size, 2 * kLimitBytes);
    QElapsedTimer clock;
    clock.start();
    const ProcessResult r = tool(args);
    const qint64 elapsed = clock.elapsed();
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(QFileInfo(out("Big.mp4")).size(), size) << r.text().toStdString();
    // At most the limit a second, once the first second's bytes are through: a lower bound only.
    EXPECT_GE(elapsed, (size - kLimitBytes) * 1000 / kLimitBytes);
}

} // namespace

namespace {

// A proxy carries the lookup and the download: the loopback server answers a request for any
// address in proxy form from its own folder, so a page under a name that resolves nowhere arrives
// only through it.
TEST_F(DownloadExtras, ProxyCarriesTheLookupAndTheDownload)
{
    ToolOptions options;
    options.proxy = QStringLiteral("http://127.0.0.1:%1").arg(s_site.server().port());
    ASSERT_TRUE(proxyProblem(options.proxy).isEmpty());
    const QString address = QStringLiteral("http://video.invalid/big.html");
    const ProcessResult lookup = tool(intakeQueryArguments(address, QStringLiteral("picture"), options));
    ASSERT_FALSE(lookup.timedOut);
    EXPECT_EQ(lookup.exitCode, 0) << lookup.text().toStdString();
    EXPECT_TRUE(QString::fromUtf8(lookup.out).startsWith(QStringLiteral("Big Clip-big.mp4")))
        << lookup.text().toStdString();
    const ProcessResult download = tool(downloadArguments(address, out("Big.mp4"), options));
    ASSERT_FALSE(download.timedOut);
    EXPECT_EQ(QFileInfo(out("Big.mp4")).size(), QFileInfo(s_site.root() + QStringLiteral("/big.mp4")).size())
        << download.text().toStdString();
    EXPECT_EQ(s_site.server().requests().filter(QStringLiteral("GET http://video.invalid/big.html")).size(), 2)
        << s_site.server().requests().join(u'\n').toStdString();
}

// Which files beside a target are its subtitles or its cover: the queue removes them with the
// row's partial files, so nothing of another file's may match.
TEST(BesideFiles, SubtitlesAndCoverOfTheTargetOnly)
{
    const struct
    {
        const char* name;
        bool subtitle;
        bool cover;
    } cases[] = {
        {"Clip.de.vtt", true, false},      {"Clip.pt-BR.srt", true, false}, {"Clip.de.vtt.part", true, false},
        {"Clip.jpg", false, true},         {"Clip.webp.part", false, true}, {"Clip.mp4", false, false},
        {"Clip.mp4.part", false, false},   {"Clip 2.de.vtt", false, false}, {"Clip-other.de.vtt", false, false},
        {"Clip.de.vtt.txt", false, false}, {"Clip.f140.m4a", false, false}, {"Clip.live_chat.json", false, false},
        {"Other.jpg", false, false},       {"Clip.jpg.jpg", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSubtitleFileOf(c.name, QStringLiteral("Clip.mp4")), c.subtitle) << c.name;
        EXPECT_EQ(isCoverFileOf(c.name, QStringLiteral("Clip.mp4")), c.cover) << c.name;
    }
}

// The language line a download with an audio language writes, as the queue reads it.
// The name a download takes when a file of the user's stands where the tool writes a side file.
TEST(SideFileNames, ADownloadStepsAsideFromTheUsersFiles)
{
    ToolOptions cover;
    cover.embedMetadata = true;
    ToolOptions german;
    german.subtitleLanguages = {QStringLiteral("de")};
    ToolOptions every;
    every.subtitleLanguages = {QStringLiteral("all")};
    const QString longStem(195, u'x');
    const struct
    {
        const char* name;
        ToolOptions options;
        QStringList names;
        QString fileName;
        QString expected;
    } cases[] = {
        {"nothing written beside", ToolOptions{}, {"Clip.jpg", "Clip.de.vtt"}, "Clip.mp4", "Clip.mp4"},
        {"nothing in the way", cover, {"Other.jpg", "Clip.mp4.jpg"}, "Clip.mp4", "Clip.mp4"},
        {"a picture", cover, {"Clip.webp"}, "Clip.mp4", "Clip (2).mp4"},
        {"the next name taken too", cover, {"Clip.jpg", "Clip (2).png", "Clip (3).mp4"}, "Clip.mp4", "Clip (4).mp4"},
        {"asked language", german, {"Clip.de.vtt"}, "Clip.mp4", "Clip (2).mp4"},
        {"regional track", german, {"Clip.de-DE.srt"}, "Clip.mp4", "Clip (2).mp4"},
        {"other language", german, {"Clip.en.vtt", "Clip.jpg"}, "Clip.mp4", "Clip.mp4"},
        {"every language", every, {"Clip.en.vtt"}, "Clip.mp4", "Clip (2).mp4"},
        {"longest name", cover, {longStem + ".jpg"}, longStem + ".mp4", QString(192, u'x') + " (2).mp4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nameClearOfSideFiles(c.names, c.fileName, c.options), c.expected) << c.name;
}

TEST(AudioLanguageLine, TheLastLineCountsAndNaIsNone)
{
    const struct
    {
        const char* name;
        QString text;
        std::optional<QString> language;
        bool german; // isLanguageOf(language, "de")
    } cases[] = {
        {"none", QStringLiteral("[info] x: Downloading 1 format(s): 0\n"), std::nullopt, false},
        {"german", QStringLiteral("[info] Audio language: de\n[download] 1.0% of 2MiB"), QStringLiteral("de"), true},
        {"regional", QStringLiteral("[info] Audio language: de-AT\r\n"), QStringLiteral("de-AT"), true},
        {"merged", QStringLiteral("[info] Audio language: en+de\n"), QStringLiteral("en+de"), true},
        {"not there", QStringLiteral("[info] Audio language: NA\n"), QString(), false},
        {"last counts", QStringLiteral("[info] Audio language: de\n[info] Audio language: en\n"), QStringLiteral("en"),
         false},
    };
    for (const auto& c : cases) {
        const std::optional<QString> language = audioLanguageIn(c.text);
        ASSERT_EQ(language.has_value(), c.language.has_value()) << c.name;
        if (language) {
            EXPECT_EQ(*language, *c.language) << c.name;
            EXPECT_EQ(isLanguageOf(*language, QStringLiteral("de")), c.german) << c.name;
        }
    }
    EXPECT_TRUE(isLanguageOf(QStringLiteral("en"), QString())) << "any language when none is asked for";
}

} // namespace
