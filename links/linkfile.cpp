#include "links/linkfile.h"

#include <QCoreApplication>
#include <QFile>

#include "platform/process.h"

namespace vantelo {

namespace {

// One line as an address, or empty text.
QString addressIn(const QString& line)
{
    if (line.size() > kMaxAddressLength || line.contains(QChar(0)))
        return {};
    const QString trimmed = line.trimmed();
    if (!trimmed.contains(QStringLiteral("://")))
        return {};
    for (QChar c : trimmed)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return {};
    return trimmed;
}

} // namespace

QStringList linksInText(const QString& text)
{
    QStringList out;
    for (const QString& line : splitOutputLines(text))
        if (const QString a = addressIn(line); !a.isEmpty())
            out << a;
    return out;
}

Result<QStringList> readLinkFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(
            QCoreApplication::translate("vantelo::LinkFile", "%1 could not be read: %2").arg(path, file.errorString()));
    QStringList out;
    QByteArray line;
    bool overlong = false; // the line read so far is longer than any address: it is passed over
    qint64 total = 0;
    auto endLine = [&] {
        if (!overlong)
            if (const QString a = addressIn(decodeUtf8Lenient(line)); !a.isEmpty())
                out << a;
        line.clear();
        overlong = false;
    };
    QByteArray chunk;
    while (total < kMaxLinkFileBytes) {
        chunk = file.read(std::min<qint64>(256 * 1024, kMaxLinkFileBytes - total));
        if (chunk.isEmpty())
            break;
        total += chunk.size();
        qsizetype start = 0;
        while (start < chunk.size()) {
            qsizetype end = start;
            while (end < chunk.size() && chunk[end] != '\n' && chunk[end] != '\r')
                ++end;
            if (!overlong) {
                line.append(chunk.constData() + start, end - start);
                // Bytes, not characters: a line of many-byte characters is bounded too.
                if (line.size() > 4 * kMaxAddressLength) {
                    overlong = true;
                    line.clear();
                }
            }
            if (end == chunk.size())
                break;
            endLine();
            start = end + 1;
        }
    }
    endLine();
    return out;
}

} // namespace vantelo
