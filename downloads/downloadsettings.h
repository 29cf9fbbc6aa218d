#pragma once
// The download preferences kept in the settings file: "SimultaneousDownloads" (an integer, 1 to
// 4) and "Quality" (a quality word). A file without them, or with values out of range, gives
// the defaults: one download at a time and the tool's own choice of format.

#include <QString>

#include "platform/result.h"
#include "tool/quality.h"

namespace vantelo {

struct DownloadSettings
{
    int simultaneousDownloads = 1;
    Quality quality = Quality::Best;

    bool operator==(const DownloadSettings&) const = default;
};

DownloadSettings readDownloadSettings(const QString& settingsFile);
// Writes both keys, keeping every other entry of the file. The file must exist.
Status writeDownloadSettings(const QString& settingsFile, const DownloadSettings& settings);

} // namespace vantelo
