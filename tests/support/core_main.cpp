// The main of the test programs that need an event loop but no widgets: queued signals, child
// runs and the encoder's reports are delivered through the QCoreApplication's loop.
#include <QCoreApplication>
#include <QLoggingCategory>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The encoder passes FFmpeg's informational log on; the tests only want its warnings.
    QLoggingCategory::setFilterRules(QStringLiteral("vantelo.ffmpeg.info=false"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
