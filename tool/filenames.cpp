#include "tool/filenames.h"

#include "platform/text.h"

namespace vantelo {
namespace {

// Marks that turn the direction of the text around them: inside a name they make
// "photo<RLO>gpj.exe" look like "photoexe.jpg".
bool isDirectionControl(char16_t u)
{
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// Characters that a file name never keeps: the path separator, control characters (C0, DEL
// and C1, so also the ESC of terminal sequences and every line break), direction marks, and
// the two non-characters U+FFFE and U+FFFF. The kept list writes every other character as it is.
bool isReplaced(char16_t u)
{
    return u == u'/' || u < 0x20 || (u >= 0x7F && u <= 0x9F) || isDirectionControl(u) || u == 0xFFFE || u == 0xFFFF;
}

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

QString safeFileComponent(const QString& name)
{
    // One pass over the name: replaced characters become "_", a lone surrogate U+FFFD.
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            out += c;
            out += name[++i];
        } else if (c.isSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += isReplaced(c.unicode()) ? QChar(u'_') : c;
        }
    }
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

QString titleOfFileName(const QString& fileName)
{
    const qsizetype dash = fileName.lastIndexOf(u'-');
    return dash < 0 ? QString() : fileName.left(dash);
}

QString boundedTitle(const QString& title)
{
    return boundedText(title, kMaxTitleLength);
}

} // namespace vantelo
