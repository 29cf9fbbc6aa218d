#pragma once
// What the update code reads from a release: asset names, checksum lists, the armored signing key
// and the tool's version text.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVersionNumber>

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
// The SHA-256 a published checksum file (Deno's ".sha256sum") gives name, as raw bytes: the line
// "<hex>  <name>" (the name may carry a folder) where lines name files, else the file's only
// 64-digit hexadecimal word.
Result<QByteArray> publishedSha256(const QByteArray& text, const QString& name);

// The binary key packets of an ASCII-armored OpenPGP public key block (its checksum line checked
// when there is one).
Result<QByteArray> dearmorPublicKey(const QByteArray& armored);

// The first public key of a run of binary key packets: its packets (from its public-key packet up to
// the next one) and its fingerprint in upper-case hexadecimal (version 4: SHA-1; 5 and 6: SHA-256).
struct PublicKey
{
    QByteArray packets;
    QString fingerprint;
};
Result<PublicKey> firstPublicKey(const QByteArray& packets);

// The release date in the tool's `--version` answer ("2023.03.04", "2025.11.12.232923",
// "2025.12.08 (nightly)"), or nothing when the answer is not a version.
std::optional<QDate> toolVersionDate(const QString& versionText);
// The version in the tool's `--version` answer or in a release tag, as numbers ("2025.12.08.232923"
// gives 2025.12.8.232923), in the tool's own order; null when the text is not a version.
QVersionNumber toolVersionNumber(const QString& versionText);

// What a release's update rules (the "_update_spec" file published beside its assets) say for one
// system. Each rule is a line "lock <tag> <pattern>", or "lockV2 <repository> <tag> <pattern>" (a
// file with any lockV2 line is read by those of the channel's repository alone); the first rule
// whose pattern (a regular expression matched from the start) matches the system's identifier
// ("<variant> Python <version> (<implementation> <machine> <bits>) - <platform> (<OpenSSL>, <libc>)")
// decides: a version tag holds the system at that version; another tag refuses exactly that release.
struct UpdateHold
{
    enum class Kind { None, HeldAt, Refused };
    Kind kind = Kind::None;
    QString version; // HeldAt: the version the system is kept at
};
UpdateHold applyUpdateRules(const QString& text, const QString& repository, const QString& identifier,
                            const QString& releaseTag);
// Whether a release's update rules have any rule at all (the identifier is then worth asking for).
bool hasUpdateRules(const QString& text);

// Whether a tool of that release takes `--js-runtimes`.
bool toolTakesJsRuntimes(const QDate& release);

} // namespace vantelo
