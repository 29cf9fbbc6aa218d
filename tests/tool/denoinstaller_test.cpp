// Installing Deno from a local server laid out like its release channel.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "support/local_server.h"
#include "support/stand_in_program.h"
#include "tool/updates/denoinstaller.h"
#include "tool/updates/unzip.h"

using namespace vantelo;
using namespace vantelo::test;

namespace {

// Tests installing Deno end to end against a loopback HTTP server, and the unpacking step on its
// own. The installer tests build a release/ folder holding an archive and its .sha256sum, let the
// installer fetch from it into a separate tools folder, then check the reported status and what is
// left on disk. The unzip tests skip the server and hand Python-made archives straight to
// extractZipMember. In the case tables an empty reason means success is expected; otherwise the
// reason is a piece of the error message that must appear. Python 3 has to be on the machine,
// since it writes the archives.
const QString kAsset = QStringLiteral("deno-x86_64-unknown-linux-gnu.zip");

// A zip holding a stand-in "deno" that answers version with --version.
QByteArray denoZip(const QString& folder, const QString& version)
{
    // The script is called deno-src on disk, but the archive lists it as plain "deno", the second
    // argument to z.write below. Both it and made.zip land in the given folder, outside release/
    // and tools/, so neither shows up among the files checked after an install.
    const QString script = folder + QStringLiteral("/deno-src");
    if (!WriteStandInProgram(script,
                             QStringLiteral("deno %1 (stable, release, x86_64-unknown-linux-gnu)").arg(version)))
        return {};
    const QString zip = folder + QStringLiteral("/made.zip");
    const ProcessResult made = RunProgram(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z: z.write(sys.argv[2], 'deno')"),
         zip, script});
    QFile out(zip);
    // An empty array stands for failure, whether Python failed or the finished zip could not be
    // opened.
    return made.exitCode == 0 && out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

// How an installation ended.
struct Installed
{
    Status status;
    QString version;   // the installed Deno's answer
    QStringList left;  // what the tool folder holds afterwards
    bool runs = false; // the installed file may be run
};

// Serves root on loopback and installs Deno from its release/ folder into tools.
void InstallFromServed(const QString& root, const QString& tools, Installed& installed)
{
    // The server is a local, so it keeps answering until this function returns, which is after the
    // wait for the installer below. The results go out through a reference because gtest's ASSERT
    // macros only work in functions returning void.
    LocalHttpServer server(root);
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    DenoInstaller installer;
    installer.setToolFolder(tools);
    installer.setReleaseUrl(server.url(QStringLiteral("/release")));
    installer.setAssetName(kAsset);
    // The spy has to be attached before install() starts, or a finished signal sent early would be
    // missed. Its first argument is the Status and its second the version text.
    QSignalSpy spy(&installer, &DenoInstaller::finished);
    installer.install();
    ASSERT_TRUE(spy.wait(120000));
    installed.status = spy.at(0).at(0).value<Status>();
    installed.version = spy.at(0).at(1).toString();
    // Hidden entries are listed as well, so a leftover temporary file with a leading dot would
    // also be noticed.
    installed.left = QDir(tools).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    installed.runs = QFileInfo(installer.denoPath()).isExecutable();
}

struct DenoCase
{
    const char* name;
    const char* version; // what the archive's deno answers
    bool goodChecksum;   // the published checksum is the archive's
    const char* reason;  // empty: installs
};

// gtest picks this up by its name and prints the case name in failure messages instead of the
// struct's raw bytes. The other case types below do the same.
void PrintTo(const DenoCase& c, std::ostream* os)
{
    *os << c.name;
}

class DenoInstallerTest : public ::testing::TestWithParam<DenoCase>
{};

TEST_P(DenoInstallerTest, InstallsOnlyAVerifiedWorkingDeno)
{
    const DenoCase& c = GetParam();
    QTemporaryDir root;
    const QString release = root.filePath(QStringLiteral("release"));
    const QString tools = root.filePath(QStringLiteral("tools"));
    QDir().mkpath(release);
    QDir().mkpath(tools);
    const QByteArray zip = denoZip(root.path(), QString::fromLatin1(c.version));
    ASSERT_FALSE(zip.isEmpty());
    QFile asset(release + u'/' + kAsset);
    ASSERT_TRUE(asset.open(QIODevice::WriteOnly));
    asset.write(zip);
    asset.close();
    // For a bad checksum the digest is taken over the archive plus one extra byte. It is still a
    // well-formed SHA-256 value, so the install has to fail on the comparison and not on parsing.
    const QByteArray sum = QCryptographicHash::hash(c.goodChecksum ? zip : zip + "x", QCryptographicHash::Sha256);
    QFile published(release + u'/' + kAsset + QStringLiteral(".sha256sum"));
    ASSERT_TRUE(published.open(QIODevice::WriteOnly));
    // Laid out as sha256sum prints it: 64 hex digits, two spaces, the file name.
    published.write(sum.toHex() + "  " + kAsset.toUtf8() + "\n");
    published.close();

    Installed installed;
    // An ASSERT that fails inside the helper only leaves the helper. Without this wrapper the test
    // would go on and judge an Installed that was never filled in.
    ASSERT_NO_FATAL_FAILURE(InstallFromServed(root.path(), tools, installed));
    if (QLatin1String(c.reason).isEmpty()) {
        ASSERT_TRUE(installed.status.ok()) << installed.status.error().toStdString();
        EXPECT_TRUE(installed.version.startsWith(QStringLiteral("deno ") + c.version));
        EXPECT_EQ(installed.left, QStringList{QStringLiteral("deno")});
        EXPECT_TRUE(installed.runs);
    } else {
        EXPECT_TRUE(installed.status.error().contains(QString::fromLatin1(c.reason)))
            << installed.status.error().toStdString();
        // The tools folder was created empty, so a refused install must leave neither the archive
        // nor an unpacked program there.
        EXPECT_TRUE(installed.left.isEmpty()) << installed.left.join(u' ').toStdString();
    }
}

// TooOldToUse has a matching checksum, so its refusal must come from the 1.46.3 that the unpacked
// program answers, not from the verification.
INSTANTIATE_TEST_SUITE_P(Releases, DenoInstallerTest,
                         ::testing::Values(DenoCase{"GoodChecksum", "2.5.6", true, ""},
                                           DenoCase{"BadChecksum", "2.5.6", false,
                                                    "does not match its published checksum"},
                                           DenoCase{"TooOldToUse", "1.46.3", true, "does not work"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs a Python snippet with the output path as sys.argv[1]; true when it worked.
bool makeWithPython(const QString& path, const QString& code)
{
    const ProcessResult made = RunProgram(QStringLiteral("python3"), {QStringLiteral("-c"), code, path});
    return made.started && made.exitCode == 0;
}

// Ends in a newline because the snippets start with a "with" block, which Python does not accept
// after a semicolon on the same line.
const char kImports[] = "import sys, zipfile, zlib\n";

struct ZipCase
{
    const char* name;
    const char* make;   // Python that writes the archive at sys.argv[1]
    const char* reason; // empty: unpacks to the expected content
};

void PrintTo(const ZipCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnzipTest : public ::testing::TestWithParam<ZipCase>
{};

TEST_P(UnzipTest, UnpacksOneMemberWithinItsBound)
{
    const ZipCase& c = GetParam();
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("a.zip"));
    const QString output = dir.filePath(QStringLiteral("deno"));
    ASSERT_TRUE(makeWithPython(archive, QString::fromLatin1(kImports) + QString::fromLatin1(c.make)));
    // The bound is 1,048,576 bytes. The good content of 1,000,000 bytes fits under it, while the 2
    // << 20 = 2,097,152 zeros of the oversized cases do not.
    const Status s = extractZipMember(archive, QStringLiteral("deno"), output, 1024 * 1024);
    if (QLatin1String(c.reason).isEmpty()) {
        ASSERT_TRUE(s.ok()) << s.error().toStdString();
        QFile f(output);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        EXPECT_EQ(content.size(), 1000 * 1000);
        // Size and opening bytes together show that the right member was written out in full, not
        // the README.md that comes first in the Deflated case.
        EXPECT_EQ(content.left(8), QByteArray("deno0123"));
    } else {
        EXPECT_TRUE(s.error().contains(QString::fromLatin1(c.reason))) << s.error().toStdString();
        EXPECT_FALSE(QFile::exists(output)); // nothing half-written stays
    }
}

// The content: "deno" and then the digits over and over, 1,000,000 bytes.
#define VANTELO_CONTENT "(b'deno' + b'0123456789' * 100000)[:1000000]"

// NoDenoInside holds "deno.exe", so a name that merely begins with "deno" must not match.
// OverTheBoundBehindAFalseSize rewrites the uncompressed size to 100 in both the central directory
// (offset 24) and the local header (offset 22), though the data still inflates to 2,097,152 bytes;
// the bound must therefore hold against the bytes really produced, not the declared size. CutShort
// keeps the first half of the file, which loses the central directory at its end.
INSTANTIATE_TEST_SUITE_P(
    Archives, UnzipTest,
    ::testing::Values(
        ZipCase{"Stored", "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('deno', " VANTELO_CONTENT ")\n", ""},
        ZipCase{"Deflated",
                "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                "    z.writestr('README.md', b'x' * 100)\n    z.writestr('deno', " VANTELO_CONTENT ")\n",
                ""},
        ZipCase{"Zip64Member",
                "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                "    with z.open('deno', 'w', force_zip64=True) as m: m.write(" VANTELO_CONTENT ")\n",
                ""},
        ZipCase{"NoDenoInside", "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('deno.exe', b'x')\n",
                "holds no file named deno"},
        ZipCase{"OverTheBound",
                "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z: z.writestr('deno', b'0' * "
                "(2 << 20))\n",
                "unpacks to more than the 1 MiB"},
        ZipCase{"OverTheBoundBehindAFalseSize",
                "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z: z.writestr('deno', b'0' * "
                "(2 << 20))\n"
                "data = bytearray(open(sys.argv[1], 'rb').read())\n"
                "c = data.find(b'PK\\x01\\x02'); data[c + 24:c + 28] = (100).to_bytes(4, 'little')\n"
                "data[22:26] = (100).to_bytes(4, 'little')\n"
                "open(sys.argv[1], 'wb').write(data)\n",
                "unpacks to more than the 1 MiB"},
        ZipCase{"CutShort",
                "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z: z.writestr('deno', " VANTELO_CONTENT
                ")\n"
                "data = open(sys.argv[1], 'rb').read()\nopen(sys.argv[1], 'wb').write(data[:len(data) // 2])\n",
                "damaged or not a zip archive"},
        ZipCase{"NotAZip", "open(sys.argv[1], 'w').write('<html>Not Found</html>')\n", "damaged or not a zip archive"}),
    [](const auto& info) { return std::string(info.param.name); });

#undef VANTELO_CONTENT

struct DenoReleaseCase
{
    const char* name;
    const char* layout; // "other-listed-first", "no-deno", "huge-archive"
    const char* reason; // empty: installs
};

void PrintTo(const DenoReleaseCase& c, std::ostream* os)
{
    *os << c.name;
}

class DenoReleaseTest : public ::testing::TestWithParam<DenoReleaseCase>
{};

TEST_P(DenoReleaseTest, SaysWhyInPlainWords)
{
    const DenoReleaseCase& c = GetParam();
    const QString layout = QString::fromLatin1(c.layout);
    QTemporaryDir root;
    const QString release = root.filePath(QStringLiteral("release"));
    const QString tools = root.filePath(QStringLiteral("tools"));
    QDir().mkpath(release);
    QDir().mkpath(tools);
    const QString asset = release + u'/' + kAsset;
    if (layout == u"huge-archive") {
        QFile f(asset);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte past the limit, the smallest size that must be refused.
        ASSERT_TRUE(f.resize(kDenoArchiveLimit + 1)); // sparse: no disk space
    } else if (layout == u"no-deno") {
        // The member is "bin/deno", so a deno inside a subfolder does not count. The checksum
        // published below is correct for this archive, which lets the install get as far as
        // looking for the member.
        ASSERT_TRUE(makeWithPython(asset, QString::fromLatin1(kImports) +
                                              QStringLiteral("with zipfile.ZipFile(sys.argv[1], 'w') as z: "
                                                             "z.writestr('bin/deno', b'#!/bin/sh\\n')\n")));
    } else {
        const QByteArray zip = denoZip(root.path(), QStringLiteral("2.5.6"));
        // This file object closes at the end of its block, so the archive is fully written before
        // it is reopened below for hashing.
        QFile f(asset);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(zip);
    }
    QByteArray sums;
    // A valid digest for a different archive goes first. An installer that took the first line
    // instead of the one naming its own asset would report a mismatch here.
    if (layout == u"other-listed-first")
        sums += QCryptographicHash::hash("another archive", QCryptographicHash::Sha256).toHex() +
                "  deno-aarch64-unknown-linux-gnu.zip\n";
    if (layout != u"huge-archive") {
        QFile f(asset);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        sums +=
            QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex() + "  " + kAsset.toUtf8() + "\n";
    } else {
        // A placeholder in the shape of a digest, which spares hashing the huge file. It does not
        // match, so the expected size message also shows that the size is refused before any
        // checksum complaint.
        sums += QByteArray(64, 'a') + "  " + kAsset.toUtf8() + "\n";
    }
    QFile published(asset + QStringLiteral(".sha256sum"));
    ASSERT_TRUE(published.open(QIODevice::WriteOnly));
    published.write(sums);
    published.close();

    Installed installed;
    ASSERT_NO_FATAL_FAILURE(InstallFromServed(root.path(), tools, installed));
    const QString error = installed.status.error();
    if (QLatin1String(c.reason).isEmpty()) {
        ASSERT_TRUE(installed.status.ok()) << error.toStdString();
        EXPECT_EQ(installed.left, QStringList{QStringLiteral("deno")});
    } else {
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
        // The reason could also be found inside a raw Python stack trace, so that is ruled out
        // separately.
        EXPECT_FALSE(error.contains(QStringLiteral("Traceback"))) << error.toStdString();
        EXPECT_TRUE(installed.left.isEmpty()) << installed.left.join(u' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Releases, DenoReleaseTest,
    ::testing::Values(DenoReleaseCase{"ChecksumFileListsAnotherArchiveFirst", "other-listed-first", ""},
                      DenoReleaseCase{"ArchiveWithoutDeno", "no-deno", "holds no file named deno"},
                      DenoReleaseCase{"ArchiveOverItsBound", "huge-archive", "larger than the 200 MiB"}),
    [](const auto& info) { return std::string(info.param.name); });

// No asset name is set, so the installer's own default applies. The served folder is empty, so
// whatever it requests under /nothing/ is answered with 404, and that code must reach the error
// text.
TEST(DenoInstaller, MissingReleaseSaysWhy)
{
    QTemporaryDir root;
    LocalHttpServer server(root.path());
    ASSERT_TRUE(server.ok());
    DenoInstaller installer;
    installer.setToolFolder(root.path());
    installer.setReleaseUrl(server.url(QStringLiteral("/nothing/")));
    QSignalSpy spy(&installer, &DenoInstaller::finished);
    installer.install();
    ASSERT_TRUE(spy.wait(60000));
    const Status status = spy.at(0).at(0).value<Status>();
    EXPECT_TRUE(status.error().contains(QStringLiteral("HTTP 404"))) << status.error().toStdString();
    EXPECT_FALSE(QFile::exists(installer.denoPath()));
}

} // namespace
