// The name rule for saved files.
#include "tool/filenames.h"

#include <gtest/gtest.h>

using namespace vantelo;

namespace {

TEST(SafeFileComponent, StaysInsideTheOutputFolder)
{
    struct Case
    {
        QString in, out;
    };
    const Case cases[] = {
        {"My Clip-clip.mp4", "My Clip-clip.mp4"},
        {"AC/DC - Live-id.mp4", "AC_DC - Live-id.mp4"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"/abs-id.mp4", "_abs-id.mp4"},
        {".", "_"},
        {"..", "__"},
        {"", "_"},
        {"   ", "   _"},
        {QStringLiteral("nul") + QChar(0) + "x", "nul_x"},
        {"Ünïcødé 日本 -id.mp4", "Ünïcødé 日本 -id.mp4"},
        {"back\\slash:colon*?.mp4", "back\\slash:colon*?.mp4"},
        {" .. ", " .. "},
        // Long titles are shortened to whole characters before the extension.
        {QString(250, u'a') + "-id.mp4", QString(200 - 4, u'a') + ".mp4"},
        {QString(100, QChar(0x65E5)) + "-id.webm", QString(65, QChar(0x65E5)) + ".webm"},
        {QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(60) + ".mp4",
         QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(49) + ".mp4"},
    };
    for (const Case& c : cases) {
        const QString safe = SafeFileComponent(c.in);
        EXPECT_EQ(safe, c.out) << c.in.toStdString();
        EXPECT_FALSE(safe.contains(u'/'));
        EXPECT_NE(safe, QStringLiteral("."));
        EXPECT_NE(safe, QStringLiteral(".."));
        EXPECT_FALSE(safe.trimmed().isEmpty());
    }
}

} // namespace
