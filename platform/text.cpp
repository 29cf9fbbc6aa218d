/*
 * Cuts texts to a bound and turns seconds into clock notation and back; the functions share no
 * state, and only the parsing direction can refuse its input.
 */
#include "platform/text.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace vantelo {

QString boundedText(const QString& text, qsizetype maxLength, QStringView marker)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype cut = std::max<qsizetype>(0, maxLength - marker.size());
    // A cut just after a high surrogate would strand half a character: with bound 5 and a one-unit
    // marker, cut 4 becomes 3.
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut) + marker.toString();
}

QString clockText(int seconds)
{
    seconds = std::max(seconds, 0);
    const int h = seconds / 3600, m = seconds / 60 % 60, sec = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
}

std::optional<int> clockSeconds(QStringView text)
{
    const QList<QStringView> fields = text.trimmed().split(u':');
    if (fields.size() > 3)
        return std::nullopt;
    qint64 seconds = 0;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QStringView field = fields[i];
        // The first field has any number of digits (within reason), the others two.
        if (field.isEmpty() || field.size() > (i == 0 ? 6 : 2) || (i > 0 && field.size() != 2))
            return std::nullopt;
        // toInt would also take a sign, so "+5" has to be turned away here.
        for (QChar c : field)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        const int value = field.toInt();
        if (i > 0 && value >= 60)
            return std::nullopt;
        // "1:02:03" grows as 1, 62, 3723. Six leading digits and two more fields can exceed an
        // int, hence the 64-bit sum until the limit is checked.
        seconds = seconds * 60 + value;
    }
    if (seconds > 24 * 3600)
        return std::nullopt;
    return static_cast<int>(seconds);
}

} // namespace vantelo
