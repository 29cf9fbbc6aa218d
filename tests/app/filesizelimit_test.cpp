// The program itself under a file-size limit (ulimit -f): a write beyond the limit fails and is
// reported, and the program goes on instead of being ended by SIGXFSZ.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

#include "app_fixture.h"

using FileSizeLimitTest = AppTest;

TEST_F(FileSizeLimitTest, AWriteBeyondTheLimitIsReportedAndTheProgramGoesOn)
{
    // Start-up writes the downloader tool, far larger than the limit, into the fresh HOME.
    constexpr rlim_t kLimit = 64 * 1024;
    QProcess program;
    program.setProgram(QStringLiteral(VANTELO_BUNDLE_DIR "/Contents/MacOS/Vantelo"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", Home());
    env.remove("XDG_CONFIG_HOME");
    env.remove("XDG_DATA_HOME");
    env.remove("XDG_CACHE_HOME");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setChildProcessModifier([] {
        // As a shell's ulimit -f leaves it: the limit, and the signal's default action.
        const rlimit limit{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    });
    program.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    QObject::connect(&program, &QProcess::readyRead, [&] { output += program.readAll(); });
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
    const bool reported = WaitFor(
        [&] { return output.contains("could not be written") || program.state() == QProcess::NotRunning; }, 60000);
    const bool running = program.state() == QProcess::Running;
    if (running) {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
    }
    program.waitForFinished(10000);
    output += program.readAll();
    ASSERT_TRUE(reported) << "no word from the program within the deadline:\n" << output.toStdString();
    EXPECT_TRUE(running) << "the program ended (exit " << program.exitCode() << ", "
                         << (program.exitStatus() == QProcess::CrashExit ? "by a signal" : "normally") << "):\n"
                         << output.toStdString();
    EXPECT_TRUE(output.contains("could not be written")) << output.toStdString();
    // With the system's reason, not "Unknown error".
    EXPECT_TRUE(output.contains(strerror(EFBIG))) << output.toStdString();
}
