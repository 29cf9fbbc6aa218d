#include "tool/filenames.h"

namespace vantelo {
namespace {

// The length of the longest leading part of text, cut between whole characters, that takes at
// most maxBytes in UTF-8.
qsizetype utf8Prefix(QStringView text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t u = text[i].unicode();
        const bool pair = QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const int width = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        i += pair ? 2 : 1;
    }
    return i;
}

} // namespace

QString SafeFileComponent(const QString& name)
{
    QString out = name;
    for (QChar& c : out)
        if (c == u'/' || c == QChar(0))
            c = u'_';
    if (out == u"." || out == u"..")
        return QString(out.size(), u'_');
    if (out.trimmed().isEmpty())
        return out + u'_';
    // Most file systems take 255 bytes a name, and the tool adds ".part" while it downloads, the
    // converter "_(new_N)" and its extension: long titles (in UTF-8, three bytes a CJK letter)
    // are shortened, keeping the extension and whole characters.
    if (utf8Prefix(out, kMaxFileNameBytes) < out.size()) {
        const qsizetype dot = out.lastIndexOf(u'.');
        const QString ext = (dot > 0 && out.size() - dot <= 12) ? out.mid(dot) : QString();
        const QStringView stem = QStringView(out).left(out.size() - ext.size());
        const qsizetype room = kMaxFileNameBytes - ext.toUtf8().size();
        out = stem.left(utf8Prefix(stem, room)).toString() + ext;
    }
    return out;
}

QString BoundedTitle(const QString& title)
{
    if (title.size() <= kMaxTitleLength)
        return title;
    qsizetype cut = kMaxTitleLength;
    if (title[cut - 1].isHighSurrogate())
        --cut;
    return title.left(cut);
}

} // namespace vantelo
