#pragma once
// Checking an OpenPGP detached signature against one trusted public key, with GnuPG's gpgv.

#include <QObject>
#include <QString>

#include <functional>

#include "platform/result.h"

namespace vantelo {

// gpgv on PATH (or where GnuPG is installed on macOS), or empty text.
QString findVerifier();

// Checks that signatureFile is a good signature over dataFile by armoredKey, in the background;
// done gets the outcome on owner's thread. workFolder (private to the caller) receives the key ring.
void verifySignature(QObject* owner, const QString& verifier, const QByteArray& armoredKey,
                     const QString& signatureFile, const QString& dataFile, const QString& workFolder,
                     std::function<void(Status)> done);

} // namespace vantelo
