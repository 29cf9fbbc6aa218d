#pragma once
// Test releases of the downloader tool, laid out as the release channel lays them out and served
// from 127.0.0.1: see make_release.py for the folders. Made once per test program run.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "support/local_server.h"

#ifndef VANTELO_SOURCE_DIR
#error "VANTELO_SOURCE_DIR must be defined"
#endif
#ifndef VANTELO_BINARY_DIR
#error "VANTELO_BINARY_DIR must be defined"
#endif

namespace vantelo::test {

struct TestReleases
{
    QTemporaryDir root;
    std::unique_ptr<LocalHttpServer> server;
    QString error;

    static QString packedTool() { return QStringLiteral(VANTELO_BINARY_DIR "/tool/youtube-dl"); }
    static QString newVersion() { return QStringLiteral("2099.01.01"); }
    // The folder address of one release ("good", "wrong-sum" ...), behind an optional server prefix.
    QString url(const QString& release, const QString& prefix = {}) const
    {
        return server->url(prefix + u'/' + release + u'/');
    }
    QString trustedKey() const { return root.filePath(QStringLiteral("out/trusted.asc")); }
    QString file(const QString& path) const { return root.filePath(QStringLiteral("out/") + path); }

    TestReleases()
    {
        const ProcessResult made =
            RunProgram(QStringLiteral("python3"), {QStringLiteral(VANTELO_SOURCE_DIR "/tests/tool/make_release.py"),
                                                   packedTool(), root.filePath(QStringLiteral("out")), newVersion()});
        if (!made.started || made.exitCode != 0)
            error = QStringLiteral("make_release.py failed: ") + made.text();
        server = std::make_unique<LocalHttpServer>(root.filePath(QStringLiteral("out")));
        if (!server->ok())
            error += server->error();
    }

    // The shared releases, made at first use; error says why when they could not be made.
    static TestReleases& get()
    {
        static TestReleases releases;
        return releases;
    }
};

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace vantelo::test
