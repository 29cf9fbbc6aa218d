/*
 * Runs ffmpeg and ffprobe as child processes and drives a fresh encoder per conversion, so that
 * tests can make media, convert it and inspect the result. The generated media is shared by the
 * whole test program, while each conversion keeps its state in its own result. Converting needs an
 * existing QCoreApplication and blocks in a local event loop until the encoder's final report or a
 * timeout.
 */
#include "encodertestutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

int runProgram(const QString& program, const QStringList& args, QString* output)
{
    QProcess p;
    // Captured output must hold stdout alone, as probe() parses it as JSON and a warning on stderr
    // would break that.
    p.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(30000))
        return -1;
    if (!p.waitForFinished(300000)) {
        p.kill();
        // Waits for the killed process to be gone before p is destroyed.
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput());
    // An exit code means nothing after a crash, so that also becomes -1.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

const TestMedia& TestMedia::get()
{
    // Static, so the folder and the paths into it last until the program exits.
    static QTemporaryDir tmp;
    static TestMedia media;
    static bool made = false;
    if (made)
        return media;
    // Set before the files are made: if ffmpeg fails, later calls return the same paths without
    // trying again.
    made = true;
    media.dir = tmp.path();
    media.av = media.dir + "/av.mp4";
    media.audio = media.dir + "/audio.wav";
    media.video = media.dir + "/video.mkv";
    const QStringList common{"-nostdin", "-v", "error", "-y"};
    // Both lavfi sources are endless; -t 5 is what ends the file.
    EXPECT_EQ(runProgram("ffmpeg", common + QStringList{"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-f",
                                                        "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t",
                                                        "5", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                                                        "yuv420p", "-c:a", "aac", media.av}),
              0);
    EXPECT_EQ(runProgram("ffmpeg", common + QStringList{"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100",
                                                        "-t", "5", "-c:a", "pcm_s16le", media.audio}),
              0);
    EXPECT_EQ(runProgram("ffmpeg",
                         common + QStringList{"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-t", "4", "-c:v",
                                              "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", media.video}),
              0);
    return media;
}

RunResult convert(const QString& input, const QString& output, const QByteArray& options)
{
    RunResult r;
    TFFEncoder encoder;
    encoder.SetName("Encoder0");
    TInputOptions in;
    encoder.InitInputOptions(&in);
    r.task = encoder.AddTask(input, &in);
    if (r.task < 0) {
        r.error = encoder.LastError();
        return r;
    }
    TOutputOptions out;
    encoder.InitOutputOptions(&out);
    out.FileName = output;
    out.Options = options;
    r.setOutput = encoder.SetOutput(r.task, output, &out);
    if (r.setOutput < 0) {
        r.error = encoder.LastError();
        return r;
    }
    QEventLoop loop;
    QThread* mainThread = QCoreApplication::instance()->thread();
    encoder.OnProgress = [&](TFFEncoder* sender, TProgressInfo* p) {
        // Once false the flag stays false, so a single stray report is enough to show.
        r.reportsOnMainThread = r.reportsOnMainThread && QThread::currentThread() == mainThread && sender == &encoder;
        r.progress.append(*p);
    };
    encoder.OnTerminate = [&](TFFEncoder* sender, const TTerminateInfo& t) {
        r.reportsOnMainThread = r.reportsOnMainThread && QThread::currentThread() == mainThread && sender == &encoder;
        r.terminations.append(t);
        // A task's own report, say index 0, is only recorded; the one with index -1 ends the wait.
        if (t.TaskIndex < 0)
            loop.quit();
    };
    // With loop as context, the timer's lambda cannot run after loop is gone.
    QTimer::singleShot(300000, &loop, [&] {
        r.timedOut = true;
        loop.quit();
    });
    if (!encoder.Start(1)) {
        r.error = "Start failed";
        return r;
    }
    loop.exec();
    return r;
}

QJsonObject probe(const QString& file)
{
    QString out;
    runProgram("ffprobe",
               {"-v", "error", "-show_entries",
                "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels,bit_rate"
                ":format=duration,bit_rate",
                "-of", "json", file},
               &out);
    // Output that is not valid JSON gives an empty object, from which number() reads 0.
    return QJsonDocument::fromJson(out.toUtf8()).object();
}
