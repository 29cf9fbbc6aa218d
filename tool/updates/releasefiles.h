#pragma once
// What the update code reads from a release: asset names, checksum lists, the armored signing key
// and the tool's version text.

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

#include "platform/result.h"

namespace vantelo {

// The tool's file in the release folder: the zip application on Linux, the bundled program on macOS.
QString toolAssetName();
// Deno's release archive for this system ("deno-x86_64-unknown-linux-gnu.zip"); empty when Deno
// publishes none for it.
QString denoAssetName();

// The SHA-256 listed for name in a GNU-style checksum list ("<hex>  <name>" or "<hex> *<name>" per
// line), as 32 raw bytes; a list with several lines for the name must agree on it.
Result<QByteArray> listedSha256(const QByteArray& list, const QString& name);
// The first 64-digit hexadecimal word of a one-file checksum (Deno's ".sha256sum"), as raw bytes.
Result<QByteArray> firstSha256(const QByteArray& text);
// The SHA-256 of a file's content.
Result<QByteArray> fileSha256(const QString& path);

// The binary key packets of an ASCII-armored OpenPGP public key block (its checksum line checked
// when there is one).
Result<QByteArray> dearmorPublicKey(const QByteArray& armored);

// The release date in the tool's `--version` answer ("2023.03.04", "2025.11.12.232923",
// "2025.12.08 (nightly)"), or nothing when the answer is not a version.
std::optional<QDate> toolVersionDate(const QString& versionText);
// Whether a tool of that release takes `--js-runtimes`.
bool toolTakesJsRuntimes(const QDate& release);

} // namespace vantelo
