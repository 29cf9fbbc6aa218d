// ffconvert [--break-after <ms>] <input> <output> "<option text>"
// Converts one file with TFFEncoder and prints the result; exit status 0 on success.
// With --break-after, calls Break() that long after the start and prints how long the
// component took from Break() to its final report.
#include "encoder/ffencoder.h"
#include "encoder/fflogger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>

// Sets up a single encoder task, starts it and then leaves control to the Qt event loop, while
// callbacks print progress and results. Wrong usage returns 2 and a failed set-up step returns 1,
// both before the loop runs. After that, the exit status is whatever the terminate callback hands
// to the application.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // -1 means no break was asked for; 0 is a valid delay, so the later test is >= 0.
    int breakAfter = -1;
    if (argc == 6 && QByteArray(argv[1]) == "--break-after") {
        breakAfter = QByteArray(argv[2]).toInt();
        // Dropping two arguments turns argc 6 into 4 and puts input, output and option text at
        // argv[1] to argv[3], as in the short form.
        argv += 2;
        argc -= 2;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: ffconvert [--break-after <ms>] <input> <output> \"<option text>\"\n");
        return 2;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("vantelo.ffmpeg.info=false"));
    TFFLogger logger;
    if (!TFFEncoder::LoadAVLib(QCoreApplication::applicationDirPath())) {
        std::fprintf(stderr, "FFmpeg library versions do not match the build\n");
        return 1;
    }
    TFFEncoder encoder;
    encoder.SetName(QStringLiteral("Encoder0"));
    TInputOptions in;
    encoder.InitInputOptions(&in);
    const int task = encoder.AddTask(QString::fromLocal8Bit(argv[1]), &in);
    if (task < 0) {
        std::fprintf(stderr, "AddTask failed: %s\n", qPrintable(encoder.LastError()));
        return 1;
    }
    TOutputOptions out;
    encoder.InitOutputOptions(&out);
    out.FileName = QString::fromLocal8Bit(argv[2]);
    out.Options = QByteArray(argv[3]);
    if (encoder.SetOutput(task, out.FileName, &out) < 0) {
        std::fprintf(stderr, "SetOutput failed: %s\n", qPrintable(encoder.LastError()));
        return 1;
    }
    // Stays 1 unless a task reports that it finished, so a run that ends without such a report
    // counts as failed.
    int status = 1;
    QElapsedTimer timer, sinceBreak;
    encoder.OnProgress = [](TFFEncoder*, TProgressInfo* p) {
        std::fprintf(stderr, "\rframe=%d fps=%d size=%lld time=%.2f/%.2f s bitrate=%.1f kbit/s", p->FrameNumber, p->FPS,
                     static_cast<long long>(p->CurrentSize), p->CurrentDuration / 1e6, p->TotalDuration / 1e6,
                     p->BitRate);
    };
    // A TaskIndex of 0 or more carries one task's result; a negative one is the final report,
    // which ends the event loop.
    encoder.OnTerminate = [&](TFFEncoder*, const TTerminateInfo& t) {
        if (t.TaskIndex >= 0) {
            std::fprintf(stderr, "\n");
            if (t.Finished)
                std::printf("OK %s (%.2f s)\n", argv[2], timer.elapsed() / 1000.0);
            else
                std::printf("FAILED %s: %s\n", argv[2], qPrintable(t.ExceptionMsg));
            status = t.Finished ? 0 : 1;
        } else {
            // The timer is valid only once the break has fired, so a conversion that ends earlier
            // prints no break time.
            if (sinceBreak.isValid())
                std::printf("broken off %.1f ms after Break()\n", sinceBreak.nsecsElapsed() / 1e6);
            app.exit(status);
        }
    };
    timer.start();
    encoder.Start(1);
    if (breakAfter >= 0)
        QTimer::singleShot(breakAfter, &app, [&] {
            // Started before Break(), so the measured time includes the call itself.
            sinceBreak.start();
            encoder.Break();
        });
    return app.exec();
}
