// The settings store: each change is one read-and-write over the file as it is now, `changed` is
// said only when a value changed, and a failed write is told once until a write works again.
#include "platform/settingsstore.h"
#include "test_support.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;
using namespace vantelo;

namespace {

class SettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_store.setPath(Path());
    }
    QString Path() const { return m_dir.path() + "/Settings.plist"; }
    QTemporaryDir m_dir;
    SettingsStore m_store;
};

TEST_F(SettingsStoreTest, AChangeIsWrittenOverTheFileAsItIsAndSaidOnlyWhenAValueChanged)
{
    QSignalSpy changed(&m_store, &SettingsStore::changed);
    ASSERT_TRUE(m_store.change([](AppSettings& s) { s.quality = "720p"; }));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<AppSettings>().quality, "720p");
    EXPECT_EQ(readSettings(Path()).valueOr({}).quality, "720p");

    // The same value again changes nothing and says nothing.
    ASSERT_TRUE(m_store.change([](AppSettings& s) { s.quality = "720p"; }));
    EXPECT_EQ(changed.size(), 1);

    // A key changed by hand meanwhile is read, and stays through the next change.
    AppSettings byHand = readSettings(Path()).valueOr({});
    byHand.cookiesFromBrowser = "firefox";
    ASSERT_TRUE(writeSettings(Path(), byHand));
    EXPECT_EQ(m_store.current().cookiesFromBrowser, "firefox");
    ASSERT_TRUE(m_store.change([](AppSettings& s) { s.simultaneousDownloads = 3; }));
    const AppSettings kept = readSettings(Path()).valueOr({});
    EXPECT_EQ(kept.cookiesFromBrowser, "firefox");
    EXPECT_EQ(kept.quality, "720p");
    EXPECT_EQ(kept.simultaneousDownloads, 3);
    EXPECT_EQ(changed.size(), 2);
}

TEST_F(SettingsStoreTest, AFailedWriteIsToldOnceUntilAWriteWorksAgain)
{
    ASSERT_TRUE(m_store.change([](AppSettings& s) { s.quality = "480p"; }));
    const QByteArray notPlist = "OutputDir=/home/u\n";
    writeAll(Path(), notPlist);
    QSignalSpy failed(&m_store, &SettingsStore::writeFailed);
    QSignalSpy changed(&m_store, &SettingsStore::changed);
    EXPECT_FALSE(m_store.change([](AppSettings& s) { s.quality = "720p"; }));
    EXPECT_FALSE(m_store.change([](AppSettings& s) { s.quality = "1080p"; }));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.at(0).at(0).toString().contains(Path())) << failed.at(0).at(0).toString().toStdString();
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(readAll(Path()), notPlist) << "a file that is no settings file is left alone";
    // What was last known stands in for a file that cannot be read.
    EXPECT_FALSE(m_store.read());
    EXPECT_EQ(m_store.current().quality, "480p");

    // A write that works ends the failing; the next failure is told again.
    ASSERT_TRUE(QFile::remove(Path()));
    EXPECT_TRUE(m_store.change([](AppSettings& s) { s.quality = "720p"; }));
    writeAll(Path(), notPlist);
    EXPECT_FALSE(m_store.change([](AppSettings& s) { s.quality = "1080p"; }));
    EXPECT_EQ(failed.size(), 2);
}

} // namespace
