#pragma once
// Test releases of the downloader tool, laid out as the release channel lays them out and served
// from 127.0.0.1: see make_release.py for the folders. The build makes them once, in
// tests/tool/releases of the build folder; the tests serve that folder and never write to it.
#include <QDir>
#include <QFile>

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
    std::unique_ptr<LocalHttpServer> server;
    QString error;

    static QString packedTool() { return QStringLiteral(VANTELO_BINARY_DIR "/tool/youtube-dl"); }
    static QString newVersion() { return QStringLiteral("2099.01.01"); }
    // The folder address of one release ("good", "wrong-sum" ...), behind an optional server prefix.
    QString url(const QString& release, const QString& prefix = {}) const
    {
        return server->url(prefix + u'/' + release + u'/');
    }
    static QString folder() { return QStringLiteral(VANTELO_BINARY_DIR "/tests/tool/releases"); }
    QString trustedKey() const { return file(QStringLiteral("trusted.asc")); }
    QString file(const QString& path) const { return folder() + u'/' + path; }

    TestReleases()
    {
        if (!QFile::exists(trustedKey()))
            error = QStringLiteral("no test releases in %1: build the target vantelo_test_releases").arg(folder());
        server = std::make_unique<LocalHttpServer>(folder());
        if (!server->ok())
            error += server->error();
    }

    // The shared releases, served at first use; error says why when they are not there.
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
