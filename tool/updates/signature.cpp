/*
 * Proves that a file was signed by one given key, by running gpgv and reading its machine-readable
 * status lines. verifySignature unpacks the armored key, writes its first key into a key ring in
 * the work folder and starts gpgv on that ring. When the run ends, the signer named in the status
 * output has to equal the fingerprint computed from the key itself. Every failure reaches the
 * caller through done, including those found before gpgv starts.
 */
#include "tool/updates/signature.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include "platform/process.h"
#include "tool/updates/files.h"
#include "tool/updates/releasefiles.h"

namespace vantelo {

namespace {

// The primary key's fingerprint on gpgv's VALIDSIG status line ("[GNUPG:] VALIDSIG <fingerprint> <date>
// <time stamp> <expiry> <version> <reserved> <key algorithm> <hash algorithm> <class> <primary key's
// fingerprint>"), or the signing key's where the line has no tenth field; empty without the line.
QString validSigner(const QString& status)
{
    QString signer;
    for (const QString& line : status.split(u'\n')) {
        const QStringList fields = line.trimmed().split(u' ', Qt::SkipEmptyParts);
        if (fields.size() < 3 || fields[0] != u"[GNUPG:]" || fields[1] != u"VALIDSIG")
            continue;
        // The two leading words and ten values make 12 fields, so the primary key's fingerprint is
        // at index 11. Taking it lets a signature by a subkey match, since firstPublicKey computes
        // the fingerprint of the primary key.
        const QString found = fields.size() >= 12 ? fields[11] : fields[2];
        if (!signer.isEmpty() && signer != found)
            return {}; // two different signers: no single answer
        signer = found;
    }
    return signer;
}

} // namespace

QString findVerifier()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("gpgv"));
    if (!onPath.isEmpty())
        return onPath;
    // A program started from the macOS Finder gets a short PATH; GnuPG's usual homes there.
    return QStandardPaths::findExecutable(QStringLiteral("gpgv"),
                                          {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"),
                                           QStringLiteral("/usr/local/MacGPG2/bin")});
}

MonitoredRun* verifySignature(QObject* owner, const QString& verifier, const QByteArray& armoredKey,
                              const QString& signatureFile, const QString& dataFile, const QString& workFolder,
                              std::function<void(Status)> done)
{
    // Early failures are posted to the event loop, so done does not run before this function has
    // returned. A caller that stores the returned pointer would otherwise overwrite whatever done
    // had already changed. With owner as context, the call is dropped if owner is destroyed first.
    auto later = [owner, done](Status status) { QTimer::singleShot(0, owner, [done, status] { done(status); }); };
    if (verifier.isEmpty() || !QFileInfo(verifier).isExecutable()) {
        later(fail(QObject::tr("The release's signature cannot be checked: the program gpgv (GnuPG) was not "
                               "found. Install it (Debian package gpgv) and try again.")));
        return nullptr;
    }
    const Result<QByteArray> packets = dearmorPublicKey(armoredKey);
    if (!packets) {
        later(fail(packets.error()));
        return nullptr;
    }
    // Only the first key of the block is trusted, and only a signature that gpgv names as made by it.
    const Result<PublicKey> key = firstPublicKey(*packets);
    if (!key) {
        later(fail(key.error()));
        return nullptr;
    }
    const QString keyring = workFolder + QStringLiteral("/trusted.gpg");
    QFile ring(keyring);
    // The size check and the flush bring out a full disk here, where the error can be named,
    // before gpgv reads a cut-off key ring.
    if (!ring.open(QIODevice::WriteOnly | QIODevice::Truncate) || ring.write(key->packets) != key->packets.size() ||
        !ring.flush()) {
        later(fail(QObject::tr("%1 could not be written: %2").arg(keyring, ring.errorString())));
        return nullptr;
    }
    ring.close();

    RunRequest request;
    request.tool = verifier;
    request.folder = workFolder;
    // The work folder serves as GnuPG's home, so the user's own key rings and settings play no
    // part. Status lines go to descriptor 1, standard output, which is where the callback reads
    // them. gpgv expects the signature before the signed data.
    request.arguments = {QStringLiteral("--homedir"),
                         workFolder,
                         QStringLiteral("--status-fd"),
                         QStringLiteral("1"),
                         QStringLiteral("--keyring"),
                         keyring,
                         signatureFile,
                         dataFile};
    request.limits.deadline = std::chrono::seconds(60);
    const QString expected = key->fingerprint;
    return runInBackground(owner, request, [done, expected](const RunOutput& output) {
        const QString status = QString::fromUtf8(output.out);
        const QString signer = validSigner(status);
        // A zero exit status alone is not enough: the status output must also report a good
        // signature and name exactly one signer.
        const bool good = output.completed() && output.exitStatus == 0 &&
                          status.contains(QStringLiteral("[GNUPG:] GOODSIG ")) && !signer.isEmpty();
        if (good && signer.compare(expected, Qt::CaseInsensitive) == 0) {
            done(success());
            return;
        }
        if (good) {
            done(fail(QObject::tr("The release's checksum list failed the signature check: it was made by another "
                                  "key than the trusted one (%1, not %2).")
                          .arg(signer, expected)));
            return;
        }
        if (output.end == RunEnd::NotStarted) {
            done(fail(QObject::tr("The release's signature could not be checked: gpgv %1.").arg(describeRun(output))));
            return;
        }
        // This general reason also covers runs that ended without a telling status line, such as
        // one stopped by the 60-second deadline.
        QString why = QObject::tr("it is not a good signature by the trusted key");
        if (status.contains(QStringLiteral("[GNUPG:] NO_PUBKEY ")))
            why = QObject::tr("it was made by another key than the trusted one");
        else if (status.contains(QStringLiteral("[GNUPG:] BADSIG ")))
            why = QObject::tr("the list was changed after it was signed");
        done(fail(QObject::tr("The release's checksum list failed the signature check: %1.").arg(why)));
    });
}

} // namespace vantelo
