// The lookup worker: the driver answering what a run of the tool would have written, the worker's
// limits, and the fall-back to a run of its own; with the real packed tool against loopback pages,
// and with a small stand-in tool (a zip app of the same shape) where the real one will not give
// the behaviour.
#include "tool/commands.h"
#include "tool/embedded_tool.h"
#include "tool/lookuprun.h"
#include "tool/lookupworker.h"

#include "links/links_fixture.h"
#include "support/local_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

using namespace vantelo;
using namespace vantelo::test;
using namespace std::chrono_literals;

namespace {

// A stand-in tool: a zip app holding a package "yt_dlp" whose main(argv) does what its first
// argument says. It writes through handles it took at import, as the real tool may.
const char* const kStandInPackage = R"PY(import os, subprocess, sys, time

VERSION = "@VERSION@"
_OUT = sys.stdout
_ERR = sys.stderr


def main(argv=None):
    argv = list(sys.argv[1:] if argv is None else argv)
    what = argv[0] if argv else ""
    if what == "--version":
        print(VERSION)
    elif what == "echo":
        _OUT.write(argv[1] + "\n")
        _ERR.write(argv[2] + "\n")
        _OUT.flush()
    elif what == "exit-text":
        sys.exit(argv[1])
    elif what == "exit-code":
        sys.exit(int(argv[1]))
    elif what == "raise":
        raise ValueError("boom")
    elif what == "child":
        _OUT.write("before\n")
        _OUT.flush()
        subprocess.run(["sh", "-c", "echo child-out; echo child-err >&2"])
        _OUT.write("after\n")
    elif what == "sleep":
        time.sleep(float(argv[1]))
    elif what == "flood":
        while True:
            _OUT.write("x" * 65536)
    elif what == "cwd":
        print(os.path.basename(os.getcwd()))
    sys.exit(0)
)PY";

// The stand-in's package, as a folder of sources in `src`.
bool writeStandInPackage(const QString& src, const QString& version)
{
    QString package = QString::fromUtf8(kStandInPackage);
    package.replace("@VERSION@", version);
    // mkpath also creates `src` itself when it is missing, which the fallback table relies on for
    // its "system" folder. The chain stops at the first write that fails.
    return QDir(src).mkpath("yt_dlp") && writeBytes(src + "/yt_dlp/__init__.py", package.toUtf8()) &&
           writeBytes(src + "/yt_dlp/version.py", ("__version__ = '" + version + "'\n").toUtf8()) &&
           writeBytes(src + "/__main__.py", "import sys, yt_dlp\nyt_dlp.main(sys.argv[1:])\n");
}

// Makes the stand-in tool at `path` (replacing it by a rename, as an update does).
bool makeStandInTool(const QString& path, const QString& version)
{
    // The sources and the built file live here and are removed on return; the tool has left the
    // folder by then through the rename.
    QTemporaryDir work;
    const QString src = work.filePath("src");
    if (!work.isValid() || !writeStandInPackage(src, version))
        return false;
    const QString built = work.filePath("tool");
    // zipapp packs the folder into one file and puts the interpreter line in front, so the result
    // can be started as a program and is also a zip that Python can import from.
    const ProcessResult r =
        RunProgram("python3", {"-m", "zipapp", src, "-o", built, "-p", "/usr/bin/env python3"}, {}, 60000);
    // The rename swaps the whole file in one step, so a reader sees the old tool or the new one
    // and no half-written file. It works within one file system, so `path` must be on the same one
    // as the temporary folder.
    return r.started && r.exitCode == 0 && ::rename(QFile::encodeName(built), QFile::encodeName(path)) == 0;
}

bool installDriver(const QString& folder)
{
    return bool(installLookupWorkerDriver(folder, resourceData(u"LookupWorker")));
}

// The lookup's answer, through a LookupRun.
struct Answer
{
    RunOutput output;
    // False when the lookup fell back to a run of its own. The output is meant to be the same
    // either way, so this flag is what tells the two apart.
    bool byWorker = false;
};

// Runs one lookup to its end and hands back what it gave. `afterStart` is called once the lookup
// has been started and before this function begins to wait, which lets a test disturb a request
// under way.
Answer lookUp(LookupWorker* worker, const QString& folder, const QStringList& args, RunLimits limits = {},
              const std::function<void()>& afterStart = {})
{
    LookupRun run(worker);
    bool done = false;
    // Connected before start so that a lookup which ends at once is not missed.
    QObject::connect(&run, &LookupRun::finished, [&] { done = true; });
    run.start({kToolName, folder, args, limits});
    if (afterStart)
        afterStart();
    // An ASSERT cannot be used here, as it returns without a value and this function has one to
    // return.
    EXPECT_TRUE(waitFor([&] { return done; }, 180000));
    return {run.result(), run.answeredByWorker()};
}

// ------------------------------------------------------------------------------------------
// The driver: what a request writes and how it ends come back as a run of the tool gives them.

struct DriverCase
{
    const char* name;
    QStringList args;
    // When true, `out` is ignored and a direct run supplies the expected output.
    bool sameAsRun; // the answer equals a run of the tool's own, byte for byte
    QByteArray out; // else: the expected standard output
    // Checked for all rows, also where the full error text is not compared.
    QByteArray lastErrLine;
    int exitStatus;
};

std::ostream& operator<<(std::ostream& os, const DriverCase& c)
{
    return os << c.name;
}

// One worker on a folder with the stand-in tool, shared by a table's cases.
template <typename Case>
class StandInSuite : public ::testing::TestWithParam<Case>
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(makeStandInTool(s_folder->filePath(kToolName), "2099.01.01"));
        ASSERT_TRUE(installDriver(s_folder->path()));
        s_worker = std::make_unique<LookupWorker>();
        s_worker->setToolFolder(s_folder->path());
    }
    static void TearDownTestSuite()
    {
        // The worker goes first because it is set to the folder that is deleted next.
        s_worker.reset();
        s_folder.reset();
    }
    static inline std::unique_ptr<QTemporaryDir> s_folder;
    static inline std::unique_ptr<LookupWorker> s_worker;
};

class StandInWorker : public StandInSuite<DriverCase>
{};

// Trimming drops the final line break, which would otherwise leave an empty last piece: "a\nb\n"
// gives "b". Empty text gives an empty line.
QByteArray lastLine(const QByteArray& text)
{
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return lines.isEmpty() ? QByteArray() : lines.last();
}

TEST_P(StandInWorker, AnswersAsTheToolsOwnRun)
{
    const DriverCase& c = GetParam();
    const QString folder = s_folder->path();
    const Answer got = lookUp(s_worker.get(), folder, c.args);
    // This has to come first. A lookup that fell back would match the tool's own run by nature,
    // and the comparisons below would say nothing about the driver.
    ASSERT_TRUE(got.byWorker);
    EXPECT_EQ(got.output.end, RunEnd::Exited);
    EXPECT_EQ(got.output.exitStatus, c.exitStatus);
    EXPECT_EQ(lastLine(got.output.err), c.lastErrLine);
    if (c.sameAsRun) {
        // The same arguments in the same folder, run without the worker, are the measure for the
        // answer.
        const RunOutput alone = runToEnd({kToolName, folder, c.args, {}});
        EXPECT_EQ(got.output.out, alone.out);
        if (!c.args.contains("raise")) // a traceback names the driver's frames too
            EXPECT_EQ(got.output.err, alone.err);
        EXPECT_EQ(got.output.exitStatus, alone.exitStatus);
        // For the exception row this is the part of the error text that must agree: the last line,
        // "ValueError: boom", and not the frames above it.
        EXPECT_EQ(lastLine(got.output.err), lastLine(alone.err));
    } else {
        EXPECT_EQ(got.output.out, c.out);
    }
    // The worker goes on after every kind of end.
    EXPECT_EQ(s_worker->workerCount(), 1);
}

// The exit rows cover Python's own rules, which the driver has to reproduce: sys.exit with text
// writes it to standard error and ends with status 1, with a number it ends with that status, and
// an uncaught exception gives a traceback and 1. The child row cannot be compared with a direct
// run, where "child-out" would reach standard output; through the worker just "before" and "after"
// may arrive.
INSTANTIATE_TEST_SUITE_P(
    Driver, StandInWorker,
    ::testing::Values(DriverCase{"OutputAndErrorsThroughHandlesTakenAtImport",
                                 {"echo", "Clip wörld-1.mp4", "WARNING: a warning"},
                                 true,
                                 {},
                                 "WARNING: a warning",
                                 0},
                      DriverCase{
                          "ExitWithText", {"exit-text", "ERROR: no video here"}, true, {}, "ERROR: no video here", 1},
                      DriverCase{"ExitWithStatus", {"exit-code", "3"}, true, {}, {}, 3},
                      DriverCase{"Exception", {"raise"}, true, {}, "ValueError: boom", 1},
                      DriverCase{"WorkingFolderPerRequest", {"cwd"}, true, {}, {}, 0},
                      // What a program the tool starts writes on its inherited output goes to the
                      // worker's log; the frames stay whole.
                      DriverCase{"ChildProgramCannotBreakTheFrames", {"child"}, false, "before\nafter\n", {}, 0}),
    [](const ::testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------------------------------
// A lookup past its limits ends the worker's group; it is answered with the limit it passed, as a
// run of its own is, and the next lookup gets a new worker.

struct LimitCase
{
    const char* name;
    QStringList args;
    RunLimits limits;
    // The reason expected for the end, which must name the limit that was passed.
    RunEnd end;
};

std::ostream& operator<<(std::ostream& os, const LimitCase& c)
{
    return os << c.name;
}

// A suite of its own, with its own worker, because these cases end the worker they use, while the
// driver cases expect theirs to live on.
class WorkerLimits : public StandInSuite<LimitCase>
{};

TEST_P(WorkerLimits, EndTheWorkerAndAnswerWithTheLimit)
{
    const LimitCase& c = GetParam();
    const QString folder = s_folder->path();
    // A first plain lookup makes sure a worker is running, so that its process id can be noted
    // before the limit ends it.
    ASSERT_TRUE(lookUp(s_worker.get(), folder, {"--version"}).byWorker);
    const QList<qint64> before = s_worker->workerPids();
    ASSERT_EQ(before.size(), 1);

    const Answer got = lookUp(s_worker.get(), folder, c.args, c.limits);
    EXPECT_TRUE(got.byWorker);
    EXPECT_EQ(got.output.end, c.end);
    // The cap holds for both streams together, also when the flood has written more than that.
    EXPECT_LE(got.output.out.size() + got.output.err.size(), c.limits.outputCap);
    // Signal 0 delivers nothing and just reports whether the process exists. One that has ended
    // but was not yet waited for still counts as existing, so the worker must also have been
    // reaped by the time the answer is here.
    EXPECT_NE(::kill(pid_t(before[0]), 0), 0) << "the worker still runs";

    const Answer next = lookUp(s_worker.get(), folder, {"--version"});
    EXPECT_TRUE(next.byWorker);
    EXPECT_EQ(next.output.out, "2099.01.01\n");
    // Other process ids show that the answer came from a new worker and not from the one that
    // passed the limit.
    EXPECT_NE(s_worker->workerPids(), before);
}

// Starts from a default RunLimits, so a field not set here keeps its default. A silence of 0ms
// sets no limit: the Deadline row prints nothing for its whole second and still expects
// DeadlinePassed.
RunLimits limits(std::chrono::milliseconds deadline, std::chrono::milliseconds silence, qsizetype cap)
{
    RunLimits l;
    l.deadline = deadline;
    l.silence = silence;
    l.outputCap = cap;
    return l;
}

// In each row one limit is within reach and the others are far off. Both sleeps would last 60
// seconds, so the 1 second deadline or the 1 second silence comes first. The flood writes 65536
// bytes at a time, so four writes fill the 262144 byte cap and the fifth goes past it.
INSTANTIATE_TEST_SUITE_P(
    Limits, WorkerLimits,
    ::testing::Values(LimitCase{"Deadline", {"sleep", "60"}, limits(1s, 0ms, 1 << 20), RunEnd::DeadlinePassed},
                      LimitCase{"Silence", {"sleep", "60"}, limits(60s, 1s, 1 << 20), RunEnd::Silent},
                      LimitCase{"FloodPastTheCap", {"flood"}, limits(60s, 0ms, 256 * 1024), RunEnd::Overflowed}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------------------------------
// Where no worker can answer, the lookup runs on its own, and the caller reads the same.

struct FallbackCase
{
    const char* name;
    // Called on a complete setup just before the lookup, to take away or replace one thing the
    // worker needs.
    std::function<void(const QString& folder, LookupWorker& worker)> arrange;
};

std::ostream& operator<<(std::ostream& os, const FallbackCase& c)
{
    return os << c.name;
}

class Fallback : public ::testing::TestWithParam<FallbackCase>
{};

TEST_P(Fallback, RunsTheLookupOnItsOwn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(makeStandInTool(folder.filePath(kToolName), "2099.01.01"));
    ASSERT_TRUE(installDriver(folder.path()));
    LookupWorker worker;
    worker.setToolFolder(folder.path());
    // Kept because a row may change it for the whole process, and with it for the programs this
    // test starts.
    const QByteArray pythonPath = qgetenv("PYTHONPATH");
    GetParam().arrange(folder.path(), worker);
    const QStringList args{"echo", "Clip-1.mp4", "WARNING: said"};
    const Answer got = lookUp(&worker, folder.path(), args);
    // Put back before the comparison run below, which must not see the changed path, and before
    // the next case.
    qputenv("PYTHONPATH", pythonPath);
    EXPECT_FALSE(got.byWorker);
    // This run uses the folder as the row left it, so where the tool was replaced, both answers
    // come from the replacement.
    const RunOutput alone = runToEnd({kToolName, folder.path(), args, {}});
    EXPECT_EQ(got.output.end, RunEnd::Exited);
    EXPECT_EQ(got.output.out, alone.out);
    EXPECT_EQ(got.output.err, alone.err);
    EXPECT_EQ(got.output.exitStatus, alone.exitStatus);
}

// The rows stop the worker at three points: it is switched off, its driver is gone, or the driver
// is there but the tool cannot be imported.
INSTANTIATE_TEST_SUITE_P(
    NoWorker, Fallback,
    ::testing::Values(FallbackCase{"TurnedOff", [](const QString&, LookupWorker& w) { w.setEnabled(false); }},
                      FallbackCase{"NoDriver",
                                   [](const QString& folder, LookupWorker&) {
                                       // The tool itself stays in place, so a direct run still
                                       // works.
                                       QFile::remove(QDir(folder).filePath(kLookupWorkerDriverName));
                                   }},
                      // A tool that is no zip app of the tool's package (an old one-file tool):
                      // the worker cannot import it and ends; it never borrows a package that
                      // Python finds elsewhere (one installed for the system).
                      FallbackCase{"ToolWithoutItsPackage",
                                   [](const QString& folder, LookupWorker&) {
                                       // This is the package that must not be borrowed. It knows
                                       // the same "echo" and would give the right text, so a
                                       // worker using it would be noticed by `byWorker` alone.
                                       const QString system = QDir(folder).filePath("system");
                                       writeStandInPackage(system, "1999.01.01");
                                       // Set before the lookup starts, so a worker process started
                                       // for it inherits the path.
                                       qputenv("PYTHONPATH", QFile::encodeName(system));
                                       const QString tool = QDir(folder).filePath(kToolName);
                                       // QFile::copy does not replace an existing file, so the zip
                                       // app has to go first.
                                       QFile::remove(tool);
                                       QFile::copy(VANTELO_SOURCE_DIR "/tests/support/stand_in_tool.py", tool);
                                       // The copy has to be executable by its owner, as the
                                       // fallback starts it as a program.
                                       QFile(tool).setPermissions(QFile::ReadOwner | QFile::WriteOwner |
                                                                  QFile::ExeOwner);
                                   }}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

TEST(LookupWorkerFallback, WorkerKilledMidRequestStillAnswers)
{
    QTemporaryDir folder;
    ASSERT_TRUE(makeStandInTool(folder.filePath(kToolName), "2099.01.01"));
    ASSERT_TRUE(installDriver(folder.path()));
    LookupWorker worker;
    worker.setToolFolder(folder.path());
    const QStringList args{"echo", "Clip-1.mp4", "WARNING: said"};
    // The kill comes right after the start, before this test waits for the answer, so the worker
    // is lost with the request still open.
    const Answer got = lookUp(&worker, folder.path(), args, {}, [&] {
        // Stops the lambda, not the test, when there is no worker; it keeps the next line from
        // reading an empty list.
        ASSERT_EQ(worker.workerPids().size(), 1);
        ::kill(pid_t(worker.workerPids()[0]), SIGKILL);
    });
    // The request that was lost is run again on its own, and the caller gets one whole answer with
    // a normal exit status.
    EXPECT_FALSE(got.byWorker);
    EXPECT_EQ(got.output.out, "Clip-1.mp4\n");
    EXPECT_EQ(got.output.exitStatus, 0);
    // The next lookup has a worker again.
    EXPECT_TRUE(lookUp(&worker, folder.path(), {"--version"}).byWorker);
}

TEST(LookupWorkerLife, ToolUpdateInBetweenTakesTheNewTool)
{
    QTemporaryDir folder;
    const QString tool = folder.filePath(kToolName);
    // A copy of the real tool is used first, so the update below changes the tool's whole content
    // and not just a version text.
    ASSERT_TRUE(QFile::copy(VANTELO_BINARY_DIR "/tool/youtube-dl", tool));
    ASSERT_TRUE(installDriver(folder.path()));
    LookupWorker worker;
    worker.setToolFolder(folder.path());
    const Answer old = lookUp(&worker, folder.path(), versionArguments());
    ASSERT_TRUE(old.byWorker);
    const RunOutput oldAlone = runToEnd({kToolName, folder.path(), versionArguments(), {}});
    // Shows that the worker had the first tool loaded and answered from it, which makes the change
    // below meaningful.
    EXPECT_EQ(old.output.out, oldAlone.out);

    ASSERT_TRUE(makeStandInTool(tool, "2099.01.01")); // put in place by a rename, as an update does
    const Answer updated = lookUp(&worker, folder.path(), versionArguments());
    EXPECT_TRUE(updated.byWorker);
    // A worker still holding the earlier tool in memory would give the earlier version here.
    EXPECT_EQ(updated.output.out, "2099.01.01\n");
    // The worker for the replaced tool must not be kept beside the new one.
    EXPECT_EQ(worker.workerCount(), 1);
}

TEST(LookupWorkerLife, IdleWorkerEnds)
{
    QTemporaryDir folder;
    ASSERT_TRUE(makeStandInTool(folder.filePath(kToolName), "2099.01.01"));
    ASSERT_TRUE(installDriver(folder.path()));
    LookupWorker worker;
    worker.setToolFolder(folder.path());
    // Short enough for the test to wait out; it is set before the first lookup, so it holds for
    // the worker started by it.
    worker.setIdleTimeout(200ms);
    ASSERT_TRUE(lookUp(&worker, folder.path(), {"--version"}).byWorker);
    // Read while the worker is still listed, as the id is gone from the list once the worker ends.
    // An empty list would give 0, and signalling 0 reaches the test's own process group, so the
    // last wait would fail and not pass by accident.
    const qint64 pid = worker.workerPids().value(0);
    EXPECT_TRUE(waitFor([&] { return worker.workerCount() == 0; }, 30000));
    // The count tells what the LookupWorker believes; this asks the system whether the process has
    // really gone.
    EXPECT_TRUE(waitFor([&] { return ::kill(pid_t(pid), 0) != 0; }, 30000));
}

TEST(LookupWorkerLife, ReplacedAfterItsNumberOfLookups)
{
    QTemporaryDir folder;
    ASSERT_TRUE(makeStandInTool(folder.filePath(kToolName), "2099.01.01"));
    ASSERT_TRUE(installDriver(folder.path()));
    LookupWorker worker;
    worker.setToolFolder(folder.path());
    // With a limit of two, the first worker answers lookups one and two, and the third needs a new
    // one.
    worker.setRequestsPerWorker(2);
    QList<qint64> pids;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(lookUp(&worker, folder.path(), {"--version"}).byWorker);
        // -1 stands for no worker. It is expected after the second lookup, when the worker has
        // used up its number and is gone before the next request arrives.
        pids << worker.workerPids().value(0, -1);
    }
    EXPECT_NE(pids[0], -1);
    EXPECT_EQ(pids[1], -1) << "retired after its second lookup";
    EXPECT_NE(pids[2], -1);
    EXPECT_NE(pids[2], pids[0]);
}

TEST(LookupWorkerLife, AtMostTwoWorkersAnswerManyLookups)
{
    QTemporaryDir folder;
    ASSERT_TRUE(makeStandInTool(folder.filePath(kToolName), "2099.01.01"));
    ASSERT_TRUE(installDriver(folder.path()));
    LookupWorker worker;
    worker.setToolFolder(folder.path());
    // The runs are held by pointer because a QObject can be neither copied nor moved, which a
    // growing vector would need.
    std::vector<std::unique_ptr<LookupRun>> runs;
    int done = 0, mostWorkers = 0;
    for (int i = 0; i < 5; ++i) {
        runs.push_back(std::make_unique<LookupRun>(&worker));
        QObject::connect(runs.back().get(), &LookupRun::finished, [&] {
            ++done;
            // The count is sampled at each start and each finish, the moments where a worker may
            // be added or replaced.
            mostWorkers = std::max(mostWorkers, worker.workerCount());
        });
        // Started without waiting, so all five lookups are open together and some have to queue.
        runs.back()->start({kToolName, folder.path(), {"sleep", "0.3"}, {}});
        mostWorkers = std::max(mostWorkers, worker.workerCount());
    }
    // Must hold before the results are read, as a run still open has none to compare.
    ASSERT_TRUE(waitFor([&] { return done == 5; }, 60000));
    // Exactly two: one would mean that lookups do not run side by side, and three that the limit
    // is not kept.
    EXPECT_EQ(mostWorkers, 2);
    for (const auto& run : runs) {
        // Those that had to wait for a free worker are answered by one too and do not fall back.
        EXPECT_TRUE(run->answeredByWorker());
        EXPECT_EQ(run->result().exitStatus, 0);
    }
}

// ------------------------------------------------------------------------------------------
// The real packed tool against loopback pages: the worker's answer is the run's answer.

struct PageCase
{
    const char* name;
    // A function and not a list, because the addresses depend on the site, which is created when
    // the suite is set up and not when the table is built.
    std::function<QStringList(LinkSite& site)> args;
};

std::ostream& operator<<(std::ostream& os, const PageCase& c)
{
    return os << c.name;
}

class PackedToolWorker : public ::testing::TestWithParam<PageCase>
{
protected:
    // The site comes first and is taken down last, so the pages are there for as long as the
    // worker may ask for them.
    static void SetUpTestSuite()
    {
        s_site = std::make_unique<LinkSite>();
        s_folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_site->ok());
        ASSERT_TRUE(linkPackedTool(s_folder->path()));
        ASSERT_TRUE(installDriver(s_folder->path()));
        s_worker = std::make_unique<LookupWorker>();
        s_worker->setToolFolder(s_folder->path());
    }
    static void TearDownTestSuite()
    {
        s_worker.reset();
        s_folder.reset();
        s_site.reset();
    }
    static inline std::unique_ptr<LinkSite> s_site;
    static inline std::unique_ptr<QTemporaryDir> s_folder;
    static inline std::unique_ptr<LookupWorker> s_worker;
};

TEST_P(PackedToolWorker, AnswersAsARunOfTheTool)
{
    // Worked out once and used for both runs, so a row that adds a page adds it a single time and
    // both runs ask for the same address.
    const QStringList args = GetParam().args(*s_site);
    const QString folder = s_folder->path();
    const Answer got = lookUp(s_worker.get(), folder, args);
    EXPECT_TRUE(got.byWorker);
    // The direct run gets a deadline of its own, so a page that hangs ends the test instead of
    // holding it up.
    const RunOutput alone = runToEnd({kToolName, folder, args, limits(120s, 0ms, 1 << 20)});
    EXPECT_EQ(got.output.end, RunEnd::Exited);
    EXPECT_EQ(got.output.exitStatus, alone.exitStatus);
    EXPECT_EQ(got.output.out, alone.out);
    EXPECT_EQ(got.output.err, alone.err);
    // Two empty answers would also be equal, so at least one stream must hold text.
    EXPECT_FALSE(got.output.out.isEmpty() && got.output.err.isEmpty());
}

// The rows cover a page with a video, a plain media file, a feed with two entries and a missing
// page, where the failure itself has to read the same both ways.
INSTANTIATE_TEST_SUITE_P(
    Pages, PackedToolWorker,
    ::testing::Values(
        PageCase{"Page", [](LinkSite& s) { return intakeQueryArguments(s.addPage("movie", "Bars Movie"), "{PIC}"); }},
        PageCase{"DirectFile", [](LinkSite& s) { return intakeQueryArguments(s.url("/clip.mp4"), "{PIC}"); }},
        PageCase{"PlaylistFeed",
                 [](LinkSite& s) {
                     return playlistListingArguments(
                         s.addFeed("feed", {{s.addPage("one", "One"), "One"}, {s.addPage("two", "Two"), "Two"}}));
                 }},
        PageCase{"MissingPage", [](LinkSite& s) { return intakeQueryArguments(s.url("/missing.html"), "{PIC}"); }}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// Uses the fixture without a parameter, so GetParam must not be called here. GoogleTest counts it
// as a separate suite from the table's, and the site, folder and worker are set up anew for it.
TEST_F(PackedToolWorker, HungPageEndsAtTheDeadline)
{
    s_site->addPage("hung", "Hung");
    // The address has /stall/ in front of the page, and the answer is expected to fail to come.
    // With the silence limit off, the 3 second deadline is what ends the lookup.
    const Answer got = lookUp(s_worker.get(), s_folder->path(),
                              intakeQueryArguments(s_site->url("/stall/hung.html"), "{PIC}"), limits(3s, 0ms, 1 << 20));
    EXPECT_TRUE(got.byWorker);
    EXPECT_EQ(got.output.end, RunEnd::DeadlinePassed);
    // The next lookup is answered, by a new worker.
    const Answer next =
        lookUp(s_worker.get(), s_folder->path(), intakeQueryArguments(s_site->addPage("after", "After"), "{PIC}"));
    EXPECT_TRUE(next.byWorker);
    // The exact text shows that nothing of the broken-off lookup leaks into this answer: title
    // "After" and id "after" make the file name, and the length line says NA.
    EXPECT_EQ(next.output.out, "After-after.mp4\nvantelo-length:NA\n");
}

} // namespace
