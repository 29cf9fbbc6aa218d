// Installing Deno from a local server laid out like its release channel.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "support/local_server.h"
#include "tool/updates/denoinstaller.h"

using namespace vantelo;
using namespace vantelo::test;

namespace {

const QString kAsset = QStringLiteral("deno-x86_64-unknown-linux-gnu.zip");

// A zip holding a stand-in "deno" that answers version with --version.
QByteArray denoZip(const QString& folder, const QString& version)
{
    const QString script = folder + QStringLiteral("/deno-src");
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("#!/bin/sh\necho 'deno %1 (stable, release, x86_64-unknown-linux-gnu)'\n")
                .arg(version)
                .toUtf8());
    f.close();
    const QString zip = folder + QStringLiteral("/made.zip");
    const ProcessResult made = RunProgram(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z: z.write(sys.argv[2], 'deno')"),
         zip, script});
    QFile out(zip);
    return made.exitCode == 0 && out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

struct DenoCase
{
    const char* name;
    const char* version; // what the archive's deno answers
    bool goodChecksum;   // the published checksum is the archive's
    const char* reason;  // empty: installs
};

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
    const QByteArray sum = QCryptographicHash::hash(c.goodChecksum ? zip : zip + "x", QCryptographicHash::Sha256);
    QFile published(release + u'/' + kAsset + QStringLiteral(".sha256sum"));
    ASSERT_TRUE(published.open(QIODevice::WriteOnly));
    published.write(sum.toHex() + "  " + kAsset.toUtf8() + "\n");
    published.close();

    LocalHttpServer server(root.path());
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    DenoInstaller installer;
    installer.setToolFolder(tools);
    installer.setReleaseUrl(server.url(QStringLiteral("/release")));
    installer.setAssetName(kAsset);
    QSignalSpy spy(&installer, &DenoInstaller::finished);
    installer.install();
    ASSERT_TRUE(spy.wait(120000));
    const Status status = spy.at(0).at(0).value<Status>();
    const QStringList left = QDir(tools).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (QLatin1String(c.reason).isEmpty()) {
        ASSERT_TRUE(status.ok()) << status.error().toStdString();
        EXPECT_TRUE(spy.at(0).at(1).toString().startsWith(QStringLiteral("deno ") + c.version));
        EXPECT_EQ(left, QStringList{QStringLiteral("deno")});
        EXPECT_TRUE(QFileInfo(installer.denoPath()).isExecutable());
    } else {
        EXPECT_TRUE(status.error().contains(QString::fromLatin1(c.reason))) << status.error().toStdString();
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, DenoInstallerTest,
                         ::testing::Values(DenoCase{"GoodChecksum", "2.5.6", true, ""},
                                           DenoCase{"BadChecksum", "2.5.6", false,
                                                    "does not match its published checksum"},
                                           DenoCase{"TooOldToUse", "1.46.3", true, "does not work"}),
                         [](const auto& info) { return std::string(info.param.name); });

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
