#include "downloads/downloadsettings.h"

#include "platform/plist.h"
#include "platform/plistdocument.h"

#include <algorithm>

namespace vantelo {

namespace {

const QString kSimultaneous = QStringLiteral("SimultaneousDownloads");
const QString kQuality = QStringLiteral("Quality");
constexpr qint64 kMaxSettingsSize = 1 << 20;

} // namespace

DownloadSettings readDownloadSettings(const QString& settingsFile)
{
    DownloadSettings settings;
    QString text;
    ReadPlist(settingsFile, kSimultaneous, text);
    bool ok = false;
    const int count = text.trimmed().toInt(&ok);
    if (ok && count >= 1 && count <= 4)
        settings.simultaneousDownloads = count;
    text.clear();
    ReadPlist(settingsFile, kQuality, text);
    settings.quality = qualityFromWord(text);
    return settings;
}

Status writeDownloadSettings(const QString& settingsFile, const DownloadSettings& settings)
{
    Result<PlistValue> read = readPlistFile(settingsFile, kMaxSettingsSize);
    if (!read)
        return fail(read.error());
    PlistValue* root = &read.value();
    if (root->type != PlistValue::Type::Dict)
        return fail(QStringLiteral("The settings file %1 does not hold a dictionary.").arg(settingsFile));
    PlistValue count;
    count.type = PlistValue::Type::Integer;
    count.text = QString::number(std::clamp(settings.simultaneousDownloads, 1, 4));
    root->set(kSimultaneous, count);
    root->set(kQuality, PlistValue::string(qualityWord(settings.quality)));
    const Result<QByteArray> bytes = serialisePlist(*root, PlistText::Repair);
    if (!bytes)
        return fail(bytes.error());
    return writeFileAtomically(settingsFile, *bytes);
}

} // namespace vantelo
