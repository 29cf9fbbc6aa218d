// A row whose page gives no picture gets one from its finished file: the packed tool downloads
// direct file links from the local HTTP server, and the picture outlives a restart. A row that
// has a picture keeps it.
#include "downloads/downloadqueue.h"
#include "downloads/framepictures.h"
#include "downloads/queuekeeper.h"
#include "encoder/ffencoder.h"
#include "support/local_server.h"
#include "support/served_site.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vantelo;

namespace {

// Used both to make the clip and to check the picture, so the two cannot drift apart.
const QColor kBlue(0x30, 0x70, 0xc0);

// Allows 16 steps per channel, because video coding and colour conversion shift colours a little.
// For kBlue's red channel, 0x30 = 48, anything from 32 to 64 passes. Pure red has 255 there, so
// the two test pictures cannot be mistaken for each other.
bool Near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 16 && std::abs(a.green() - b.green()) <= 16 &&
           std::abs(a.blue() - b.blue()) <= 16;
}

// What the row shows at the end.
enum class Shown { ClipPicture, OwnPicture, Blank };

struct PictureCase
{
    const char* name;
    const char* file; // served at the site's top
    bool ownPicture;  // the row joins with a picture of its own (red)
    Shown shown;
};

void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

class FramePictureDownload : public ::testing::TestWithParam<PictureCase>
{
protected:
    // The libraries are loaded first, then the site's files are made once for all cases. The &&
    // chain stops at the first file that cannot be made. noise.mp4 is 204800 equal bytes: it has a
    // video's name but no video inside, and a short write counts as a failure.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(TFFEncoder::LoadAVLib(QStringLiteral(VANTELO_BUNDLE_DIR "/Contents/Resources/lib")));
        ASSERT_TRUE(s_site.start([](const QString& root) {
            QFile noise(root + "/noise.mp4");
            return test::MakeColourVideo(root + "/blue.mp4", 3.0, kBlue.name()) &&
                   test::MakeTestAudio(root + "/tone.m4a", 2.0) && noise.open(QIODevice::WriteOnly) &&
                   noise.write(QByteArray(200 * 1024, '\x5a')) == 200 * 1024;
        })) << s_site.error().toStdString();
    }
    static void TearDownTestSuite() { s_site.stop(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_site.ok());
        ASSERT_TRUE(m_dir.ok());
        ASSERT_TRUE(QDir().mkpath(Support()));
    }
    // Both halves of the test use this folder, which is how the second keeper finds what the first
    // one saved.
    QString Support() const { return m_dir.path() + "/support"; }

    static test::ServedSite s_site;
    test::ToolFolders m_dir;
};

test::ServedSite FramePictureDownload::s_site;

// Compares the centre pixel only, away from any edge effects. The null check has to come first, as
// a null image has no pixel to read.
void ExpectShown(const QImage& picture, Shown shown)
{
    if (shown == Shown::Blank) {
        EXPECT_TRUE(picture.isNull());
        return;
    }
    ASSERT_FALSE(picture.isNull());
    const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    EXPECT_TRUE(Near(centre, shown == Shown::ClipPicture ? kBlue : QColor(Qt::red))) << centre.name().toStdString();
}

} // namespace

TEST_P(FramePictureDownload, ADoneRowWithoutAPictureGetsOneFromItsFile)
{
    const PictureCase& c = GetParam();
    {
        // The inner scope ends the first session: the queue, its keeper and the picture reader are
        // all gone before the list is read again. The queue is declared first because the other
        // two refer to it, so it is destroyed last.
        DownloadQueue queue;
        queue.setToolFolder(m_dir.tool());
        queue.setOutputFolder(m_dir.out());
        QueueKeeper keeper(queue, Support());
        ASSERT_TRUE(keeper.load());
        FramePictures pictures(queue);
        // Connected before the queue starts, so no signal can be missed.
        QSignalSpy tried(&pictures, &FramePictures::tried);

        const QString address = s_site.url(QStringLiteral("/") + c.file);
        NewLink link{address, "", address};
        if (c.ownPicture) {
            link.picture = QImage(160, 90, QImage::Format_RGB32);
            link.picture.fill(Qt::red);
        }
        const quint64 id = queue.add(link);
        queue.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.isWorking(); }, 180000));
        ASSERT_EQ(queue.find(id)->state, EntryState::Done) << queue.find(id)->toolOutput.toStdString();
        if (c.ownPicture) {
            // Nothing is read for a row that has its picture.
            QTest::qWait(500);
            // A signal that must not come cannot be waited for, so the test gives it half a second
            // to show up wrongly.
            EXPECT_TRUE(tried.isEmpty());
        } else {
            // The queue may be idle before the picture has been tried, so this needs a wait of its
            // own.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !tried.isEmpty(); }, 60000));
            EXPECT_EQ(tried.size(), 1);
            EXPECT_EQ(tried.first().at(0).value<quint64>(), id);
            // The second argument tells whether a picture was found. It is false for the sound
            // file and the damaged one, whose rows are still Done.
            EXPECT_EQ(tried.first().at(1).toBool(), c.shown == Shown::ClipPicture);
        }
        EXPECT_TRUE(pictures.isIdle());
        ExpectShown(queue.find(id)->picture, c.shown);
        EXPECT_EQ(keeper.pictureFile(id).isEmpty(), c.shown == Shown::Blank);
        // Called before the scope closes, so that a failed save is reported here and not as a
        // puzzling mismatch below.
        ASSERT_TRUE(keeper.finish());
    }

    // The list read again: the row keeps its picture, or stays without one.
    DownloadQueue queue;
    // No FramePictures is made in this half, so a picture on the row can only have come from the
    // support folder.
    QueueKeeper keeper(queue, Support());
    ASSERT_TRUE(keeper.load());
    ASSERT_EQ(queue.count(), 1);
    EXPECT_EQ(queue.at(0).state, EntryState::Done);
    ExpectShown(queue.at(0).picture, c.shown);
}

INSTANTIATE_TEST_SUITE_P(DirectLinks, FramePictureDownload,
                         ::testing::Values(PictureCase{"Video", "blue.mp4", false, Shown::ClipPicture},
                                           PictureCase{"VideoWithItsOwnPicture", "blue.mp4", true, Shown::OwnPicture},
                                           PictureCase{"AudioOnly", "tone.m4a", false, Shown::Blank},
                                           PictureCase{"Damaged", "noise.mp4", false, Shown::Blank}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             return std::string(info.param.name);
                         });
