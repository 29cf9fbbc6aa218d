#pragma once
// A local site for the link tests: video pages the tool's generic extractor understands (og:
// title, picture and video), RSS feeds it reads as playlists, served on 127.0.0.1; and a tool
// folder holding the packed tool or the stand-in.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "support/local_server.h"

namespace vantelo::test {

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

class LinkSite
{
public:
    LinkSite()
    {
        if (!m_root.isValid() || !MakeTestVideo(m_root.filePath("clip.mp4"), 1.0) ||
            !MakeTestPicture(m_root.filePath("thumb.jpg"), QStringLiteral("jpg")))
            return;
        m_server = std::make_unique<LocalHttpServer>(m_root.path());
    }
    bool ok() const { return m_server && m_server->ok(); }
    QString url(const QString& path) const { return m_server->url(path); }

    // A video page at /<name>.html whose title is `title`; the video's id is its file's base name <name>.
    // With seconds, the page also describes the video as structured data that gives its length.
    QString addPage(const QString& name, const QString& title, int seconds = -1)
    {
        QFile::link(m_root.filePath("clip.mp4"), m_root.filePath(name + ".mp4"));
        QString described;
        if (seconds >= 0) {
            const QJsonObject video{{"@context", "https://schema.org"},
                                    {"@type", "VideoObject"},
                                    {"name", title},
                                    {"contentUrl", url("/" + name + ".mp4")},
                                    {"thumbnailUrl", url("/thumb.jpg")},
                                    {"duration", QString("PT%1S").arg(seconds)},
                                    {"uploadDate", "2026-01-01"}};
            described = "<script type=\"application/ld+json\">" +
                        QString::fromUtf8(QJsonDocument(video).toJson(QJsonDocument::Compact)) + "</script>\n";
        }
        const QString html = "<html><head><title>page</title>\n" + described +
                             "<meta property=\"og:title\" content=\"" + title.toHtmlEscaped() +
                             "\">\n<meta property=\"og:image\" content=\"" + url("/thumb.jpg") +
                             "\">\n<meta property=\"og:video\" content=\"" + url("/" + name + ".mp4") +
                             "\">\n</head><body>video</body></html>\n";
        writeBytes(m_root.filePath(name + ".html"), html.toUtf8());
        return url("/" + name + ".html");
    }
    // An RSS feed at /<name>.xml with one item per (address, title), in that order.
    QString addFeed(const QString& name, const QList<std::pair<QString, QString>>& items)
    {
        QString xml =
            "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Feed</title><link>" + url("/") + "</link>\n";
        int n = 0;
        for (const auto& [address, title] : items)
            xml += "<item><title>" + title.toHtmlEscaped() + "</title><link>" + address.toHtmlEscaped() +
                   "</link><guid>g" + QString::number(++n) + "</guid></item>\n";
        xml += "</channel></rss>\n";
        writeBytes(m_root.filePath(name + ".xml"), xml.toUtf8());
        return url("/" + name + ".xml");
    }

private:
    QTemporaryDir m_root;
    std::unique_ptr<LocalHttpServer> m_server;
};

// A tool folder with the packed tool in it.
inline bool linkPackedTool(const QString& folder)
{
    return QFile::link(VANTELO_BINARY_DIR "/tool/youtube-dl", QDir(folder).filePath("youtube-dl"));
}

// A tool folder with the stand-in (tests/support/stand_in_tool.py) and a thumbnail beside it.
inline bool installStandIn(const QString& folder)
{
    const QString tool = QDir(folder).filePath("youtube-dl");
    if (!QFile::copy(VANTELO_SOURCE_DIR "/tests/support/stand_in_tool.py", tool))
        return false;
    QFile f(tool);
    return f.setPermissions(f.permissions() | QFile::ExeOwner) &&
           MakeTestPicture(QDir(folder).filePath("thumb.jpg"), QStringLiteral("jpg"));
}

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 120000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace vantelo::test
