#include "support/served_site.h"

#include <QDir>
#include <QFile>

namespace vantelo::test {

bool ServedSite::start(const std::function<bool(const QString& root)>& fill)
{
    m_root = std::make_unique<QTemporaryDir>();
    if (!m_root->isValid()) {
        m_error = QStringLiteral("no temporary folder for the site");
        return false;
    }
    if (fill && !fill(m_root->path())) {
        m_error = QStringLiteral("the site's files could not be made");
        return false;
    }
    m_server = std::make_unique<LocalHttpServer>(m_root->path());
    m_error = m_server->error();
    return m_server->ok();
}

void ServedSite::stop()
{
    m_server.reset();
    m_root.reset();
}

QString ServedSite::page(const QString& name, const QString& videoPath, const QString& title) const
{
    QFile f(root() + "/" + name);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(("<html><head><title>page</title>\n<meta property=\"og:title\" content=\"" + title.toHtmlEscaped() +
             "\">\n<meta property=\"og:video\" content=\"" + url(videoPath) + "\">\n</head><body>video</body></html>\n")
                .toUtf8());
    return url("/" + name);
}

ToolFolders::ToolFolders(Tool kind)
{
    m_ok = m_dir.isValid() && QDir().mkpath(tool()) && QDir().mkpath(out());
    const QString file = tool() + QStringLiteral("/youtube-dl");
    if (kind == Tool::Packed) {
        m_ok = m_ok && QFile::link(QStringLiteral(VANTELO_BINARY_DIR "/tool/youtube-dl"), file);
        return;
    }
    m_ok = m_ok && QFile::copy(QStringLiteral(VANTELO_TEST_SUPPORT_DIR "/stand_in_tool.py"), file) &&
           QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace vantelo::test
