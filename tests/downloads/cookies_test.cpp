// The user's cookies reach the tool: a page that the local server serves only with its cookie is
// downloaded by the packed tool with the cookies of a Firefox profile made here, or of a
// cookies.txt file, and refused without them.
#include "downloads/downloadqueue.h"
#include "support/browser_profile.h"
#include "support/local_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vantelo;

namespace {

struct CookieCase
{
    const char* name;
    const char* browser;  // ToolOptions::cookiesFromBrowser
    bool cookiesFile;     // ToolOptions::cookiesFile set to a cookies.txt with the cookie
    const char* expected; // "" for a finished download, else the failed row's reason
};

void PrintTo(const CookieCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrowserCookies : public ::testing::TestWithParam<CookieCase>
{
protected:
    static void SetUpTestSuite()
    {
        s_root = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_root->isValid());
        ASSERT_TRUE(test::MakeTestVideo(s_root->path() + "/clip.mp4", 1.0));
        s_server = std::make_unique<test::LocalHttpServer>(s_root->path());
        ASSERT_TRUE(s_server->ok()) << s_server->error().toStdString();
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_root.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_server && s_server->ok());
        ASSERT_TRUE(m_home.isValid());
        // The tool finds the browser's profile under HOME, which its run inherits.
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", m_home.path().toUtf8());
        ASSERT_TRUE(QDir().mkpath(m_home.path() + "/tool"));
        ASSERT_TRUE(QDir().mkpath(m_home.path() + "/out"));
        ASSERT_TRUE(QFile::link(VANTELO_BINARY_DIR "/tool/youtube-dl", m_home.path() + "/tool/youtube-dl"));
        ASSERT_TRUE(test::MakeFirefoxProfile(m_home.path(), "127.0.0.1", "session", "s3cret"));
        m_queue.setToolFolder(m_home.path() + "/tool");
        m_queue.setOutputFolder(m_home.path() + "/out");
    }
    void TearDown() override { qputenv("HOME", m_oldHome); }

    static std::unique_ptr<QTemporaryDir> s_root;
    static std::unique_ptr<test::LocalHttpServer> s_server;
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    DownloadQueue m_queue;
};

std::unique_ptr<QTemporaryDir> BrowserCookies::s_root;
std::unique_ptr<test::LocalHttpServer> BrowserCookies::s_server;

TEST_P(BrowserCookies, PageBehindACookie)
{
    const CookieCase& c = GetParam();
    ToolOptions options;
    options.cookiesFromBrowser = QString::fromUtf8(c.browser);
    if (c.cookiesFile) {
        options.cookiesFile = m_home.path() + "/cookies.txt";
        ASSERT_TRUE(test::MakeCookiesFile(options.cookiesFile, "127.0.0.1", "session", "s3cret"));
    }
    m_queue.setToolOptions(options);
    const quint64 id = m_queue.add({s_server->url("/cookie/session=s3cret/clip.mp4"), "clip.mp4", "clip"});
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 180000));
    const QueueEntry* e = m_queue.find(id);
    if (QString::fromUtf8(c.expected).isEmpty()) {
        EXPECT_EQ(e->state, EntryState::Done) << e->toolOutput.toStdString();
        EXPECT_EQ(QFileInfo(m_home.path() + "/out/clip.mp4").size(), QFileInfo(s_root->path() + "/clip.mp4").size());
    } else {
        EXPECT_EQ(e->state, EntryState::Failed);
        EXPECT_EQ(e->reason, QString::fromUtf8(c.expected)) << e->toolOutput.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, BrowserCookies,
                         ::testing::Values(CookieCase{"Firefox", "firefox", false, ""},
                                           CookieCase{"CookiesFile", "", true, ""},
                                           CookieCase{"None", "", false, "Forbidden (HTTP 403)"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
