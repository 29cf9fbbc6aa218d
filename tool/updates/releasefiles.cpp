/*
 * Turns the raw texts and bytes of a release into values the updater can compare: digests, key
 * packets, dates, version numbers and update rules. No call here reads a file or the network, or
 * leaves state for the next. A signing key passes through dearmorPublicKey first and then
 * firstPublicKey. For the rules, hasUpdateRules is the cheap first question, and applyUpdateRules
 * answers once the system's identifier is known. Malformed input gives a failed Result, an empty
 * optional or a null version number; a malformed rule is passed over.
 */
#include "tool/updates/releasefiles.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>

namespace vantelo {

QString toolAssetName()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("yt-dlp_macos");
#else
    return QStringLiteral("yt-dlp");
#endif
}

// Qt reports the ARM processor as arm64 while the archives say aarch64, so the name is mapped, not
// passed through. Any other processor gives an empty text, to be tested before building an
// address.
QString denoAssetName()
{
    const QString cpu = QSysInfo::currentCpuArchitecture();
    QString arch;
    if (cpu == u"x86_64")
        arch = QStringLiteral("x86_64");
    else if (cpu == u"arm64")
        arch = QStringLiteral("aarch64");
    else
        return {};
#ifdef Q_OS_MACOS
    return QStringLiteral("deno-%1-apple-darwin.zip").arg(arch);
#else
    return QStringLiteral("deno-%1-unknown-linux-gnu.zip").arg(arch);
#endif
}

Result<QByteArray> listedSha256(const QByteArray& list, const QString& name)
{
    static const QRegularExpression line(QStringLiteral("^([0-9A-Fa-f]{64}) [ *](.+)$"));
    QByteArray found;
    for (const QByteArray& raw : list.split('\n')) {
        const QString text = QString::fromUtf8(raw).remove(u'\r');
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch() || m.captured(2) != name)
            continue;
        const QByteArray sum = QByteArray::fromHex(m.captured(1).toLatin1());
        // The sums are compared as bytes, so a repeated line that differs only in the letter case
        // of its digits still agrees. The loop goes on after a find because a conflicting line may
        // come later.
        if (!found.isEmpty() && found != sum)
            return fail(QObject::tr("The checksum list names %1 twice with different checksums.").arg(name));
        found = sum;
    }
    if (found.isEmpty())
        return fail(QObject::tr("The checksum list has no checksum for %1.").arg(name));
    return found;
}

Result<QByteArray> publishedSha256(const QByteArray& text, const QString& name)
{
    static const QRegularExpression named(QStringLiteral("^\\s*([0-9A-Fa-f]{64})\\s+\\*?(\\S.*?)\\s*$"));
    // The look-around on both sides demands exactly 64 digits in a row, so half of a 128-digit
    // SHA-512 value is not taken for a SHA-256.
    static const QRegularExpression word(QStringLiteral("(?<![0-9A-Fa-f])[0-9A-Fa-f]{64}(?![0-9A-Fa-f])"));
    const QString content = QString::fromUtf8(text);
    QByteArray found;
    // Set by any line with a digest and a name, even another file's. It keeps a list that lacks
    // the wanted name from reaching the lone-digest search below, which could return the digest of
    // a different file.
    bool namesFiles = false;
    for (const QString& line : content.split(u'\n')) {
        const QRegularExpressionMatch m = named.match(line);
        if (!m.hasMatch())
            continue;
        namesFiles = true;
        const QString listed = m.captured(2).section(u'/', -1).section(u'\\', -1);
        if (listed != name)
            continue;
        const QByteArray sum = QByteArray::fromHex(m.captured(1).toLatin1());
        if (!found.isEmpty() && found != sum)
            return fail(QObject::tr("The published checksum file names %1 twice with different checksums.").arg(name));
        found = sum;
    }
    if (!found.isEmpty())
        return found;
    if (namesFiles)
        return fail(QObject::tr("The published checksum file has no checksum for %1.").arg(name));
    QStringList words;
    for (auto it = word.globalMatch(content); it.hasNext();)
        words << it.next().captured(0);
    if (words.isEmpty())
        return fail(QObject::tr("The published checksum is not a SHA-256 checksum."));
    if (words.size() > 1)
        return fail(QObject::tr("The published checksum file has several checksums and none named %1.").arg(name));
    return QByteArray::fromHex(words.first().toLatin1());
}

namespace {

// CRC-24 of RFC 4880, section 6.1.
quint32 crc24(const QByteArray& data)
{
    quint32 crc = 0xB704CEu;
    for (const char c : data) {
        crc ^= static_cast<quint32>(static_cast<unsigned char>(c)) << 16;
        for (int i = 0; i < 8; ++i) {
            crc <<= 1;
            // Bit 24 is the one just shifted out. The constant has that bit set too, so the
            // exclusive-or also clears it and the register is back within 24 bits before the next
            // shift.
            if (crc & 0x1000000u)
                crc ^= 0x1864CFBu;
        }
    }
    return crc & 0xFFFFFFu;
}

} // namespace

Result<QByteArray> dearmorPublicKey(const QByteArray& armored)
{
    const QString text = QString::fromUtf8(armored);
    const QStringList lines = text.split(u'\n');
    qsizetype i = 0;
    while (i < lines.size() && lines[i].trimmed() != u"-----BEGIN PGP PUBLIC KEY BLOCK-----")
        ++i;
    if (i == lines.size())
        return fail(QObject::tr("The signing key is not an armored OpenPGP public key."));
    ++i;
    // Armor headers ("Comment: ...") end at the first empty line.
    while (i < lines.size() && !lines[i].trimmed().isEmpty())
        ++i;
    QByteArray body;
    QString checksum;
    bool ended = false;
    // The index stands on the empty line, which the increment steps over. Without an empty line it
    // is already past the end, the loop does not run, and ended stays false, which fails below.
    for (++i; i < lines.size(); ++i) {
        const QString l = lines[i].trimmed();
        if (l == u"-----END PGP PUBLIC KEY BLOCK-----") {
            ended = true;
            break;
        }
        if (l.startsWith(u'='))
            checksum = l.mid(1);
        else
            body += l.toLatin1();
    }
    const auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
    if (!ended || !decoded || decoded.decoded.isEmpty())
        return fail(QObject::tr("The signing key is not an armored OpenPGP public key."));
    if (!checksum.isEmpty()) {
        const QByteArray sum = QByteArray::fromBase64(checksum.toLatin1());
        // Three bytes are joined highest first: 12 34 56 becomes 0x123456. Any other size gives a
        // value wider than 24 bits, which crc24 cannot return, so a malformed checksum fails just
        // like a wrong one.
        const quint32 want =
            sum.size() == 3 ? (quint32(quint8(sum[0])) << 16) | (quint32(quint8(sum[1])) << 8) | quint32(quint8(sum[2]))
                            : 0xFFFFFFFFu;
        if (want != crc24(decoded.decoded))
            return fail(QObject::tr("The signing key is damaged (its armor checksum does not match)."));
    }
    return decoded.decoded;
}

// Steps from packet header to packet header up to a second public-key packet or the end. Packets
// after the first key stay with it; a packet ahead of it fails the whole input.
Result<PublicKey> firstPublicKey(const QByteArray& packets)
{
    const auto bad = [] { return fail(QObject::tr("The signing key is not an OpenPGP public key.")); };
    const auto* data = reinterpret_cast<const unsigned char*>(packets.constData());
    const qsizetype size = packets.size();
    qsizetype at = 0;
    qsizetype keyStart = -1;
    qsizetype keyEnd = size;
    QByteArray keyBody;
    while (at < size) {
        const qsizetype packetStart = at;
        const unsigned char head = data[at++];
        if (!(head & 0x80))
            return bad();
        int tag = 0;
        qint64 length = 0;
        if (head & 0x40) { // the new packet format
            tag = head & 0x3f;
            if (at >= size)
                return bad();
            const unsigned char first = data[at++];
            if (first < 192) {
                length = first;
            } else if (first < 224) {
                if (at >= size)
                    return bad();
                // Two-byte lengths begin at 192, where the one-byte form ends: bytes 200 and 10
                // give (8 << 8) + 10 + 192 = 2250.
                length = ((qint64(first) - 192) << 8) + data[at++] + 192;
            } else if (first == 255) {
                if (at + 4 > size)
                    return bad();
                length = (qint64(data[at]) << 24) | (qint64(data[at + 1]) << 16) | (qint64(data[at + 2]) << 8) |
                         qint64(data[at + 3]);
                at += 4;
            } else {
                return bad(); // partial lengths are not used in keys
            }
        } else { // the old packet format
            // The tag is in bits 2 to 5, and the low two bits choose the size of the length: 0x99
            // is tag 6 with two length bytes. Code 3, a length left open, is refused.
            tag = (head >> 2) & 0x0f;
            const int lengthBytes = (head & 3) == 0 ? 1 : (head & 3) == 1 ? 2 : (head & 3) == 2 ? 4 : 0;
            if (lengthBytes == 0 || at + lengthBytes > size)
                return bad();
            for (int i = 0; i < lengthBytes; ++i)
                length = (length << 8) | data[at++];
        }
        // Compared with what is left, in 64 bits, so a huge four-byte length cannot overflow.
        // After this check mid() and the step to the next packet stay within the data.
        if (length > size - at)
            return bad();
        if (tag == 6) { // a public key
            if (keyStart >= 0) {
                keyEnd = packetStart;
                break;
            }
            keyStart = packetStart;
            keyBody = packets.mid(at, length);
        } else if (keyStart < 0) {
            return bad();
        }
        at += length;
    }
    if (keyStart < 0 || keyBody.isEmpty())
        return bad();
    // The fingerprint is a digest over a fixed lead byte, the body's length and the body. This
    // lead is built here, not copied from the packet, so both header formats give one key the same
    // fingerprint. A version 4 body of 269 bytes is led by 0x99 0x01 0x0D.
    QByteArray hashed;
    QCryptographicHash::Algorithm algorithm = QCryptographicHash::Sha1;
    const quint32 n = quint32(keyBody.size());
    switch (keyBody[0]) {
    case 4:
        if (n > 0xffff)
            return bad();
        hashed.append(char(0x99)).append(char(n >> 8)).append(char(n & 0xff));
        break;
    case 5:
    case 6:
        algorithm = QCryptographicHash::Sha256;
        hashed.append(char(keyBody[0] == 5 ? 0x9a : 0x9b))
            .append(char(n >> 24))
            .append(char((n >> 16) & 0xff))
            .append(char((n >> 8) & 0xff))
            .append(char(n & 0xff));
        break;
    default:
        return fail(
            QObject::tr("The signing key is of an OpenPGP version that is not supported (%1).").arg(int(keyBody[0])));
    }
    hashed += keyBody;
    PublicKey key;
    key.packets = packets.mid(keyStart, keyEnd - keyStart);
    key.fingerprint = QString::fromLatin1(QCryptographicHash::hash(hashed, algorithm).toHex().toUpper());
    return key;
}

std::optional<QDate> toolVersionDate(const QString& versionText)
{
    static const QRegularExpression version(QStringLiteral("^\\s*(\\d{4})\\.(\\d{2})\\.(\\d{2})(?:\\.\\d+)?(?:\\s|$)"));
    const QRegularExpressionMatch m = version.match(versionText);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks digits only, so month 13 or day 31 of a short month gets this far and is
    // stopped by isValid().
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool toolTakesJsRuntimes(const QDate& release)
{
    return release.isValid() && release >= QDate(2025, 11, 12);
}

} // namespace vantelo

namespace vantelo {

// Leading zeros vanish, so 1.03 equals 1.3, and the v of a tag such as v1.2 is dropped. A text
// with an extra number ranks higher: 1.2.1 is newer than 1.2.
QVersionNumber toolVersionNumber(const QString& versionText)
{
    static const QRegularExpression version(QStringLiteral("^\\s*v?(\\d+(?:\\.\\d+)*)(?:\\s|$)"));
    const QRegularExpressionMatch m = version.match(versionText);
    return m.hasMatch() ? QVersionNumber::fromString(m.captured(1)) : QVersionNumber();
}

namespace {

struct UpdateRule
{
    QString tag;
    QString pattern;
};

QList<UpdateRule> updateRules(const QString& text, const QString& repository)
{
    const QStringList lines = text.split(u'\n');
    const bool second = std::any_of(lines.begin(), lines.end(),
                                    [](const QString& l) { return l.startsWith(QStringLiteral("lockV2 ")); });
    const QString prefix = second ? QStringLiteral("lockV2 ") + repository + u' ' : QStringLiteral("lock ");
    QList<UpdateRule> rules;
    for (QString line : lines) {
        line.remove(u'\r');
        if (!line.startsWith(prefix))
            continue;
        // With the prefix gone, "1.2 zip Python 3" splits at its first blank into the tag 1.2 and
        // the pattern "zip Python 3"; later blanks belong to the pattern. A line without a tag or
        // a pattern separator is passed over.
        const QString rest = line.mid(prefix.size());
        const qsizetype space = rest.indexOf(u' ');
        if (space <= 0)
            continue;
        rules.append({rest.left(space), rest.mid(space + 1)});
    }
    return rules;
}

} // namespace

// Looser than updateRules: the words count anywhere in a line and for any repository. A true
// answer may still lead to no applicable rule, but after a false one applyUpdateRules would find
// none.
bool hasUpdateRules(const QString& text)
{
    // Every rule is on a line that begins with one of the two words.
    return text.contains(QStringLiteral("lock ")) || text.contains(QStringLiteral("lockV2 "));
}

UpdateHold applyUpdateRules(const QString& text, const QString& repository, const QString& identifier,
                            const QString& releaseTag)
{
    static const QRegularExpression versionTag(QStringLiteral("^(?:\\d+\\.)*\\d+$"));
    for (const UpdateRule& rule : updateRules(text, repository)) {
        const QRegularExpression pattern(rule.pattern);
        if (!pattern.isValid())
            continue;
        // Anchored at the start only: the pattern "zip Python 3" also matches "zip Python 3.12",
        // so a pattern has to spell out its own end where that matters.
        if (!pattern
                 .match(identifier, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
                 .hasMatch())
            continue;
        // Returned even when that version equals the release or is newer; comparing the two is
        // left to the caller.
        if (versionTag.match(rule.tag).hasMatch())
            return {UpdateHold::Kind::HeldAt, rule.tag};
        if (rule.tag != releaseTag)
            continue;
        return {UpdateHold::Kind::Refused, {}};
    }
    return {};
}

} // namespace vantelo
