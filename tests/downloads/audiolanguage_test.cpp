// The audio language asked for, with the packed tool against a two-language stream on loopback:
// the row says when the stream has no track of that language, and the download still succeeds.
#include "downloads/downloadqueue.h"
#include "support/local_server.h"
#include "support/media_site.h"
#include "support/queue_site.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>

using namespace vantelo;

namespace {

struct LanguageCase
{
    const char* name;
    const char* wanted;
    const char* note; // the finished row's second line
};

std::ostream& operator<<(std::ostream& os, const LanguageCase& c)
{
    return os << c.name;
}

bool TwoLanguageStream(const QString& root)
{
    return test::MakeTwoLanguageStream(root + "/hls");
}

using AudioLanguageRow = test::QueueOnSite<TwoLanguageStream, ::testing::TestWithParam<LanguageCase>>;

TEST_P(AudioLanguageRow, SaysWhenTheStreamHasNoTrackOfThatLanguage)
{
    const LanguageCase& c = GetParam();
    ToolOptions options;
    options.audioLanguage = QString::fromUtf8(c.wanted);
    m_queue.setToolOptions(options);
    QStringList seen;
    QObject::connect(&m_queue, &DownloadQueue::changed, [&](quint64 changed) {
        if (const QueueEntry* e = m_queue.find(changed))
            seen << e->progressText;
    });
    const quint64 id = m_queue.add({s_site.url("/hls/master.m3u8"), "Stream.mp4", "Stream"});
    m_queue.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_queue.isWorking(); }, 180000));
    const QueueEntry* e = m_queue.find(id);
    EXPECT_EQ(e->state, EntryState::Done) << e->reason.toStdString() << e->toolOutput.toStdString();
    EXPECT_TRUE(QFileInfo(m_folders.out() + "/Stream.mp4").isFile());
    EXPECT_EQ(e->progressText.toStdString(), std::string(c.note)) << seen.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, AudioLanguageRow,
    ::testing::Values(LanguageCase{"Present", "de", ""},
                      LanguageCase{"Missing", "fr", "no audio track in \"fr\": the downloader's choice"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

} // namespace
