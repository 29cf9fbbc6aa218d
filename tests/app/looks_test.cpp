// The window's pictures and style sheets.
#include "app/looks.h"
#include "downloads/downloadqueue.h"
#include "downloads/ui/linklistmodel.h"
#include "downloads/ui/linklistview.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantelo;

namespace {

// Share of pixels that are not fully transparent.
double Coverage(const QImage& img)
{
    int opaque = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            opaque += qAlpha(img.pixel(x, y)) > 0;
    return double(opaque) / (img.width() * img.height());
}

} // namespace

TEST(Looks, PicturesHaveTheirSizeAndSomethingOnThem)
{
    const struct
    {
        const char* name;
        QPixmap (*make)(int, qreal);
    } pictures[] = {{"paste", pastePicture}, {"download", downloadPicture}, {"app", appPicture}};
    for (const auto& p : pictures) {
        for (const auto& [size, dpr] : {std::pair{32, 1.0}, {32, 2.0}, {64, 1.0}, {16, 1.5}}) {
            SCOPED_TRACE(testing::Message() << p.name << " " << size << "@" << dpr);
            const QPixmap pm = p.make(size, dpr);
            EXPECT_EQ(pm.size(), QSize(qRound(size * dpr), qRound(size * dpr)));
            EXPECT_EQ(pm.devicePixelRatio(), dpr);
            const double c = Coverage(pm.toImage());
            EXPECT_GT(c, 0.15); // drawn, not empty
            EXPECT_LT(c, 0.99); // a symbol on a transparent ground, except the tile icon
        }
    }
    const QIcon icon = appIcon();
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(64, 64).size(), QSize(64, 64));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
}

// The window shows the icon that the package installs for the desktop's menu: each size
// comes from the PNG rendered from the SVG, not from a picture of its own.
TEST(Looks, AppIconIsTheInstalledIcon)
{
    const QString folder = QStringLiteral(VANTELO_SOURCE_DIR "/resources/icons/com.orrindale.vantelo-%1.png");
    for (int size : {16, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage file = QImage(folder.arg(size)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(file.size(), QSize(size, size));
        EXPECT_EQ(appIcon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), file);
        EXPECT_EQ(appPicture(size, 1).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), file);
    }
    // A size between the stored ones is scaled down from the next larger one.
    EXPECT_EQ(appPicture(40, 1).size(), QSize(40, 40));
    EXPECT_EQ(appPicture(100, 2).size(), QSize(200, 200));
}

TEST(Looks, StyleSheetsAreCompiledIn)
{
    const QString window = windowStyleSheet();
    EXPECT_TRUE(window.contains("QScrollBar:vertical"));
    EXPECT_TRUE(window.contains("CornerButton1"));
    EXPECT_TRUE(window.contains("popupboxstyle"));
    EXPECT_TRUE(window.contains("listboxstyletube")); // the list's look comes with the window's
    EXPECT_TRUE(listBoxStyleSheet().contains("#696969"));
    EXPECT_TRUE(listPanelStyleSheet().contains("#AEAEAE"));
    EXPECT_TRUE(listPanelStyleSheet().contains("#C0C0C0"));
}

TEST(Looks, WindowThemeGivesTheListItsLook)
{
    QWidget window;
    window.setStyleSheet(windowStyleSheet());
    window.resize(880, 384);
    DownloadQueue queue;
    TLinkListModel model(&queue);
    for (int i = 0; i < 10; ++i)
        queue.add({QStringLiteral("x://%1").arg(i), QString(), QStringLiteral("Row %1").arg(i)});
    TLinkListView list(&window);
    list.SetLinkModel(&model);
    list.setGeometry(0, 0, 880, 384);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(list.verticalScrollBar()->width(), 16);
    EXPECT_EQ(list.viewport()->width(), 880 - 16); // no frame drawn
    queue.remove(queue.at(0).id);
    while (model.Count() > 3)
        queue.remove(queue.at(0).id);
    QApplication::processEvents();
    const QImage img = list.viewport()->grab().toImage();
    EXPECT_EQ(img.pixelColor(400, 300), QColor(0x69, 0x69, 0x69));
    EXPECT_NE(img.pixelColor(400, 31), QColor(0x69, 0x69, 0x69)); // rows painted over it
}

TEST(Looks, BusyPanelIsDimGreyWithSilverLabel)
{
    QFrame panel;
    panel.resize(300, 60);
    QLabel label(QStringLiteral("WWWWWWWWWWWWWWWW"), &panel);
    label.setGeometry(10, 10, 280, 40);
    QFont f = label.font();
    f.setPixelSize(30);
    f.setBold(true);
    label.setFont(f);
    applyListPanelStyle(&panel);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QImage img = panel.grab().toImage();
    EXPECT_EQ(img.pixelColor(5, 30), QColor(0x69, 0x69, 0x69));
    EXPECT_EQ(img.pixelColor(150, 0), QColor(0xAE, 0xAE, 0xAE));
    // the label's text is drawn in silver
    bool silver = false;
    for (int y = 10; y < 50 && !silver; ++y)
        for (int x = 10; x < 290 && !silver; ++x)
            silver = img.pixelColor(x, y) == QColor(0xC0, 0xC0, 0xC0);
    EXPECT_TRUE(silver);
}
