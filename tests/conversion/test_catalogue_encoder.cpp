// Every preset of the shipped catalogue converted in process by the encoder component, the
// way a conversion job runs it: one task, the preset's option text as the output options,
// a free output name, and the termination report awaited on this thread's event loop.

#include "shipped_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#if __has_include("platform/ffencoder.h")
#include "platform/ffencoder.h"
#define VANTELO_HAVE_ENCODER 1
#endif

using namespace vantelo;
using namespace vantelo::shipped;

namespace {

#ifdef VANTELO_HAVE_ENCODER

class ShippedPresetEncodes : public TShippedFixture {};

TEST_P(ShippedPresetEncodes, WithTheEncoderComponent)
{
    if (ffmpeg.isEmpty() || ffprobe.isEmpty()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    ASSERT_TRUE(Ready()) << "the source clip could not be generated";
    if (!TFFEncoder::AVLibLoaded()) TFFEncoder::LoadAVLib(QStringLiteral(VANTELO_BUNDLE_DIR "/Contents/Resources/lib/"));
    ASSERT_TRUE(TFFEncoder::AVLibLoaded());

    const TPresetFields f = FieldsOf(GetParam().name);
    ASSERT_FALSE(f.LAudioCodec.isEmpty());

    TFFEncoder encoder;
    bool allDone = false;
    int taskReports = 0;
    TTerminateInfo report;
    encoder.OnTerminate = [&](TFFEncoder*, const TTerminateInfo& t) {
        if (t.TaskIndex < 0) {
            allDone = true;
        } else {
            ++taskReports;
            report = t;
        }
    };

    TInputOptions in;
    encoder.InitInputOptions(&in);
    const int task = encoder.AddTask(clip, &in);
    ASSERT_GE(task, 0);

    TOutputOptions out;
    encoder.InitOutputOptions(&out);
    out.FileName = FreeOutputName(dir->path(), clip, f.LFileExt);
    out.Options = BuildOptionText(f).toLocal8Bit();
    ASSERT_GE(encoder.SetOutput(task, out.FileName, &out), 0) << out.Options.toStdString();
    ASSERT_TRUE(encoder.Start(1));

    const QDeadlineTimer deadline(15 * 60 * 1000);   // generous: slow encoders on a busy machine
    while (!allDone && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_TRUE(allDone) << "no final report from the encoder";
    EXPECT_EQ(taskReports, 1);
    ASSERT_TRUE(report.Finished) << out.Options.toStdString() << "\n" << report.ExceptionMsg.toStdString();
    ExpectMatchesPreset(out.FileName, f);
    QFile::remove(out.FileName);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedPresetEncodes, ::testing::ValuesIn(MenuPresets()), ParamName);

#else

TEST(ShippedPresetEncodes, EncoderComponentNotBuilt)
{
    GTEST_SKIP() << "platform/ffencoder.h is not there yet; the presets are checked with the ffmpeg command line";
}

#endif

} // namespace
