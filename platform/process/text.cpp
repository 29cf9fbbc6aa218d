// Text of the children's output: lenient UTF-8 decoding, lines, and the chunks of a stream.
#include "platform/process/text.h"
#include "platform/process.h"

namespace vantelo {
namespace {

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// How many bytes a character starting with this byte has; 0 when no character starts so.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether the byte after the lead byte can belong to a valid character.
bool validSecond(unsigned char lead, unsigned char second)
{
    if (!isContinuation(second))
        return false;
    switch (lead) {
    case 0xE0:
        return second >= 0xA0;
    case 0xED:
        return second < 0xA0;
    case 0xF0:
        return second >= 0x90;
    case 0xF4:
        return second < 0x90;
    default:
        return true;
    }
}

} // namespace

// Length of the leading part that can be decoded now: everything except an unfinished
// character at the end that later bytes may still complete. A byte that cannot begin or
// continue a character is never held back.
qsizetype utf8ReadyLength(const QByteArray& b)
{
    const qsizetype n = b.size();
    qsizetype i = n - 1;
    while (i >= 0 && i > n - 4 && isContinuation(static_cast<unsigned char>(b.at(i))))
        --i;
    if (i < 0)
        return n;
    const unsigned char lead = static_cast<unsigned char>(b.at(i));
    const int need = sequenceLength(lead);
    const qsizetype have = n - i;
    if (need <= 1 || have >= need)
        return n;
    if (have >= 2 && !validSecond(lead, static_cast<unsigned char>(b.at(i + 1))))
        return n;
    return i;
}

namespace detail {

void appendCapped(QByteArray& buf, const char* p, qsizetype n)
{
    if (n > kPendingCap) {
        // Only the newest part can stay; one byte more than the cap lets the cut below find
        // where the kept part begins. (A read of exactly the cap has no byte before it.)
        buf.clear();
        p += n - kPendingCap - 1;
        n = kPendingCap + 1;
    }
    buf.append(p, n);
    if (buf.size() <= kPendingCap)
        return;
    const qsizetype start = buf.size() - kPendingCap;
    qsizetype cut = -1;
    for (qsizetype i = start - 1; i + 1 < buf.size(); ++i) {
        if (buf.at(i) == '\n' || buf.at(i) == '\r') {
            cut = i + 1;
            break;
        }
    }
    if (cut < 0) {
        cut = start;
        while (cut < buf.size() && isContinuation(static_cast<unsigned char>(buf.at(cut))))
            ++cut;
    }
    buf.remove(0, cut);
}

bool takeReady(QByteArray& pending, QByteArray& latest, bool streamEnded)
{
    if (pending.isEmpty())
        return false;
    const qsizetype len = streamEnded ? pending.size() : utf8ReadyLength(pending);
    if (len <= 0)
        return false;
    latest = pending.left(len);
    pending.remove(0, len);
    return true;
}

} // namespace detail
} // namespace vantelo

QString decodeUtf8Lenient(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

QStringList splitOutputLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}
