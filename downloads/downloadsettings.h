#pragma once
// The download preferences among the user's settings: "SimultaneousDownloads" (1 to 4) and
// "Quality" (a quality word). The settings store in platform/ reads and writes them with every
// other key; a file without them, or with values out of range, gives the defaults: one download
// at a time and the tool's own choice of format.

#include "platform/settings.h"
#include "tool/quality.h"

namespace vantelo {

struct DownloadSettings
{
    int simultaneousDownloads = 1;
    Quality quality = Quality::Best;

    bool operator==(const DownloadSettings&) const = default;
};

// The download preferences of the kept settings.
DownloadSettings downloadSettingsOf(const AppSettings& settings);
// Puts the download preferences into the settings to keep.
void keepDownloadSettings(AppSettings& settings, const DownloadSettings& downloads);

} // namespace vantelo
