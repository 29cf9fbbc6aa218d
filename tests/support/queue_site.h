#pragma once
// The fixture the download tests share: a loopback site made once per test suite, the packed tool,
// an output folder and a queue working on them.

#include "downloads/downloadqueue.h"
#include "support/served_site.h"

#include <gtest/gtest.h>

namespace vantelo::test {

// Make puts the suite's pages and media under the site's root; Base is ::testing::Test or a
// ::testing::TestWithParam<...>.
template <bool (*Make)(const QString& root), class Base = ::testing::Test>
class QueueOnSite : public Base
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(s_site.start(Make)) << s_site.error().toStdString(); }
    static void TearDownTestSuite() { s_site.stop(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_site.ok());
        ASSERT_TRUE(m_folders.ok());
        m_queue.setToolFolder(m_folders.tool());
        m_queue.setOutputFolder(m_folders.out());
    }

    static inline ServedSite s_site;
    ToolFolders m_folders;
    DownloadQueue m_queue;
};

} // namespace vantelo::test
