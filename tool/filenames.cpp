#include "tool/filenames.h"

namespace vantelo {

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
    if (out.toUtf8().size() > kMaxFileNameBytes) {
        const qsizetype dot = out.lastIndexOf(u'.');
        const QString ext = (dot > 0 && out.size() - dot <= 12) ? out.mid(dot) : QString();
        QString stem = out.left(out.size() - ext.size());
        const qsizetype room = kMaxFileNameBytes - ext.toUtf8().size();
        while (!stem.isEmpty() && stem.toUtf8().size() > room) {
            stem.chop(1);
            if (!stem.isEmpty() && stem.back().isHighSurrogate())
                stem.chop(1);
        }
        out = stem + ext;
    }
    return out;
}

} // namespace vantelo
