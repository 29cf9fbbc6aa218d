// The tool's command lines, and the packed downloader tool running them against a local HTTP
// server: the file-name choice, the thumbnail files, and the progress the display reads.

#include "downloads/downloadprogress.h"
#include "downloads/progress.h"
#include "links/intake.h"
#include "support/local_server.h"
#include "tool/commands.h"
#include "tool/quality.h"
#include "tool/tooloptions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace vantelo;
using vantelo::test::LocalHttpServer;
using vantelo::test::ProcessResult;
using vantelo::test::RunProgram;

namespace {

const QString kTool = QStringLiteral(VANTELO_BINARY_DIR "/tool/youtube-dl");
constexpr int kSlowRate = 600000; // bytes per second: the speed shows in KiB/s

QByteArray page(const QString& title, const QString& image, const QString& video)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><title>%1</title>\n"
                          "<meta property=\"og:title\" content=\"%1\">\n"
                          "<meta property=\"og:image\" content=\"%2\">\n"
                          "<meta property=\"og:video\" content=\"%3\">\n"
                          "</head><body><p>%1</p></body></html>\n")
        .arg(title, image, video)
        .toUtf8();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList folderEntries(const QString& path)
{
    QStringList e = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    e.sort();
    return e;
}

class ToolAgainstLocalServer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        root_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(root_->isValid());
        const QDir r(root_->path());
        ASSERT_TRUE(test::MakeTestVideo(r.filePath("clip.mp4"), 2.0));
        ASSERT_TRUE(test::MakeTestVideo(r.filePath("big.mp4"), 6.0, QStringLiteral("640x480")));
        ASSERT_GT(QFileInfo(r.filePath("big.mp4")).size(), 1024 * 1024) << "the slow video must be over 1 MiB";
        ASSERT_TRUE(test::MakeTestPicture(r.filePath("thumb.jpg"), QStringLiteral("jpg")));
        server_ = std::make_unique<LocalHttpServer>(root_->path());
        ASSERT_TRUE(server_->ok()) << server_->error().toStdString();
        ASSERT_TRUE(writeFile(r.filePath("index.html"),
                              page("My Clip", server_->url("/thumb.jpg"), server_->url("/clip.mp4"))));
        ASSERT_TRUE(writeFile(r.filePath("percent.html"),
                              page("50% off %(id)s", server_->url("/thumb.jpg"), server_->url("/clip.mp4"))));
        ASSERT_TRUE(
            writeFile(r.filePath("slow.html"), page("Slow Clip", server_->url("/thumb.jpg"),
                                                    server_->url(QStringLiteral("/slow/%1/big.mp4").arg(kSlowRate)))));
    }
    static void TearDownTestSuite()
    {
        server_.reset();
        root_.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(kTool).isExecutable()) << "build the vantelo_tool target first";
        ASSERT_TRUE(server_ && server_->ok());
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir(work.path()).mkpath("lib"));
        ASSERT_TRUE(QDir(work.path()).mkpath("home"));
        ASSERT_TRUE(QDir(work.path()).mkpath("out"));
    }

    QString toolFolder() const { return QDir(work.path()).filePath("lib"); }
    QString outputFolder() const { return QDir(work.path()).filePath("out"); }

    // One tool run as the runner makes it: no shell, the tool folder as working directory,
    // and a home of its own so no user configuration or cache takes part.
    ProcessResult tool(const QStringList& args)
    {
        return RunProgram(kTool, args, toolFolder(), 240000,
                          {{"HOME", QDir(work.path()).filePath("home")},
                           {"XDG_CONFIG_HOME", QDir(work.path()).filePath("home/.config")},
                           {"XDG_CACHE_HOME", QDir(work.path()).filePath("home/.cache")},
                           {"http_proxy", ""},
                           {"https_proxy", ""},
                           {"HTTP_PROXY", ""},
                           {"HTTPS_PROXY", ""},
                           {"all_proxy", ""},
                           {"ALL_PROXY", ""},
                           {"no_proxy", "127.0.0.1,localhost"}});
    }

    static bool requested(const QString& path)
    {
        for (const QString& line : server_->requests())
            if (line.section(u' ', 1, 1) == path)
                return true;
        return false;
    }

    static std::unique_ptr<QTemporaryDir> root_;
    static std::unique_ptr<LocalHttpServer> server_;
    QTemporaryDir work;
};

std::unique_ptr<QTemporaryDir> ToolAgainstLocalServer::root_;
std::unique_ptr<LocalHttpServer> ToolAgainstLocalServer::server_;

TEST_F(ToolAgainstLocalServer, NameQueryGivesTitleAfterWarningRetries)
{
    const QString url = server_->url("/index.html");
    QStringList outputs;
    QString fileName = QStringLiteral("previous-x.mp4"), title = QStringLiteral("previous");

    // The intake's loop: one name query, then up to two more while the choice is a warning.
    for (int run = 0; run <= kMaxNameRetries; ++run) {
        const ProcessResult r = tool(nameQueryArguments(url));
        ASSERT_TRUE(r.started);
        ASSERT_FALSE(r.timedOut);
        outputs << r.text();
        EXPECT_TRUE(QString::fromUtf8(r.out).split(u'\n').contains(QStringLiteral("My Clip-clip.mp4")))
            << r.text().toStdString();
        pickFileNameAndTitle(outputs.last(), fileName, title);
        if (!needsNameRetry(fileName))
            break;
    }
    QString resolvedName = QStringLiteral("previous-x.mp4"), resolvedTitle = QStringLiteral("previous");
    resolveNameQueries(outputs, resolvedName, resolvedTitle);
    EXPECT_EQ(resolvedName, QStringLiteral("My Clip-clip.mp4"));
    EXPECT_EQ(resolvedTitle, QStringLiteral("My Clip"));
    EXPECT_FALSE(requested("/clip.mp4")) << "the name query fetched the video";
    EXPECT_TRUE(folderEntries(toolFolder()).isEmpty());
}

TEST_F(ToolAgainstLocalServer, ThumbnailQueryWritesOnlyThePicture)
{
    const QString imageName = CreateTempFileName() + ".jpg";
    const ProcessResult r = tool(thumbnailQueryArguments(server_->url("/index.html"), imageName));
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut);

    const QString found = findThumbnailFile(QDir(toolFolder()), imageName);
    ASSERT_FALSE(found.isEmpty()) << r.text().toStdString() << folderEntries(toolFolder()).join(' ').toStdString();
    EXPECT_EQ(readFile(found), readFile(QDir(root_->path()).filePath("thumb.jpg")));
    EXPECT_EQ(folderEntries(toolFolder()).size(), 1) << folderEntries(toolFolder()).join(' ').toStdString();
    EXPECT_FALSE(requested("/clip.mp4")) << "the thumbnail query fetched the video";

    removeThumbnailFiles(QDir(toolFolder()), imageName);
    EXPECT_TRUE(folderEntries(toolFolder()).isEmpty());
}

TEST_F(ToolAgainstLocalServer, DownloadSavesAtTheOutputPath)
{
    const QString target = QDir(outputFolder()).filePath(safeFileComponent(QStringLiteral("My Clip-clip.mp4")));
    const ProcessResult r = tool(downloadArguments(server_->url("/index.html"), target));
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(QFileInfo(target).isFile()) << r.text().toStdString();
    EXPECT_EQ(readFile(target), readFile(QDir(root_->path()).filePath("clip.mp4")));
    EXPECT_EQ(folderEntries(outputFolder()), QStringList{"My Clip-clip.mp4"});
}

TEST_F(ToolAgainstLocalServer, ThrottledDownloadProgressBecomesRowValues)
{
    const QString target = QDir(outputFolder()).filePath("Slow Clip-big.mp4");
    const ProcessResult r = tool(downloadArguments(server_->url("/slow.html"), target));
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(QFileInfo(target).size(), QFileInfo(QDir(root_->path()).filePath("big.mp4")).size())
        << r.text().toStdString();

    // Feed the updates to the row's progress one per tick, as the monitored run would.
    const QStringList updates = QString::fromUtf8(r.out).split(u'\r', Qt::SkipEmptyParts);
    ASSERT_GE(updates.size(), 3) << r.text().toStdString();
    TDownloadProgress progress;
    TProgressFields fields;
    // Every figure is a number with its unit; the amount is in the unit of the size.
    static const QRegularExpression amount(
        QStringLiteral("^\\d+\\.\\d\\d (KB of \\d+\\.\\d\\d KB|MB of \\d+\\.\\d\\d MB)$"));
    static const QRegularExpression status(
        QStringLiteral("^(Speed: \\d+\\.\\d\\d [KM]B/s)?( ?ETA: \\d\\d:\\d\\d(:\\d\\d)?)?$"));
    int bars = 0, amounts = 0, statuses = 0, lastBar = -1;
    bool speedSeen = false;
    for (const QString& u : updates) {
        GetProgress(fields, u'\r' + u);
        const TRowProgress row = progress.tick(u'\r' + u, QLocale::c());
        if (row.p1Value) {
            EXPECT_GE(*row.p1Value, 0);
            EXPECT_LE(*row.p1Value, 100);
            ++bars;
            lastBar = *row.p1Value;
        }
        if (row.textProgress) {
            EXPECT_TRUE(amount.match(*row.textProgress).hasMatch()) << row.textProgress->toStdString();
            ++amounts;
        }
        if (row.textEta) {
            EXPECT_TRUE(status.match(*row.textEta).hasMatch()) << row.textEta->toStdString();
            ++statuses;
        }
        speedSeen |= !fields.strSpeed.isEmpty();
    }
    EXPECT_GE(bars, 3);
    EXPECT_GE(amounts, 3);
    EXPECT_GE(statuses, 3);
    EXPECT_TRUE(speedSeen);
    EXPECT_EQ(fields.strSize, QStringLiteral("%1MiB").arg(QFileInfo(target).size() / 1048576.0, 0, 'f', 2));
    EXPECT_EQ(lastBar, 100) << "the closing line \"100% of ...\" is the whole file";
}

TEST_F(ToolAgainstLocalServer, OptionLikeAddressRunsNothing)
{
    const QString marker = QDir(work.path()).filePath("pwned");
    const QString url = "--exec=touch " + marker + " ://x";
    const QString imageName = CreateTempFileName() + ".jpg";
    const QList<QStringList> commands = {nameQueryArguments(url), thumbnailQueryArguments(url, imageName),
                                         downloadArguments(url, QDir(outputFolder()).filePath("x-1.mp4"))};
    for (const QStringList& args : commands) {
        const ProcessResult r = tool(args);
        ASSERT_TRUE(r.started);
        ASSERT_FALSE(r.timedOut);
        EXPECT_TRUE(r.text().contains(QStringLiteral("is not a valid URL"))) << r.text().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_TRUE(folderEntries(toolFolder()).isEmpty());
    EXPECT_TRUE(folderEntries(outputFolder()).isEmpty());
}

TEST_F(ToolAgainstLocalServer, MissingPageGivesNoFile)
{
    const QString url = server_->url("/missing.html");
    QString fileName = QStringLiteral("previous-x.mp4"), title = QStringLiteral("previous");
    const ProcessResult name = tool(nameQueryArguments(url));
    resolveNameQueries({name.text()}, fileName, title);
    EXPECT_TRUE(fileName.startsWith(QStringLiteral("ERROR:"))) << fileName.toStdString();

    const QString target = QDir(outputFolder()).filePath(safeFileComponent(fileName));
    EXPECT_EQ(QFileInfo(target).absolutePath(), QFileInfo(outputFolder()).absoluteFilePath());
    const ProcessResult r = tool(downloadArguments(url, target));
    ASSERT_FALSE(r.timedOut);
    EXPECT_FALSE(QFileInfo(target).exists());
    EXPECT_TRUE(folderEntries(outputFolder()).isEmpty());
}

// A title with "%" and template-like text is saved under exactly the listed name: the
// download's -o path has every "%" written "%%".
TEST_F(ToolAgainstLocalServer, PercentInTheTitleIsSavedUnderTheListedName)
{
    const QString url = server_->url("/percent.html");
    NameChoice choice; // the generic extractor's warning comes first: the rule's fallback
    choice.take(tool(nameQueryArguments(url)).text());
    choice.finish();
    const QString fileName = choice.FFileName;
    ASSERT_EQ(fileName, QStringLiteral("50% off %(id)s-clip.mp4"));
    const QString target = outputFolder() + "/" + fileName;
    const ProcessResult run = tool(downloadArguments(url, target));
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(QFileInfo(target).isFile()) << run.text().toStdString();
    EXPECT_EQ(folderEntries(outputFolder()), QStringList{fileName});
}

// The command lines alone, as the runner passes them.
TEST(Arguments, AddressAlwaysComesAfterEndOfOptions)
{
    const QString url = QStringLiteral("--exec=touch /tmp/pwned ://x");
    const QStringList name = nameQueryArguments(url);
    EXPECT_EQ(name, (QStringList{"--skip-download", "-i", "--no-playlist", "--playlist-start", "1", "--playlist-end",
                                 "1", "--get-filename", "-o", "%(title)s-%(id)s.%(ext)s", "--", url}));
    const QStringList thumb = thumbnailQueryArguments(url, QStringLiteral("{X}.jpg"));
    EXPECT_EQ(thumb, (QStringList{"-i", "--skip-download", "--write-thumbnail", "-o", "{X}.jpg", "--no-playlist",
                                  "--playlist-start", "1", "--playlist-end", "1", "--", url}));
    const QStringList dl = downloadArguments(url, QStringLiteral("/out/a-b.mp4"));
    EXPECT_EQ(dl, (QStringList{"--no-playlist", "-o", "/out/a-b.mp4", "--", url}));
    // The download's -o is a template: every "%" stands for itself.
    EXPECT_EQ(downloadArguments(url, QStringLiteral("/out/50% off %(id)s-x.mp4"))[2],
              QStringLiteral("/out/50%% off %%(id)s-x.mp4"));
    const QStringList one = intakeQueryArguments(url, QStringLiteral("{G}"));
    EXPECT_EQ(one, (QStringList{"--no-warnings", "--skip-download", "--write-thumbnail", "--no-simulate",
                                "--no-playlist", "-o", "%(title)s-%(id)s.%(ext)s", "-o", "thumbnail:{G}.%(ext)s",
                                "--print", "filename", "--print", "vantelo-length:%(duration)s", "--", url}));
}

// Preferences reach every command that talks to the site, always before the end of options, and
// an option value that looks like an option stays a value.
TEST(Arguments, PreferencesGoBeforeTheEndOfOptions)
{
    const QString url = QStringLiteral("https://example.org/v");
    ToolOptions options;
    options.cookiesFromBrowser = QStringLiteral("firefox");
    options.cookiesFile = QStringLiteral("-cookies.txt");
    options.jsRuntimes = {QStringLiteral("deno:/opt/deno")};
    options.format = QStringLiteral("bv*[height<=720]+ba/b[height<=720]");
    options.ffmpegLocation = QStringLiteral("/usr/bin/ffmpeg");
    const QStringList expected{
        "--cookies-from-browser", "firefox",         "--cookies", "-cookies.txt",
        "--js-runtimes",          "deno:/opt/deno",  "-f",        "bv*[height<=720]+ba/b[height<=720]",
        "--ffmpeg-location",      "/usr/bin/ffmpeg", "--",        url};
    for (const QStringList& args : {intakeQueryArguments(url, QStringLiteral("{G}"), options),
                                    downloadArguments(url, QStringLiteral("/out/a.mp4"), options),
                                    toolNamedDownloadArguments(url, QStringLiteral("/out"), options)})
        EXPECT_EQ(args.mid(args.size() - expected.size()), expected) << args.join(u' ').toStdString();
    EXPECT_TRUE(toolOptionArguments(ToolOptions{}, ToolRun::Lookup).isEmpty());
    EXPECT_TRUE(toolOptionArguments(ToolOptions{}, ToolRun::Download).isEmpty());
}

// What a download brings: each preference adds exactly its options, to the download alone or to
// the lookups too; none set leaves the plain command lines.
TEST(Arguments, EachDownloadPreferenceAddsItsOptions)
{
    const struct
    {
        const char* name;
        std::function<void(ToolOptions&)> set;
        QStringList download; // the options after the plain download's
        QStringList lookup;   // the options after the plain lookup's
    } cases[] = {
        {"none", [](ToolOptions&) {}, {}, {}},
        {"subtitles embedded",
         [](ToolOptions& o) { o.subtitleLanguages = {"de"}; },
         {"--write-subs", "--sub-langs", "de", "--embed-subs", "--compat-options", "no-keep-subs"},
         {}},
        {"subtitles beside, automatic too",
         [](ToolOptions& o) {
             o.subtitleLanguages = {"en", "de"};
             o.autoSubtitles = true;
             o.embedSubtitles = false;
         },
         {"--write-subs", "--write-auto-subs", "--sub-langs", "en,de"},
         {}},
        {"embedding without languages adds nothing", [](ToolOptions& o) { o.autoSubtitles = true; }, {}, {}},
        {"metadata", [](ToolOptions& o) { o.embedMetadata = true; }, {"--embed-metadata", "--embed-thumbnail"}, {}},
        {"audio language",
         [](ToolOptions& o) { o.audioLanguage = "de"; },
         {"-f", "bv*+ba[language^=de]/b[language^=de]/bv*+ba/b", "--print-to-file",
          "before_dl:[info] Audio language: %(language)s", "/dev/stdout"},
         {"-f", "bv*+ba[language^=de]/b[language^=de]/bv*+ba/b"}},
        {"audio language on a quality",
         [](ToolOptions& o) {
             o.audioLanguage = "pt-BR";
             o.format = "bestvideo[height<=?720]+bestaudio/best[height<=?720]";
         },
         {"-f",
          "bestvideo[height<=?720]+bestaudio[language^=pt-BR]/best[height<=?720][language^=pt-BR]/"
          "bestvideo[height<=?720]+bestaudio/best[height<=?720]",
          "--print-to-file", "before_dl:[info] Audio language: %(language)s", "/dev/stdout"},
         {"-f", "bestvideo[height<=?720]+bestaudio[language^=pt-BR]/best[height<=?720][language^=pt-BR]/"
                "bestvideo[height<=?720]+bestaudio/best[height<=?720]"}},
        {"sponsorblock removes sponsors by default",
         [](ToolOptions& o) { o.sponsorBlock = "remove"; },
         {"--sponsorblock-remove", "sponsor"},
         {}},
        {"sponsorblock marks, on a local service",
         [](ToolOptions& o) {
             o.sponsorBlock = "mark";
             o.sponsorCategories = {"intro", "outro"};
             o.sponsorBlockApi = "http://127.0.0.1:9/";
         },
         {"--sponsorblock-mark", "intro,outro", "--sponsorblock-api", "http://127.0.0.1:9/"},
         {}},
        {"speed limit", [](ToolOptions& o) { o.limitRate = "2M"; }, {"--limit-rate", "2M"}, {}},
        {"proxy",
         [](ToolOptions& o) { o.proxy = "socks5://127.0.0.1:1080"; },
         {"--proxy", "socks5://127.0.0.1:1080"},
         {"--proxy", "socks5://127.0.0.1:1080"}},
    };
    const QString url = QStringLiteral("https://example.org/v");
    const QStringList plainDownload = downloadArguments(url, QStringLiteral("/out/a.mp4"));
    const QStringList plainLookup = intakeQueryArguments(url, QStringLiteral("{G}"));
    auto withOptions = [&url](QStringList plain, const QStringList& options) {
        plain.removeLast();
        plain.removeLast();
        return plain + options + QStringList{"--", url};
    };
    for (const auto& c : cases) {
        ToolOptions options;
        c.set(options);
        EXPECT_EQ(downloadArguments(url, QStringLiteral("/out/a.mp4"), options), withOptions(plainDownload, c.download))
            << c.name;
        EXPECT_EQ(intakeQueryArguments(url, QStringLiteral("{G}"), options), withOptions(plainLookup, c.lookup))
            << c.name;
    }
}

// A name template names what the lookups print and what the tool names itself; the download of a
// looked-up name still saves at exactly its path.
TEST(Arguments, ANameTemplateNamesTheLookupsAndTheToolNamedDownloads)
{
    ToolOptions options;
    options.fileNameTemplate = QStringLiteral("%(uploader)s - %(title)s.%(ext)s");
    const QString url = QStringLiteral("https://example.org/v");
    for (const QStringList& args : {intakeQueryArguments(url, QStringLiteral("{G}"), options),
                                    batchLookupArguments({url}, QStringLiteral("{G}"), options)})
        EXPECT_EQ(args.mid(args.indexOf("-o"), 2), (QStringList{"-o", options.fileNameTemplate}))
            << args.join(u' ').toStdString();
    const QStringList named = toolNamedDownloadArguments(url, QStringLiteral("/out"), options);
    EXPECT_EQ(named.mid(named.indexOf("-o"), 2), (QStringList{"-o", "/out/" + options.fileNameTemplate}));
    const QStringList exact = downloadArguments(url, QStringLiteral("/out/a.mp4"), options);
    EXPECT_EQ(exact.mid(exact.indexOf("-o"), 2), (QStringList{"-o", "/out/a.mp4"}));
}

// Values that the tool would not take, or that would leave the output folder or put a secret on
// the command line, are refused with a reason; good ones are taken.
TEST(PreferenceValues, AreTakenOrRefusedWithAReason)
{
    const struct
    {
        const char* what;
        QString (*check)(const QString&);
        const char* value;
        const char* reasonHas; // empty: taken
    } cases[] = {
        {"subtitles", subtitleLanguagesProblem, "", ""},
        {"subtitles", subtitleLanguagesProblem, "en, de", ""},
        {"subtitles", subtitleLanguagesProblem, "all", ""},
        {"subtitles", subtitleLanguagesProblem, "pt-BR,zh-Hans", ""},
        {"subtitles", subtitleLanguagesProblem, "en;rm -rf", "not a language code"},
        {"subtitles", subtitleLanguagesProblem, "english", "not a language code"},
        {"audio", audioLanguageProblem, "de", ""},
        {"audio", audioLanguageProblem, "de,en", "not a language code"},
        {"template", fileNameTemplateProblem, "", ""},
        {"template", fileNameTemplateProblem, "%(title)s [%(id)s].%(ext)s", ""},
        {"template", fileNameTemplateProblem, "%(title).50B 100%% %(upload_date>%Y-%m-%d)s.%(ext)s", ""},
        {"template", fileNameTemplateProblem, "../%(title)s.%(ext)s", "folder"},
        {"template", fileNameTemplateProblem, "/tmp/%(title)s.%(ext)s", "folder"},
        {"template", fileNameTemplateProblem, "%(uploader)s/%(title)s.%(ext)s", "folder"},
        {"template", fileNameTemplateProblem, "%(title)s", "%(ext)s"},
        {"template", fileNameTemplateProblem, "%(title.%(ext)s", "not valid"},
        {"template", fileNameTemplateProblem, "50% %(title)s.%(ext)s", "not valid"},
        {"rate", limitRateProblem, "2M", ""},
        {"rate", limitRateProblem, "1.5m", ""},
        {"rate", limitRateProblem, "500000", ""},
        {"rate", limitRateProblem, "0", "not a speed limit"},
        {"rate", limitRateProblem, "fast", "not a speed limit"},
        {"rate", limitRateProblem, "2MB/s", "not a speed limit"},
        {"proxy", proxyProblem, "socks5://127.0.0.1:1080", ""},
        {"proxy", proxyProblem, "http://proxy.example:3128/", ""},
        {"proxy", proxyProblem, "ftp://proxy.example:21", "not a proxy"},
        {"proxy", proxyProblem, "proxy.example:3128", "not a proxy"},
        {"proxy", proxyProblem, "http://proxy.example", "not a proxy"},
        {"proxy", proxyProblem, "http://me:secret@proxy.example:3128", "password"},
        {"api", sponsorBlockApiProblem, "https://sponsor.ajay.app", ""},
        {"api", sponsorBlockApiProblem, "file:///etc/passwd", "SponsorBlock"},
    };
    for (const auto& c : cases) {
        const QString why = c.check(QString::fromUtf8(c.value));
        if (*c.reasonHas == 0)
            EXPECT_TRUE(why.isEmpty()) << c.what << " " << c.value << ": " << why.toStdString();
        else
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.reasonHas)))
                << c.what << " " << c.value << ": " << why.toStdString();
    }
    EXPECT_FALSE(proxyProblem("http://me:secret@proxy.example:3128").contains("secret"));
    EXPECT_TRUE(sponsorCategoriesProblem("sponsor, intro", "remove").isEmpty());
    EXPECT_TRUE(sponsorCategoriesProblem("chapter", "mark").isEmpty());
    EXPECT_FALSE(sponsorCategoriesProblem("chapter", "remove").isEmpty());
    EXPECT_FALSE(sponsorCategoriesProblem("ads", "mark").isEmpty());
}

// A value changed by hand in the settings file that the tool would not take is left out of the
// command lines, and the user is told why; the good ones stay.
TEST(PreferenceValues, AValueTheToolWouldNotTakeIsLeftOut)
{
    ToolOptions options;
    options.subtitleLanguages = {"de"};
    options.fileNameTemplate = "../../%(title)s.%(ext)s";
    options.proxy = "http://user:pw@proxy.example:8080";
    options.limitRate = "2M";
    QString problem;
    const ToolOptions usable = usableToolOptions(options, &problem);
    EXPECT_EQ(usable.subtitleLanguages, QStringList{"de"});
    EXPECT_EQ(usable.limitRate, "2M");
    EXPECT_TRUE(usable.fileNameTemplate.isEmpty());
    EXPECT_TRUE(usable.proxy.isEmpty());
    EXPECT_EQ(problem.count(u'\n'), 1) << problem.toStdString();
    EXPECT_FALSE(problem.contains("pw"));
}

// A cookies file is given to the tool only when it is a regular file of a cookies file's size: a
// device or a pipe would be read without end, a runaway file would cost every run its size. A
// missing one is given, so that the tool says so.
struct CookiesCase
{
    const char* name;
    std::function<QString(const QString& dir)> make; // returns its path
    bool given;
};

void PrintTo(const CookiesCase& c, std::ostream* os)
{
    *os << c.name;
}

class CookiesFileGiven : public ::testing::TestWithParam<CookiesCase>
{};

TEST_P(CookiesFileGiven, OnlyWhenItIsAFileOfSaneSize)
{
    const CookiesCase& c = GetParam();
    QTemporaryDir dir;
    ToolOptions options;
    options.cookiesFile = c.make(dir.path());
    ASSERT_FALSE(options.cookiesFile.isEmpty());
    const QStringList args = toolOptionArguments(usableToolOptions(options), ToolRun::Download);
    EXPECT_EQ(args.contains(options.cookiesFile), c.given) << args.join(u' ').toStdString();
    EXPECT_EQ(args.contains("--cookies"), c.given);
    const QString problem = cookiesFileProblem(options.cookiesFile);
    EXPECT_EQ(problem.isEmpty(), c.given) << problem.toStdString();
    if (!c.given)
        EXPECT_TRUE(problem.contains(options.cookiesFile)) << problem.toStdString();
}

QString sizedFile(const QString& dir, qint64 size)
{
    const QString path = dir + "/cookies.txt";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("# Netscape HTTP Cookie File\n") < 0 || !f.resize(size))
        return {};
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Cookies, CookiesFileGiven,
    ::testing::Values(CookiesCase{"cookies_txt", [](const QString& dir) { return sizedFile(dir, 4096); }, true},
                      CookiesCase{"at_the_bound",
                                  [](const QString& dir) { return sizedFile(dir, kMaxCookiesFileBytes); }, true},
                      CookiesCase{"missing", [](const QString& dir) { return dir + "/none.txt"; }, true},
                      CookiesCase{"endless_device", [](const QString&) { return QStringLiteral("/dev/zero"); }, false},
                      CookiesCase{"named_pipe",
                                  [](const QString& dir) {
                                      const QString path = dir + "/cookies.txt";
                                      return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path
                                                                                                      : QString();
                                  },
                                  false},
                      CookiesCase{"folder", [](const QString& dir) { return dir; }, false},
                      CookiesCase{"beyond_the_bound",
                                  [](const QString& dir) { return sizedFile(dir, kMaxCookiesFileBytes + 1); }, false}),
    [](const ::testing::TestParamInfo<CookiesCase>& info) { return std::string(info.param.name); });

// "Audio only" on a page that serves one file holding picture and sound: the tool takes the sound
// out into the name the download is given. A file of the same stem that was there before (an
// earlier download of the video) is the tool's "already downloaded" file: it is kept.
struct AudioAloneCase
{
    const char* what;
    bool videoThere;
};

class AudioAlone : public ToolAgainstLocalServer, public ::testing::WithParamInterface<AudioAloneCase>
{};

TEST_P(AudioAlone, SavesTheSoundUnderTheGivenName)
{
    ToolOptions options;
    applyQuality(options, Quality::AudioOnly, findFfmpeg());
    ASSERT_FALSE(options.audioFormat.isEmpty()) << "the ffmpeg program is needed";
    const QString clip = QDir(root_->path()).filePath("clip.mp4");
    const QString video = QDir(outputFolder()).filePath("My Clip-clip.mp4");
    if (GetParam().videoThere)
        ASSERT_TRUE(QFile::copy(clip, video));
    const QString target = QDir(outputFolder()).filePath(savedFileName("My Clip-clip.mp4", options));
    ASSERT_EQ(QFileInfo(target).fileName(), "My Clip-clip.m4a");

    const ProcessResult r = tool(downloadArguments(server_->url("/index.html"), target, options));
    ASSERT_TRUE(QFileInfo(target).isFile()) << r.text().toStdString();
    const ProcessResult probe =
        RunProgram("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", target});
    ASSERT_EQ(probe.exitCode, 0) << probe.text().toStdString();
    EXPECT_EQ(QString::fromUtf8(probe.out).split('\n', Qt::SkipEmptyParts), QStringList{"audio"});
    if (GetParam().videoThere) {
        EXPECT_EQ(folderEntries(outputFolder()), (QStringList{"My Clip-clip.m4a", "My Clip-clip.mp4"}));
        EXPECT_EQ(readFile(video), readFile(clip));
    } else {
        EXPECT_EQ(folderEntries(outputFolder()), QStringList{"My Clip-clip.m4a"});
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, AudioAlone,
                         ::testing::Values(AudioAloneCase{"EmptyFolder", false},
                                           AudioAloneCase{"TheVideoDownloadedBefore", true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(Arguments, TheSoundAloneIsSavedUnderItsFormat)
{
    ToolOptions audio;
    audio.audioFormat = QStringLiteral("m4a");
    const struct
    {
        const char* name;
        const char* saved;
    } cases[] = {{"My Clip-clip.mp4", "My Clip-clip.m4a"},
                 {"a.b-c.webm", "a.b-c.m4a"},
                 {"Song-x.m4a", "Song-x.m4a"},
                 {"no extension", "no extension.m4a"},
                 {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(savedFileName(c.name, audio), c.saved) << c.name;
        EXPECT_EQ(savedFileName(c.name, ToolOptions{}), c.name) << c.name;
    }
    EXPECT_EQ(toolOptionArguments(audio, ToolRun::Download), (QStringList{"--extract-audio", "--audio-format", "m4a"}));
}

} // namespace

// The lookups share one base: the exact command line of each, with the picture's template and
// what it prints; the tool options and the addresses come after it, addresses after "--".
TEST(Arguments, EveryLookupHasItsExactCommandLine)
{
    const QStringList base{"--skip-download",         "--write-thumbnail", "--no-simulate", "--no-playlist", "-o",
                           "%(title)s-%(id)s.%(ext)s"};
    const QStringList intake = QStringList{"--no-warnings"} + base +
                               QStringList{"-o",      "thumbnail:{S%%}.%(ext)s",     "--print", "filename",
                                           "--print", "vantelo-length:%(duration)s", "--",      "https://a.example/1"};
    EXPECT_EQ(intakeQueryArguments("https://a.example/1", "{S%}"), intake);
    const QStringList addresses{"https://a.example/1", "-b"};
    const QStringList batch = QStringList{"--no-warnings", "--ignore-errors"} + base +
                              QStringList{"-o",      "thumbnail:{S%%}-%(id)s.%(ext)s",
                                          "--print", "%(.{original_url,id,filename,duration})j",
                                          "--",      "https://a.example/1",
                                          "-b"};
    EXPECT_EQ(batchLookupArguments(addresses, "{S%}"), batch);
    const QStringList listing{"--no-warnings",
                              "--ignore-errors",
                              "--flat-playlist",
                              "--print",
                              "%(.{playlist_index,url,webpage_url,id,title})j",
                              "--",
                              "https://a.example/list"};
    EXPECT_EQ(playlistListingArguments("https://a.example/list"), listing);
    // The version query asks for nothing else: no address, no options.
    EXPECT_EQ(versionArguments(), QStringList{"--version"});
}

TEST(Arguments, BatchLookupKeepsTheToolOptionsBeforeTheAddresses)
{
    ToolOptions options;
    options.cookiesFile = "/tmp/cookies.txt";
    options.format = "best";
    const QStringList args = batchLookupArguments({"https://a.example/1", "-b"}, "{STEM}", options);
    ASSERT_GE(args.indexOf("--"), 0);
    const QStringList before = args.mid(0, args.indexOf("--"));
    EXPECT_TRUE(before.contains("--cookies") && before.contains("/tmp/cookies.txt"));
    EXPECT_TRUE(before.contains("-f") && before.contains("best"));
    EXPECT_EQ(args.mid(args.indexOf("--") + 1), QStringList({"https://a.example/1", "-b"}))
        << "addresses only after \"--\", so one beginning with \"-\" is no option";
}

namespace {

struct FormatLineCase
{
    const char* what;
    const char* text;
    QStringList ids;
};

class FormatIds : public ::testing::TestWithParam<FormatLineCase>
{};

} // namespace

// The format ids come from the tool's "Downloading N format(s): ..." line, whatever line ends
// the text has; the last such line counts, and a text without one gives none.
TEST_P(FormatIds, AreReadFromTheToolsFormatLine)
{
    EXPECT_EQ(formatIdsIn(QString::fromUtf8(GetParam().text)), GetParam().ids);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FormatIds,
    ::testing::Values(
        FormatLineCase{"Merged", "[info] abc: Downloading 1 format(s): 137+140\n", {"137", "140"}},
        FormatLineCase{"SeveralDownloads", "[info] abc: Downloading 2 format(s): 18, 22+140", {"18", "22", "140"}},
        FormatLineCase{"RepeatedIdOnce", "[info] abc: Downloading 1 format(s): 140+140\n", {"140"}},
        FormatLineCase{"CarriageReturns",
                       "[download]  10.0% of 1.00MiB\r[info] abc: Downloading 1 format(s): hls-1\r\n[download] 20%",
                       {"hls-1"}},
        FormatLineCase{
            "LastLineCounts", "[info] a: Downloading 1 format(s): 1+2\n[info] b: Downloading 1 format(s): 3\n", {"3"}},
        FormatLineCase{"IndentedLine", "  [info] abc: Downloading 1 format(s): 18  \n", {"18"}},
        FormatLineCase{"NotAtTheLineStart", "said: [info] abc: Downloading 1 format(s): 18\n", {}},
        FormatLineCase{"NoIdsAfterTheColon", "[info] abc: Downloading 1 format(s): \n", {}},
        FormatLineCase{"NoFormatLine", "[download] Destination: a.mp4\n[download] 100%\n", {}},
        FormatLineCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.what); });
