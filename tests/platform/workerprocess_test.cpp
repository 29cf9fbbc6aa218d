// The worker runner: frames read back however they arrive, answers matched by id, and a worker
// that ends, stops reading or speaks no frames losing what is in flight, never the program.
#include "platform/workerprocess.h"

#include <gtest/gtest.h>

#include <QTest>

#include <optional>

using namespace vantelo;

namespace {

// Each worker is a small Python program: it says "ready", then takes one request line.
const char* const kPrologue = R"PY(import json, os, sys, time
def send(data):
    os.write(1, data)
def request():
    return json.loads(sys.stdin.buffer.readline())["id"]
)PY";

struct WorkerCase
{
    // Also becomes the test's name suffix, so it must be unique and hold just letters, digits or
    // underscores.
    const char* name;
    const char* body; // after the prologue
    bool answered;    // replied (else lost)
    QByteArray out;
    // Filled from err frames; what the worker writes to its own descriptor 2 is not part of it.
    QByteArray err;
    int exitStatus;
};

// Lets GoogleTest print a failing case by name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const WorkerCase& c)
{
    return os << c.name;
}

class WorkerRunner : public ::testing::TestWithParam<WorkerCase>
{};

// Starts the worker, waits until it is ready, sends one request and expects either a reply or a
// loss, not both.
TEST_P(WorkerRunner, ReadsFramesOrLosesTheRequest)
{
    const WorkerCase& c = GetParam();
    WorkerProcess worker;
    std::optional<RunOutput> reply;
    bool lost = false, ended = false;
    // The id can be ignored here because a single request is in flight.
    QObject::connect(&worker, &WorkerProcess::replied, [&](quint64, const RunOutput& o) { reply = o; });
    QObject::connect(&worker, &WorkerProcess::lost, [&](quint64) { lost = true; });
    QObject::connect(&worker, &WorkerProcess::ended, [&] { ended = true; });
    RunRequest request;
    request.tool = QStringLiteral("/usr/bin/env");
    request.arguments = {"python3", "-c", QString::fromUtf8(kPrologue) + QString::fromUtf8(c.body)};
    ASSERT_TRUE(worker.start(request));
    // Watching for the end too makes a worker that dies at startup fail at once, not after 60
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker.isReady() || ended; }, 60000));
    ASSERT_TRUE(worker.isReady());
    RunLimits limits;
    limits.deadline = std::chrono::seconds(60);
    // The workers put id 0 on their ready frame, so a request must get another number.
    ASSERT_NE(worker.send({}, limits), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.has_value() || lost; }, 60000));
    EXPECT_EQ(reply.has_value(), c.answered);
    EXPECT_EQ(lost, !c.answered);
    if (reply) {
        EXPECT_EQ(reply->end, RunEnd::Exited);
        EXPECT_EQ(reply->out, c.out);
        EXPECT_EQ(reply->err, c.err);
        EXPECT_EQ(reply->exitStatus, c.exitStatus);
        // An answer does not finish the worker; the scripts sleep after replying so that this can
        // be seen.
        EXPECT_TRUE(worker.isRunning());
    } else {
        // Losing the request goes together with the end of the worker itself.
        EXPECT_TRUE(ended);
        EXPECT_FALSE(worker.isRunning());
    }
}

// A frame is a header line with id, kind and byte count, followed by exactly that many bytes and
// no separator. The count decides where a frame stops: "he\nlo" is 5 bytes, so its line feed is
// content, and the next header follows the "o" directly. The end frame carries the exit status as
// text, so "3" gives 3. Frames for id 99 are skipped without disturbing those behind them. The
// 300000 bytes on standard error exceed a default Linux pipe, so the worker would stall before
// answering if nobody drained them.
INSTANTIATE_TEST_SUITE_P(
    Frames, WorkerRunner,
    ::testing::Values(
        WorkerCase{"FramesInOnePiece",
                   "send(b'0 ready 4\\ntest')\ni = request()\n"
                   "send(f'{i} out 6\\nhello\\n{i} err 5\\noops\\n{i} end 1\\n3'.encode())\ntime.sleep(30)\n",
                   true, "hello\n", "oops\n", 3},
        WorkerCase{"FramesByteByByte",
                   "send(b'0 ready 0\\n')\ni = request()\n"
                   "for b in f'{i} out 5\\nhe\\nlo{i} out 0\\n{i} end 1\\n0'.encode():\n"
                   "    send(bytes([b]))\n    time.sleep(0.002)\ntime.sleep(30)\n",
                   true, "he\nlo", "", 0},
        WorkerCase{"AnswerForAnotherIdIsPassedOver",
                   "send(b'0 ready 0\\n')\ni = request()\n"
                   "send(f'99 out 3\\nabc{i} out 2\\nok{i} end 1\\n0'.encode())\ntime.sleep(30)\n",
                   true, "ok", "", 0},
        WorkerCase{"ItsOwnErrorOutputNeverBlocksIt",
                   "send(b'0 ready 0\\n')\ni = request()\nos.write(2, b'x' * 300000)\n"
                   "send(f'{i} end 1\\n0'.encode())\ntime.sleep(30)\n",
                   true, "", "", 0},
        WorkerCase{"EndsBeforeItAnswers", "send(b'0 ready 0\\n')\nrequest()\nsys.exit(0)\n", false, {}, {}, 0},
        WorkerCase{"SpeaksNoFrames",
                   "send(b'0 ready 0\\n')\nrequest()\nsend(b'Traceback, not a frame\\n')\n"
                   "time.sleep(30)\n",
                   false,
                   {},
                   {},
                   0},
        // Writing to a worker that no longer reads must not end the program (SIGPIPE).
        WorkerCase{"StopsReading", "os.close(0)\nsend(b'0 ready 0\\n')\ntime.sleep(30)\n", false, {}, {}, 0}),
    [](const ::testing::TestParamInfo<WorkerCase>& info) { return std::string(info.param.name); });

} // namespace
