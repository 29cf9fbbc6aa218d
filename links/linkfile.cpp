#include "links/linkfile.h"

#include <QCoreApplication>

#include "platform/process.h"
#include "platform/regularfile.h"

namespace vantelo {

namespace {

// Characters that never belong to an address: it ends before them.
bool endsAddress(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control || c == u'<' || c == u'>' || c == u'"' || c == u'`';
}

// The start of the next "http://" or "https://" (any case) at or after `from` that does not go
// on from a word ("xhttp://"), or -1.
qsizetype nextScheme(QStringView line, qsizetype from, qsizetype& schemeLength)
{
    for (qsizetype at = line.indexOf(u"://", from); at >= 0; at = line.indexOf(u"://", at + 3)) {
        for (const QStringView scheme : {QStringView(u"https"), QStringView(u"http")}) {
            const qsizetype start = at - scheme.size();
            if (start < from || line.sliced(start, scheme.size()).compare(scheme, Qt::CaseInsensitive) != 0)
                continue;
            if (start > 0 && line[start - 1].isLetterOrNumber())
                continue;
            schemeLength = scheme.size() + 3;
            return start;
        }
    }
    return -1;
}

// Drops what closes the sentence or the bracket the address stands in.
QStringView trimEnd(QStringView address)
{
    static const QString closing = QStringLiteral(".,;:!?'\"");
    for (;;) {
        if (address.isEmpty())
            return address;
        const QChar last = address.back();
        if (closing.contains(last)) {
            address.chop(1);
            continue;
        }
        const QChar open = last == u')' ? u'(' : last == u']' ? u'[' : last == u'}' ? u'{' : QChar();
        if (!open.isNull() && address.count(last) > address.count(open)) {
            address.chop(1);
            continue;
        }
        return address;
    }
}

// A line that is one word with "://" in it (a scheme other than http), as a line was once read.
QString wholeWord(QStringView line)
{
    const QStringView word = line.trimmed();
    if (word.size() > kMaxAddressLength || !word.contains(u"://"))
        return {};
    for (QChar c : word)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return {};
    return word.toString();
}

} // namespace

QStringList addressesInLine(QStringView line)
{
    QStringList out;
    if (line.size() > kMaxLinkLineLength || line.contains(QChar(0)))
        return out;
    bool sawScheme = false;
    qsizetype schemeLength = 0;
    for (qsizetype start = nextScheme(line, 0, schemeLength); start >= 0;) {
        sawScheme = true;
        qsizetype end = start + schemeLength;
        while (end < line.size() && !endsAddress(line[end]))
            ++end;
        const QStringView address = trimEnd(line.sliced(start, end - start));
        // Something must follow the scheme: a host, not only slashes.
        const QStringView rest = address.sliced(std::min(address.size(), schemeLength));
        bool hasHost = false;
        for (QChar c : rest)
            hasHost = hasHost || c != u'/';
        if (hasHost && address.size() <= kMaxAddressLength && !out.contains(address))
            out << address.toString();
        start = nextScheme(line, end, schemeLength);
    }
    if (!sawScheme)
        if (const QString word = wholeWord(line); !word.isEmpty())
            out << word;
    return out;
}

QStringList linksInText(const QString& text)
{
    QStringList out;
    for (const QString& line : splitOutputLines(text))
        out << addressesInLine(line);
    return out;
}

Result<LinkFileContent> readLinkFile(const QString& path)
{
    RegularFile file = RegularFile::open(path);
    if (!file.isOpen())
        return fail(file.problem() == RegularFile::Problem::NotRegular
                        ? QCoreApplication::translate("vantelo::LinkFile",
                                                      "%1 is not a file of links: it is a folder, a pipe or a device.")
                              .arg(path)
                        : QCoreApplication::translate("vantelo::LinkFile", "%1 could not be read: %2")
                              .arg(path, file.errorString()));
    LinkFileContent content;
    QByteArray line;
    bool overlong = false; // the line read so far is longer than any line looked at: it is passed over
    qint64 total = 0;
    auto endLine = [&] {
        if (!overlong)
            content.addresses << addressesInLine(decodeUtf8Lenient(line));
        line.clear();
        overlong = false;
    };
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    while (total < kMaxLinkFileBytes) {
        const qint64 n = file.read(chunk.data(), std::min<qint64>(chunk.size(), kMaxLinkFileBytes - total));
        if (n < 0)
            return fail(QCoreApplication::translate("vantelo::LinkFile", "%1 could not be read: %2")
                            .arg(path, file.errorString()));
        if (n == 0)
            break;
        total += n;
        qsizetype start = 0;
        while (start < n) {
            qsizetype end = start;
            while (end < n && chunk[end] != '\n' && chunk[end] != '\r')
                ++end;
            if (!overlong) {
                line.append(chunk.constData() + start, end - start);
                // Bytes, not characters: a line of many-byte characters is bounded too.
                if (line.size() > 4 * kMaxLinkLineLength) {
                    overlong = true;
                    line.clear();
                }
            }
            if (end == n)
                break;
            endLine();
            start = end + 1;
        }
    }
    if (total == kMaxLinkFileBytes) {
        // At the bound: the line is whole only if the file ends here or a line break follows.
        char next = 0;
        if (file.read(&next, 1) == 1) {
            content.unreadBytes = std::max<qint64>(file.size() - total, 1);
            if (next != '\n' && next != '\r') {
                line.clear();
                overlong = true;
            }
        }
    }
    endLine();
    return content;
}

} // namespace vantelo
