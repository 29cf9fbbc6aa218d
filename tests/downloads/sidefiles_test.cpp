// The subtitles and the cover the tool writes beside a download belong to the row: kept with a
// finished file, removed with the partial files while the download is unfinished (the packed tool
// against a throttled loopback page).
#include "downloads/downloadqueue.h"
#include "support/local_server.h"
#include "support/media_site.h"
#include "support/queue_site.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace vantelo;
using vantelo::test::folderNames;
using vantelo::test::joinedNames;

namespace {

enum class Then { Finishes, RemovedRunning, PausedThenRemoved };

struct SideCase
{
    const char* name;
    bool embed;
    Then then;
    QStringList left; // the output folder's files afterwards
};

std::ostream& operator<<(std::ostream& os, const SideCase& c)
{
    return os << c.name;
}

bool SubtitledPages(const QString& root)
{
    return test::MakeTestVideo(root + "/clip.mp4", 6.0) &&
           test::MakeSubtitledPage(root, "subs.html", "clip.mp4", "Clip", "slow/100000/clip.mp4") &&
           test::MakeSubtitledPage(root, "webm.html", "clip.webm", "Clip");
}

using SideFiles = test::QueueOnSite<SubtitledPages, ::testing::TestWithParam<SideCase>>;

TEST_P(SideFiles, SubtitlesGoWithTheRowWhileUnfinished)
{
    const SideCase& c = GetParam();
    ToolOptions options;
    options.subtitleLanguages = {QStringLiteral("de")};
    options.embedSubtitles = c.embed;
    m_queue.setToolOptions(options);
    // Something of the user's that looks like the tool's: never the row's to remove.
    QFile mine(m_folders.out() + "/Clip-subs.en.vtt");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly) && mine.write("WEBVTT\n") > 0);
    mine.close();

    const quint64 id = m_queue.add({s_site.url("/subs.html"), "Clip-subs.mp4", "Clip"});
    const QString target = m_folders.out() + "/Clip-subs.mp4";
    m_queue.start();
    if (c.then == Then::Finishes) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 180000));
        EXPECT_EQ(m_queue.find(id)->state, EntryState::Done) << m_queue.find(id)->reason.toStdString();
    } else {
        // The subtitles arrive before the video; the video is well on its way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(target + ".part").size() > 20000; }, 120000))
            << folderNames(m_folders.out());
        ASSERT_TRUE(QFileInfo::exists(m_folders.out() + "/Clip-subs.de.vtt"));
        if (c.then == Then::PausedThenRemoved) {
            ASSERT_TRUE(m_queue.pause(id));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 60000));
            EXPECT_TRUE(QFileInfo::exists(m_folders.out() + "/Clip-subs.de.vtt")) << "a paused row keeps them";
        }
        ASSERT_TRUE(m_queue.remove(id));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 60000));
    }
    EXPECT_EQ(folderNames(m_folders.out()), joinedNames(c.left));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SideFiles,
    ::testing::Values(
        SideCase{"BesideFinished", false, Then::Finishes, {"Clip-subs.de.vtt", "Clip-subs.en.vtt", "Clip-subs.mp4"}},
        SideCase{"BesideRemovedRunning", false, Then::RemovedRunning, {"Clip-subs.en.vtt"}},
        SideCase{"BesidePausedThenRemoved", false, Then::PausedThenRemoved, {"Clip-subs.en.vtt"}},
        SideCase{"EmbeddedRemovedRunning", true, Then::RemovedRunning, {"Clip-subs.en.vtt"}}),
    [](const ::testing::TestParamInfo<SideCase>& info) { return std::string(info.param.name); });

// A WebM file takes the title but no cover: the picture the tool fetched for it does not stay,
// while a picture of the user's under that name does.
TEST_F(SideFiles, CoverTheToolCouldNotEmbedIsRemoved)
{
    ToolOptions options;
    options.embedMetadata = true;
    m_queue.setToolOptions(options);
    const quint64 id = m_queue.add({s_site.url("/webm.html"), "Clip-webm.webm", "Clip"});
    const quint64 other = m_queue.add({s_site.url("/webm.html"), "Mine-webm.webm", "Mine"});
    QFile mine(m_folders.out() + "/Mine-webm.jpg");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly) && mine.write("picture") > 0);
    mine.close();
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 180000));
    EXPECT_EQ(m_queue.find(id)->state, EntryState::Done) << m_queue.find(id)->reason.toStdString();
    EXPECT_EQ(m_queue.find(other)->state, EntryState::Done);
    // The user's picture stands where the tool would write its own: that row takes another name.
    EXPECT_EQ(m_queue.find(other)->fileName, QStringLiteral("Mine-webm (2).webm"));
    EXPECT_EQ(folderNames(m_folders.out()), joinedNames({"Clip-webm.webm", "Mine-webm (2).webm", "Mine-webm.jpg"}));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("picture"));
}

// The tool deletes a file where it writes a cover or subtitles to embed, and deletes its own once
// they are in the video: a user's files under those names stay as they were.
TEST_F(SideFiles, UsersFilesWhereTheToolWritesItsOwnStay)
{
    ToolOptions options;
    options.embedMetadata = true;
    options.subtitleLanguages = {QStringLiteral("de")};
    m_queue.setToolOptions(options);
    const QList<std::pair<QString, QByteArray>> mine{{"Clip-subs.jpg", "my picture"},
                                                     {"Clip-subs.de.vtt", "WEBVTT\n\nmine\n"}};
    for (const auto& [name, bytes] : mine) {
        QFile file(m_folders.out() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    const quint64 id = m_queue.add({s_site.url("/subs.html"), "Clip-subs.mp4", "Clip"});
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 180000));
    ASSERT_EQ(m_queue.find(id)->state, EntryState::Done) << m_queue.find(id)->reason.toStdString();
    EXPECT_EQ(folderNames(m_folders.out()), joinedNames({"Clip-subs (2).mp4", "Clip-subs.de.vtt", "Clip-subs.jpg"}));
    for (const auto& [name, bytes] : mine) {
        QFile file(m_folders.out() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(file.readAll(), bytes) << name.toStdString();
    }
}

} // namespace
