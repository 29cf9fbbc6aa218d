// The rows' pictures beside the kept list: kept small, come back, removed when no row names them,
// and never reached through a path.
#include "downloads/picturestore.h"
#include "downloads/queuestore.h"
#include "keptlist_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace keptlisttest;

namespace {

// One solid colour, so that the colour can still be checked after scaling; without the fill the
// pixels of a new QImage are uninitialised.
QImage picture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    return img;
}

TEST_F(KeptListTest, PicturesAreKeptSmallWithTheirShapeAndComeBackInTheNextStart)
{
    // The sizes cover each way of fitting into 76x42: limited by height (1280x720 gives about
    // 75x42), a narrow column, scaling up (8x6 to 56x42), a side that would round to zero and must
    // stay one pixel, and no change at all.
    struct Case
    {
        const char* what;
        QSize size;
    } cases[] = {
        {"wide thumbnail", {1280, 720}},      {"tall", {100, 400}}, {"tiny", {8, 6}}, {"one pixel high", {2000, 1}},
        {"already the frame size", {76, 42}},
    };
    QueueStore store(m_support);
    std::vector<KeptEntry> rows;
    for (const auto& c : cases) {
        const auto name = store.pictures().storePicture(picture(c.size.width(), c.size.height()));
        ASSERT_TRUE(name.ok()) << c.what << ": " << name.error().toStdString();
        EXPECT_TRUE(vantelo::PictureStore::isPictureName(*name)) << name->toStdString();
        rows.push_back(row("https://a.test/" + *name, c.what, EntryState::Waiting, *name));
    }
    ASSERT_TRUE(store.save(rows).ok());

    // A second store on the same folder plays the next start: whatever it knows, it has read from
    // disk.
    QueueStore next(m_support);
    const auto loaded = next.load();
    ASSERT_TRUE(loaded.ok());
    ASSERT_EQ(loaded->size(), std::size(cases));
    QStringList names;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QString name = (*loaded)[i].pictureFile;
        names << name;
        EXPECT_TRUE(QFileInfo(next.pictures().folder() + "/" + name).isFile());
        const QImage back = next.pictures().loadPicture(name);
        ASSERT_FALSE(back.isNull());
        EXPECT_LE(back.width(), 76);
        EXPECT_LE(back.height(), 42);
        // One side has to reach the frame, so small pictures are enlarged rather than left as they
        // are.
        EXPECT_TRUE(back.width() == 76 || back.height() == 42) << back.width() << "x" << back.height();
        const double wanted = double(cases[i].size.width()) / cases[i].size.height();
        // For 1280x720 the wanted ratio is 1.778 and 75x42 gives 1.786, within 1.778 / 42 = 0.042.
        // For 2000x1 the result is 76x1; the ratio is far off, but one pixel is the whole shorter
        // side, so the tolerance is 2000.
        const double got = double(back.width()) / back.height();
        // Within the rounding of one pixel on the shorter side.
        EXPECT_NEAR(got, wanted, wanted / std::min(back.width(), back.height()) + 1e-9);
        EXPECT_EQ(back.pixelColor(back.width() / 2, back.height() / 2), QColor(Qt::darkCyan));
    }
    // Two equal names would shrink the list below the number of cases. The order is kept, so
    // names[0] is still the first picture.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), qsizetype(std::size(cases))) << "every picture has its own name";

    // Removed with its row.
    ASSERT_TRUE(next.pictures().removePicture(names[0]).ok());
    EXPECT_FALSE(QFileInfo::exists(next.pictures().folder() + "/" + names[0]));
    EXPECT_TRUE(next.pictures().loadPicture(names[0]).isNull());
    EXPECT_TRUE(next.pictures().removePicture(names[0]).ok()) << "removing a missing picture is no failure";
}

TEST_F(KeptListTest, PicturesOfNoRowAreRemovedButThoseOfASetAsideListStay)
{
    QueueStore store(m_support);
    QStringList names;
    // The four pictures are alike pixel for pixel and still need a file each, or removing the
    // unused ones would take a picture that a row names. A failed store becomes an empty name,
    // caught by the next check.
    for (int i = 0; i < 4; ++i)
        names << store.pictures().storePicture(picture(76, 42)).valueOr(QString());
    ASSERT_FALSE(names.contains(QString()));
    // names[0] belongs to a list that was set aside, names[1] to the kept list; names[2] and
    // names[3] were kept just before a crash, their rows never saved.
    writeBytes(listPath(), listOf(dictOf("<key>Address</key><string>https://a.test/0</string>"
                                         "<key>State</key><string>Resting</string>"
                                         "<key>Picture</key><string>" +
                                         names[0].toUtf8() + "</string>")));
    // The unreadable list has to be met before the save below. After that save names[0] stands
    // only in the list set aside, while the new list names just names[1].
    ASSERT_FALSE(store.load().ok());
    const std::vector<KeptEntry> kept = {row("https://a.test/1", "one", EntryState::Done, names[1])};
    ASSERT_TRUE(store.save(kept).ok());
    // Neither the text file nor the directory is a picture of the store, though the directory's
    // name ends like one; the clean-up must leave both.
    writeBytes(store.pictures().folder() + "/notes.txt", "a file of someone else's");
    ASSERT_TRUE(QDir().mkdir(store.pictures().folder() + "/folder.png"));

    const auto loaded = QueueStore(m_support).load();
    ASSERT_TRUE(loaded.ok());
    // The rows passed in do not mention names[0], yet only names[2] and names[3] may go: the list
    // set aside still counts as a user of its picture.
    EXPECT_EQ(store.removeUnusedPictures(*loaded), 2);
    QStringList left = {"folder.png", "notes.txt", names[0], names[1]};
    left.sort();
    EXPECT_EQ(QDir(store.pictures().folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), left);
}

TEST_F(KeptListTest, APictureThatCannotBeKeptSaysWhy)
{
    QueueStore store(m_support);
    const auto none = store.pictures().storePicture(QImage());
    EXPECT_FALSE(none.ok());
    EXPECT_FALSE(none.error().isEmpty());

    // A plain file now occupies the folder's path, so the folder cannot be made. The error has to
    // name that path for the user to find it.
    writeBytes(store.pictures().folder(), "a file where the folder should be");
    const auto blocked = store.pictures().storePicture(picture(100, 50));
    ASSERT_FALSE(blocked.ok());
    EXPECT_TRUE(blocked.error().contains(store.pictures().folder())) << blocked.error().toStdString();
}

TEST_F(KeptListTest, PictureNamesNeverReachOutsideThePicturesFolder)
{
    QueueStore store(m_support);
    ASSERT_TRUE(store.pictures().storePicture(picture(76, 42)).ok()); // the folder exists
    // Pictures that a path could reach: one in the support folder, one in HOME.
    const QString victim = m_support + "/victim.png";
    const QString homeVictim = m_home.path() + "/victim.png";
    // Real pictures wait at both targets, so a name that was followed would load an image or
    // delete a file, and the checks would notice.
    ASSERT_TRUE(picture(10, 10).save(victim));
    ASSERT_TRUE(picture(10, 10).save(homeVictim));
    QFile::link(victim, store.pictures().folder() + "/link.png");

    // Besides climbing and absolute paths, the list has names that change meaning in another
    // layer: backslashes, percent escapes, "~", a leading "-" and a NUL, at which a C string would
    // end and leave a harmless "x.png".
    const QString hostile[] = {
        "../victim.png",
        "../../../../victim.png",
        "../../com.orrindale.vantelo/victim.png",
        victim,
        homeVictim,
        "..",
        ".",
        "",
        "./link.png",
        "sub/x.png",
        "..\\victim.png",
        ".hidden.png",
        "-rf",
        "~/victim.png",
        QString("x.png") + QChar(0) + "/../../victim.png",
        QString(129, 'a'),
        "%2e%2e%2fvictim.png",
        "name with space.png",
    };
    for (const QString& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        // All three entry points must refuse the name. For removal that means an error, unlike a
        // well-formed name whose file is merely gone, which counts as success.
        EXPECT_FALSE(vantelo::PictureStore::isPictureName(name));
        EXPECT_TRUE(store.pictures().loadPicture(name).isNull());
        EXPECT_FALSE(store.pictures().removePicture(name).ok());
    }
    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_TRUE(QFileInfo::exists(homeVictim));

    // A link inside the folder is not followed; deleting it deletes the link only.
    EXPECT_TRUE(store.pictures().loadPicture("link.png").isNull());
    EXPECT_TRUE(store.pictures().removePicture("link.png").ok());
    // isSymLink() asks about the link itself, whereas an existence check would look through it at
    // the target.
    EXPECT_FALSE(QFileInfo(store.pictures().folder() + "/link.png").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(victim));

    // A kept list that names a path keeps its row without the picture.
    writeBytes(store.filePath(), listOf(dictOf("<key>Address</key><string>https://a.test/1</string>"
                                               "<key>State</key><string>Done</string>"
                                               "<key>Picture</key><string>../victim.png</string>")));
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    ASSERT_EQ(loaded->size(), 1u);
    EXPECT_EQ((*loaded)[0].pictureFile, "");
}

} // namespace
