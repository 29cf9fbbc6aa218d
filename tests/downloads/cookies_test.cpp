// The user's cookies reach the tool: a page that the local server serves only with its cookie is
// downloaded by the packed tool with the cookies of a Firefox profile made here, or of a
// cookies.txt file, and refused without them.
#include "downloads/downloadqueue.h"
#include "support/browser_profile.h"
#include "support/local_server.h"
#include "support/served_site.h"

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
        ASSERT_TRUE(s_site.start([](const QString& root) { return test::MakeTestVideo(root + "/clip.mp4", 1.0); }))
            << s_site.error().toStdString();
    }
    static void TearDownTestSuite() { s_site.stop(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_site.ok());
        ASSERT_TRUE(m_home.ok());
        // The tool finds the browser's profile under HOME, which its run inherits.
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", m_home.path().toUtf8());
        ASSERT_TRUE(test::MakeFirefoxProfile(m_home.path(), "127.0.0.1", "session", "s3cret"));
        m_queue.setToolFolder(m_home.tool());
        m_queue.setOutputFolder(m_home.out());
    }
    void TearDown() override { qputenv("HOME", m_oldHome); }

    static test::ServedSite s_site;
    test::ToolFolders m_home; // also the HOME of the tool's runs
    QByteArray m_oldHome;
    DownloadQueue m_queue;
};

test::ServedSite BrowserCookies::s_site;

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
    const quint64 id = m_queue.add({s_site.url("/cookie/session=s3cret/clip.mp4"), "clip.mp4", "clip"});
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 180000));
    const QueueEntry* e = m_queue.find(id);
    if (QString::fromUtf8(c.expected).isEmpty()) {
        EXPECT_EQ(e->state, EntryState::Done) << e->toolOutput.toStdString();
        EXPECT_EQ(QFileInfo(m_home.path() + "/out/clip.mp4").size(), QFileInfo(s_site.root() + "/clip.mp4").size());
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
