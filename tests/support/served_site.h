#pragma once
// What the download tests share: a loopback site that a test suite serves from a temporary
// folder, and for each test a folder holding the packed tool (tool/) and an output folder (out/).
//
//   static test::ServedSite s_site;                 // SetUpTestSuite: s_site.start(fill); TearDown: stop()
//   QString page = s_site.page("a.html", "/slow/200000/clip.mp4");
//   test::ToolFolders folders;                      // per test; folders.ok() when made
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "support/local_server.h"

namespace vantelo::test {

class ServedSite
{
public:
    // Makes the site's folder, lets `fill` put its files there (false for a failure) and starts
    // the server; false with error() saying why when any step fails.
    bool start(const std::function<bool(const QString& root)>& fill = {});
    void stop();
    bool ok() const { return m_server && m_server->ok(); }
    QString error() const { return m_error; }
    QString root() const { return m_root ? m_root->path() : QString(); }
    QString url(const QString& path) const { return m_server ? m_server->url(path) : QString(); }
    // The server, for what it saw (requests()); only while ok().
    LocalHttpServer& server() const { return *m_server; }
    // Writes a page the tool's generic extractor reads, with its title and its video served at
    // videoPath on this site, and gives its address.
    QString page(const QString& name, const QString& videoPath, const QString& title = QStringLiteral("Clip")) const;

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<LocalHttpServer> m_server;
    QString m_error;
};

// A temporary folder with tool/ holding the packed tool (or the stand-in tool,
// tests/support/stand_in_tool.py) and an empty out/.
class ToolFolders
{
public:
    enum class Tool { Packed, StandIn };
    explicit ToolFolders(Tool tool = Tool::Packed);
    bool ok() const { return m_ok; }
    QString path() const { return m_dir.path(); }
    QString tool() const { return m_dir.path() + QStringLiteral("/tool"); }
    QString out() const { return m_dir.path() + QStringLiteral("/out"); }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

} // namespace vantelo::test
