// The shared test server: what the downloader tool relies on (lengths, ranges, 404) and that the
// fixture stops it.

#include "support/local_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using vantelo::test::LocalHttpServer;

namespace {

// A status of 0 means no usable answer: the connect failed, the request was not written whole, or
// no blank line ended the headers. The callers compare the status with 200, 206, 404 or 416, so
// each of these shows up as a failed expectation.
struct Reply
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

// Returns a connected loopback socket that the caller must close, or -1. A failed socket() needs
// no check of its own: connect() then fails on the bad descriptor. The negative result is also
// used as proof that a stopped server no longer listens.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    // The limit applies to each read, not to the whole answer, so a throttled transfer may take
    // longer as long as bytes keep coming. A server that falls silent ends the read loop instead
    // of hanging the test run.
    timeval tv{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// One HTTP/1.1 request with "Connection: close"; reads the whole answer.
Reply request(int port, const QByteArray& method, const QByteArray& path, const QByteArray& extra = {})
{
    Reply reply;
    const int fd = connectTo(port);
    if (fd < 0)
        return reply;
    // The final "\r\n" is the blank line that ends the headers, so `extra` has to bring its own
    // "\r\n" after each header it adds.
    const QByteArray req =
        method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n";
    if (::write(fd, req.constData(), req.size()) != req.size()) {
        ::close(fd);
        return reply;
    }
    QByteArray all;
    char buf[65536];
    // The length header is not consulted: the answer ends when the server closes the connection,
    // which "Connection: close" asks for. On a connection kept open this loop would sit until the
    // receive timeout.
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        all.append(buf, n);
    }
    ::close(fd);
    const qsizetype split = all.indexOf("\r\n\r\n");
    if (split < 0)
        return reply;
    // Splitting at '\n' leaves a '\r' on the lines, which trimmed() takes off the header values.
    // From "HTTP/1.1 206 Partial Content" the second word gives 206; value() yields an empty
    // default when a part is absent, and that becomes 0.
    const QList<QByteArray> lines = all.left(split).split('\n');
    reply.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            reply.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    reply.body = all.mid(split + 4);
    return reply;
}

class LocalServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The pattern repeats only after 251 bytes, because 7 and 251 share no factor. A range
        // that starts a few bytes off therefore cannot compare equal to the wanted slice.
        for (int i = 0; i < 5000; ++i)
            data.append(static_cast<char>(i * 7 % 251));
        QFile f(QDir(root.path()).filePath("data.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        ASSERT_TRUE(QDir(root.path()).mkdir("sub"));
        QFile h(QDir(root.path()).filePath("sub/page.html"));
        ASSERT_TRUE(h.open(QIODevice::WriteOnly));
        h.write("<html></html>");
    }
    QTemporaryDir root;
    QByteArray data;
};

TEST_F(LocalServerTest, ServesFilesRangesAndMissing)
{
    LocalHttpServer server(root.path());
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    EXPECT_EQ(server.url("x/y.html"), QStringLiteral("http://127.0.0.1:%1/x/y.html").arg(server.port()));
    const int port = server.port();

    Reply r = request(port, "GET", "/data.bin");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers.value("content-length"), "5000");
    EXPECT_EQ(r.body, data);

    r = request(port, "GET", "/sub/page.html");
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.headers.value("content-type").startsWith("text/html"));

    struct RangeCase
    {
        QByteArray header;
        int status;
        qsizetype from, length;
        QByteArray contentRange;
    };
    // The file's last byte is 4999. "bytes=-20" counts from the end, 5000 - 20 = 4980; "4000-9999"
    // is cut to 4000-4999; a start at 5000 is past the end and gets 416 with an empty body. A unit
    // other than bytes is ignored and the whole file comes with 200.
    const RangeCase ranges[] = {
        {"bytes=100-199", 206, 100, 100, "bytes 100-199/5000"},
        {"bytes=4990-", 206, 4990, 10, "bytes 4990-4999/5000"},
        {"bytes=-20", 206, 4980, 20, "bytes 4980-4999/5000"},
        {"bytes=4000-9999", 206, 4000, 1000, "bytes 4000-4999/5000"},
        {"bytes=5000-", 416, 0, 0, "bytes */5000"},
        {"items=1-2", 200, 0, 5000, ""},
    };
    for (const RangeCase& c : ranges) {
        SCOPED_TRACE(c.header.toStdString());
        r = request(port, "GET", "/data.bin", "Range: " + c.header + "\r\n");
        EXPECT_EQ(r.status, c.status);
        // A header that is absent reads as an empty value, which equals the "" of the last case: a
        // plain 200 must carry no range.
        EXPECT_EQ(r.headers.value("content-range"), c.contentRange);
        EXPECT_EQ(r.body, data.mid(c.from, c.length));
        EXPECT_EQ(r.headers.value("content-length").toInt(), c.length);
    }

    r = request(port, "HEAD", "/data.bin");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers.value("content-length"), "5000");
    EXPECT_TRUE(r.body.isEmpty());

    // The third path climbs out of the root and back in to a file that does exist, so its 404
    // comes from refusing the path, not from a missing file.
    const QList<QByteArray> missing = {
        "/missing.mp4", "/sub", "/../" + QDir(root.path()).dirName().toUtf8() + "/data.bin", "/%2e%2e/etc/passwd"};
    for (const QByteArray& path : missing) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(request(port, "GET", path).status, 404);
    }

    // Throttled: the same bytes, by path prefix or by query parameter, ranges included.
    r = request(port, "GET", "/slow/20000/data.bin");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, data);
    r = request(port, "GET", "/data.bin?rate=20000", "Range: bytes=10-\r\n");
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.body, data.mid(10));

    // A log line holds the method, the path and the Range value, with "-" where the request had
    // none.
    const QStringList log = server.requests();
    EXPECT_TRUE(log.contains(QStringLiteral("GET /data.bin bytes=100-199"))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("HEAD /data.bin -")));
}

TEST_F(LocalServerTest, ServesClientsAtTheSameTimeAndStopsWithTheFixture)
{
    int port = 0;
    {
        LocalHttpServer server(root.path());
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        port = server.port();
        // A slow transfer in progress does not hold up another request.
        const int slow = connectTo(port);
        ASSERT_GE(slow, 0);
        // This answer is never read and the socket stays open, so the transfer is still pending
        // while the next request has to be served in full.
        const QByteArray req = "GET /slow/100/data.bin HTTP/1.1\r\nHost: x\r\n\r\n";
        ASSERT_EQ(::write(slow, req.constData(), req.size()), req.size());
        EXPECT_EQ(request(port, "GET", "/data.bin").body, data);
        ::close(slow);
    }
    // Gone with the fixture, slow transfer and all.
    EXPECT_LT(connectTo(port), 0);
}

TEST(LocalServerFixture, MissingRootStillStartsAndAnswers404)
{
    LocalHttpServer server(QStringLiteral("/nonexistent/folder/for/vantelo"));
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    EXPECT_EQ(request(server.port(), "GET", "/index.html").status, 404);
}

} // namespace
