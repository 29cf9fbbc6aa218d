#pragma once
// Checking an OpenPGP detached signature against one trusted public key, with GnuPG's gpgv.

#include <QObject>
#include <QString>

#include <functional>

#include "platform/process.h"
#include "platform/result.h"

namespace vantelo {

// gpgv on PATH (or where GnuPG is installed on macOS), or empty text.
QString findVerifier();

// Checks that signatureFile is a good signature over dataFile by armoredKey, in the background;
// done gets the outcome on owner's thread. workFolder (private to the caller) receives the key ring.
// Returns the gpgv run (stoppable until done), or none when the check failed before it.
MonitoredRun* verifySignature(QObject* owner, const QString& verifier, const QByteArray& armoredKey,
                              const QString& signatureFile, const QString& dataFile, const QString& workFolder,
                              std::function<void(Status)> done);

} // namespace vantelo
