// End to end with the real embedded tool against a local HTTP server on 127.0.0.1.
#include <QClipboard>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>

#include "app/preferencescontroller.h"
#include "app_fixture.h"
#include "downloads/downloadsettings.h"
#include "support/local_server.h"
#include "tool/quality.h"

using vantelo::test::LocalHttpServer;

namespace {

// Builds the HTML that the tool's lookup reads: the three og: tags carry the row's title, its
// thumbnail and the video to fetch. The title is escaped, so a quote or an ampersand in it can't
// end the attribute early. The picture and video arguments are paths on the server, which
// server.url() turns into full addresses.
QByteArray Page(const LocalHttpServer& server, const QString& title, const QString& picture, const QString& video)
{
    QString html = "<html><head><title>page</title>\n"
                   "<meta property=\"og:title\" content=\"" +
                   title.toHtmlEscaped() + "\">\n";
    // An empty picture leaves the tag out, so the page then names no thumbnail.
    if (!picture.isEmpty())
        html += "<meta property=\"og:image\" content=\"" + server.url(picture) + "\">\n";
    html += "<meta property=\"og:video\" content=\"" + server.url(video) +
            "\">\n"
            "</head><body>video</body></html>\n";
    return html.toUtf8();
}

// Every file below a folder, relative names.
QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    // Hidden takes in names that begin with a dot. A caller that lists the whole home folder needs
    // them, as a stray file could land there too.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, and callers compare the result with whole lists.
    files.sort();
    return files;
}

} // namespace

// Serves a temporary folder over HTTP and runs the window against it. googletest makes a new
// object for each test, so no page, row or download carries over from one test to the next.
class EndToEndTest : public AppTest
{
protected:
    // The order matters: the server needs the folder's path, and the clips and pictures are in
    // place before Start() brings up the window. A failed ASSERT here ends the set-up, and
    // googletest then skips the test's body.
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(FRoot.isValid());
        FServer = std::make_unique<LocalHttpServer>(FRoot.path());
        ASSERT_TRUE(FServer->ok()) << FServer->error().toStdString();
        ASSERT_TRUE(vantelo::test::MakeTestVideo(FRoot.path() + "/clip1.mp4", 2.0));
        ASSERT_TRUE(vantelo::test::MakeTestVideo(FRoot.path() + "/clip3.mp4", 1.0));
        ASSERT_TRUE(vantelo::test::MakeTestPicture(FRoot.path() + "/thumb.jpg", "jpg"));
        ASSERT_TRUE(vantelo::test::MakeTestPicture(FRoot.path() + "/thumb.webp", "webp"));
        Start();
    }
    // Writes a page into the served folder. It uses FServer to form the addresses, so it can be
    // called once SetUp() has made the server. The name has no leading slash, while the picture
    // and video paths do.
    void AddPage(const QString& name, const QString& title, const QString& picture, const QString& video)
    {
        ASSERT_TRUE(WriteFile(FRoot.path() + "/" + name, Page(*FServer, title, picture, video)));
    }
    // Real downloads and conversions take longer than the stand-in's.
    static constexpr int kIdleTimeoutMs = 180000;

    // Declared before FServer on purpose: members are destroyed in reverse order, so the server
    // goes before the folder it serves is deleted.
    QTemporaryDir FRoot;
    std::unique_ptr<LocalHttpServer> FServer;
};

// The middle address has no page behind it. It must still keep its place as row 1 and fail alone,
// without holding up the row after it.
TEST_F(EndToEndTest, PagesBecomeRowsAndDownloadInOrder)
{
    AddPage("one.html", "My Clip", "/thumb.jpg", "/clip1.mp4");
    AddPage("three.html", "Third", "/thumb.webp", "/clip3.mp4");
    Paste(FServer->url("/one.html"));
    Paste(FServer->url("/missing.html"));
    Paste(FServer->url("/three.html"));
    // The checks follow without a wait, so they rely on Paste() coming back after the lookup has
    // been answered.
    ASSERT_EQ(Model().Count(), 3);
    EXPECT_EQ(Model().Value(0, "depth").toString(), "My Clip");
    EXPECT_EQ(Model().Value(0, "textname.text").toString(), "My Clip-clip1.mp4");
    EXPECT_FALSE(Model().Picture(0).isNull());
    EXPECT_EQ(Model().Value(2, "depth").toString(), "Third");
    EXPECT_FALSE(Model().Picture(2).isNull()) << "a WebP picture loads";
    EXPECT_TRUE(Model().Picture(1).isNull());
    // Only pictures were fetched by the thumbnail queries, never a video; no picture file is left.
    for (const QString& request : FServer->requests())
        EXPECT_FALSE(request.contains(".mp4") && request.startsWith("GET")) << request.toStdString();
    EXPECT_TRUE(QDir(ToolDir()).entryList({"{*"}).isEmpty());

    FForm->CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitIdle(kIdleTimeoutMs));
    EXPECT_EQ(Status(0), "Done");
    EXPECT_EQ(Status(1), "Failed");
    EXPECT_EQ(Bar(1), 100);
    EXPECT_EQ(Status(2), "Done");
    // A failed row counts as finished: two done and one failed give 3. For the same reason its bar
    // stands at 100 above.
    EXPECT_EQ(FForm->queue().dones(), 3);
    // Equal sizes show that the whole clip arrived, not just that a file was created.
    EXPECT_EQ(QFileInfo(OutputDir() + "/My Clip-clip1.mp4").size(), QFileInfo(FRoot.path() + "/clip1.mp4").size());
    EXPECT_TRUE(QFileInfo(OutputDir() + "/Third-clip3.mp4").isFile());
}

TEST_F(EndToEndTest, AThrottledDownloadShowsItsProgress)
{
    ASSERT_TRUE(vantelo::test::MakeTestVideo(FRoot.path() + "/big.mp4", 8.0, "640x480"));
    // The size sets the speed in the /slow/ address: a file of 600000 bytes gives
    // /slow/100000/big.mp4, a sixth of the file per second. The lower bound of 1 keeps the number
    // from becoming 0 for a tiny file.
    const qint64 size = QFileInfo(FRoot.path() + "/big.mp4").size();
    // About 6 seconds of download.
    AddPage("slow.html", "Slow", "/thumb.jpg", "/slow/" + QString::number(std::max<qint64>(size / 6, 1)) + "/big.mp4");
    Paste(FServer->url("/slow.html"));
    FForm->CornerButton2Click(nullptr);
    QStringList statuses;
    QStringList amounts;
    QList<int> bars;
    // Speed, amount and bar are passing states that are gone once the download ends, so each poll
    // records them before it asks whether the queue still works. The checks below then search the
    // samples.
    ASSERT_TRUE(WaitFor(
        [&] {
            statuses << Status(0);
            amounts << Model().Value(0, "textProgress.text").toString();
            bars << Bar(0);
            return !FForm->queue().isWorking();
        },
        180000));
    EXPECT_EQ(Status(0), "Done");
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const QString& s) {
        return s.startsWith("Speed: ") && s.contains(" KB/s ETA: ");
    })) << statuses.join(" | ").toStdString();
    EXPECT_TRUE(std::any_of(amounts.begin(), amounts.end(), [](const QString& s) { return s.contains(" MB of "); }))
        << amounts.join(" | ").toStdString();
    // Strictly between 0 and 100, as the values at the start and at the end would prove no
    // progress.
    EXPECT_TRUE(std::any_of(bars.begin(), bars.end(), [](int b) { return b > 0 && b < 100; }));
}

TEST_F(EndToEndTest, HostileInputStaysInsideTheOutputFolder)
{
    // A copied text that looks like an option runs nothing and creates nothing.
    const QString pwned = Home() + "/pwned";
    Paste("--exec=touch " + pwned + " ://x");
    // Both outcomes are accepted: the text is turned away and gives no row, or it becomes a row
    // that must then fail.
    if (Model().Count() > 0) {
        FForm->CornerButton2Click(nullptr);
        ASSERT_TRUE(WaitIdle(kIdleTimeoutMs));
        EXPECT_EQ(Status(0), "Failed");
    }
    EXPECT_FALSE(QFileInfo::exists(pwned));

    // A title that climbs out of the folder still saves inside it.
    while (Model().Count() > 0)
        FForm->DoInfoClick(Model().RowId(0));
    EXPECT_EQ(FForm->queue().dones(), 0);
    QDir().mkpath(OutputDir());
    // Taken as a path from Documents/Vantelo, this title would lead to escape/a/b right below the
    // home folder, where the listing of Home() would show it.
    AddPage("evil.html", "../../escape/a/b", "/thumb.jpg", "/clip3.mp4");
    // Taken after the first half of the test, so that files from it don't count as added.
    const QStringList homeBefore = FilesBelow(Home());
    Paste(FServer->url("/evil.html"));
    ASSERT_EQ(Model().Count(), 1);
    EXPECT_FALSE(Model().Value(0, "textname.text").toString().contains('/'));
    FForm->CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitIdle(kIdleTimeoutMs));
    EXPECT_EQ(Status(0), "Done");
    QStringList added;
    for (const QString& f : FilesBelow(Home()))
        // the tool's own cache, and the kept list with the row's picture in the support folder
        if (!homeBefore.contains(f) && !f.startsWith(".cache/") &&
            !f.startsWith(".local/share/com.orrindale.vantelo/") && !f.startsWith(".config/com.orrindale.vantelo/"))
            added << f;
    ASSERT_EQ(added.size(), 1) << added.join(", ").toStdString();
    EXPECT_TRUE(added.first().startsWith("Documents/Vantelo/")) << added.first().toStdString();
    // Two slashes are those of Documents/Vantelo/name. A third would mean that the title had made
    // a subfolder.
    EXPECT_EQ(added.first().count('/'), 2) << added.first().toStdString();
}

// "Audio only" on pages that serve one file holding picture and sound: the row keeps the page's
// title, the saved file holds the sound alone, and a download that fails is run once.
TEST_F(EndToEndTest, AudioOnlyTakesTheSoundOutOfASingleFile)
{
    AddPage("song.html", "My Song", "/thumb.jpg", "/clip1.mp4");
    AddPage("gone.html", "Gone Song", "/thumb.jpg", "/gone.mp4"); // its file is missing
    FForm->preferences().setDownloadPreferences({1, Quality::AudioOnly});
    Paste(FServer->url("/song.html"));
    Paste(FServer->url("/gone.html"));
    ASSERT_EQ(Model().Count(), 2);
    EXPECT_EQ(Model().Value(0, "depth").toString(), "My Song");
    // The page itself is served, so the lookup finds its title. Only the download meets the
    // missing file.
    EXPECT_EQ(Model().Value(1, "depth").toString(), "Gone Song");
    FForm->CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitIdle(kIdleTimeoutMs));
    ASSERT_EQ(Status(0), "Done") << FForm->queue().at(0).toolOutput.toStdString();
    EXPECT_EQ(Status(1), "Failed");
    EXPECT_EQ(Model().Value(0, "depth").toString(), "My Song");
    EXPECT_EQ(Model().Value(1, "depth").toString(), "Gone Song");
    const QString saved = FForm->queue().at(0).targetPath;
    EXPECT_EQ(saved, OutputDir() + "/My Song-clip1.m4a");
    // ffprobe prints one line per stream, so a file that still held its picture would add a
    // "video" line to the answer.
    const vantelo::test::ProcessResult probe = vantelo::test::RunProgram(
        "ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", saved});
    ASSERT_EQ(probe.exitCode, 0) << probe.text().toStdString();
    EXPECT_EQ(QString::fromUtf8(probe.out).split('\n', Qt::SkipEmptyParts), QStringList{"audio"});
    // The full listing also shows that neither the fetched .mp4 nor a partial file stays behind.
    EXPECT_EQ(FilesBelow(OutputDir()), QStringList{"My Song-clip1.m4a"});
    // Each tool run reads the page once: the lookup and one download.
    const QStringList requests = FServer->requests();
    // The path is the second word of a request: "GET /gone.html HTTP/1.1" gives "/gone.html".
    // Comparing it whole keeps /gone.mp4 out of the count.
    const auto count = [&](const QString& path) {
        return std::count_if(requests.begin(), requests.end(),
                             [&](const QString& r) { return r.section(u' ', 1, 1) == path; });
    };
    // A second try of the failed download would read the page again and make this 3.
    EXPECT_EQ(count("/gone.html"), 2) << requests.join('\n').toStdString();
    EXPECT_EQ(count("/song.html"), 2) << requests.join('\n').toStdString();
}

// A direct link to a file gives no thumbnail: once the file is downloaded, the row shows a frame
// of it, and still shows it after a restart.
TEST_F(EndToEndTest, ARowWithoutAThumbnailShowsAFrameOfItsFile)
{
    const QColor blue(0x30, 0x70, 0xc0);
    ASSERT_TRUE(vantelo::test::MakeColourVideo(FRoot.path() + "/blue.mp4", 3.0, blue.name()));
    Paste(FServer->url("/blue.mp4"));
    ASSERT_EQ(Model().Count(), 1);
    ASSERT_TRUE(Model().Picture(0).isNull());
    FForm->CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitIdle(kIdleTimeoutMs));
    ASSERT_EQ(Status(0), "Done") << FForm->queue().at(0).toolOutput.toStdString();
    auto shownColour = [this] {
        const QImage picture = Model().Picture(0);
        return picture.pixelColor(picture.width() / 2, picture.height() / 2);
    };
    // Encoding shifts colours a little, so each channel may be off by 16: red 0x30 is 48, and 32
    // to 64 pass.
    auto isBlue = [&](const QColor& c) {
        return std::abs(c.red() - blue.red()) <= 16 && std::abs(c.green() - blue.green()) <= 16 &&
               std::abs(c.blue() - blue.blue()) <= 16;
    };
    // The frame may arrive after the queue has gone idle, hence a wait of its own.
    ASSERT_TRUE(WaitFor([&] { return !Model().Picture(0).isNull(); }, 60000));
    EXPECT_TRUE(isBlue(shownColour())) << shownColour().name().toStdString();

    // The old window must be gone before a new one starts on the same home folder. Nothing is
    // pasted again, so the row and its picture can only come from what was kept on disk.
    FForm.reset();
    Start();
    ASSERT_EQ(Model().Count(), 1);
    ASSERT_FALSE(Model().Picture(0).isNull());
    EXPECT_TRUE(isBlue(shownColour())) << shownColour().name().toStdString();
}
