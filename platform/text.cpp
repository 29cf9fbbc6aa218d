#include "platform/text.h"

#include <algorithm>

namespace vantelo {

QString boundedText(const QString& text, qsizetype maxLength, QStringView marker)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype cut = std::max<qsizetype>(0, maxLength - marker.size());
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut) + marker.toString();
}

} // namespace vantelo
