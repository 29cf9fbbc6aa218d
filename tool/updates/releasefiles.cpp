#include "tool/updates/releasefiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

namespace vantelo {

QString toolAssetName()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("yt-dlp_macos");
#else
    return QStringLiteral("yt-dlp");
#endif
}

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
        if (!found.isEmpty() && found != sum)
            return fail(QObject::tr("The checksum list names %1 twice with different checksums.").arg(name));
        found = sum;
    }
    if (found.isEmpty())
        return fail(QObject::tr("The checksum list has no checksum for %1.").arg(name));
    return found;
}

Result<QByteArray> firstSha256(const QByteArray& text)
{
    static const QRegularExpression word(QStringLiteral("(?<![0-9A-Fa-f])[0-9A-Fa-f]{64}(?![0-9A-Fa-f])"));
    const QRegularExpressionMatch m = word.match(QString::fromUtf8(text));
    if (!m.hasMatch())
        return fail(QObject::tr("The published checksum is not a SHA-256 checksum."));
    return QByteArray::fromHex(m.captured(0).toLatin1());
}

Result<QByteArray> fileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QObject::tr("%1 could not be read: %2").arg(path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return fail(QObject::tr("%1 could not be read: %2").arg(path, file.errorString()));
    return hash.result();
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
        const quint32 want =
            sum.size() == 3 ? (quint32(quint8(sum[0])) << 16) | (quint32(quint8(sum[1])) << 8) | quint32(quint8(sum[2]))
                            : 0xFFFFFFFFu;
        if (want != crc24(decoded.decoded))
            return fail(QObject::tr("The signing key is damaged (its armor checksum does not match)."));
    }
    return decoded.decoded;
}

std::optional<QDate> toolVersionDate(const QString& versionText)
{
    static const QRegularExpression version(QStringLiteral("^\\s*(\\d{4})\\.(\\d{2})\\.(\\d{2})(?:\\.\\d+)?(?:\\s|$)"));
    const QRegularExpressionMatch m = version.match(versionText);
    if (!m.hasMatch())
        return std::nullopt;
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
