#include "tool/updates/signature.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include "platform/process.h"
#include "tool/updates/files.h"
#include "tool/updates/releasefiles.h"

namespace vantelo {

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

void verifySignature(QObject* owner, const QString& verifier, const QByteArray& armoredKey,
                     const QString& signatureFile, const QString& dataFile, const QString& workFolder,
                     std::function<void(Status)> done)
{
    auto later = [owner, done](Status status) { QTimer::singleShot(0, owner, [done, status] { done(status); }); };
    if (verifier.isEmpty() || !QFileInfo(verifier).isExecutable()) {
        later(fail(QObject::tr("The release's signature cannot be checked: the program gpgv (GnuPG) was not "
                               "found. Install it (Debian package gpgv) and try again.")));
        return;
    }
    const Result<QByteArray> key = dearmorPublicKey(armoredKey);
    if (!key) {
        later(fail(key.error()));
        return;
    }
    const QString keyring = workFolder + QStringLiteral("/trusted.gpg");
    QFile ring(keyring);
    if (!ring.open(QIODevice::WriteOnly | QIODevice::Truncate) || ring.write(*key) != key->size() || !ring.flush()) {
        later(fail(QObject::tr("%1 could not be written: %2").arg(keyring, ring.errorString())));
        return;
    }
    ring.close();

    RunRequest request;
    request.tool = verifier;
    request.folder = workFolder;
    request.arguments = {QStringLiteral("--homedir"),
                         workFolder,
                         QStringLiteral("--status-fd"),
                         QStringLiteral("1"),
                         QStringLiteral("--keyring"),
                         keyring,
                         signatureFile,
                         dataFile};
    request.limits.deadline = std::chrono::seconds(60);
    runInBackground(owner, request, [done](const RunOutput& output) {
        const QString status = QString::fromUtf8(output.out);
        const bool good = output.completed() && output.exitStatus == 0 &&
                          status.contains(QStringLiteral("[GNUPG:] GOODSIG ")) &&
                          status.contains(QStringLiteral("[GNUPG:] VALIDSIG "));
        if (good) {
            done(success());
            return;
        }
        if (output.end == RunEnd::NotStarted) {
            done(fail(QObject::tr("The release's signature could not be checked: gpgv %1.").arg(describeRun(output))));
            return;
        }
        QString why = QObject::tr("it is not a good signature by the trusted key");
        if (status.contains(QStringLiteral("[GNUPG:] NO_PUBKEY ")))
            why = QObject::tr("it was made by another key than the trusted one");
        else if (status.contains(QStringLiteral("[GNUPG:] BADSIG ")))
            why = QObject::tr("the list was changed after it was signed");
        done(fail(QObject::tr("The release's checksum list failed the signature check: %1.").arg(why)));
    });
}

} // namespace vantelo
