#include "downloads/downloadsettings.h"

#include <algorithm>

namespace vantelo {

DownloadSettings downloadSettingsOf(const AppSettings& settings)
{
    return {std::clamp(settings.simultaneousDownloads, 1, 4), qualityFromWord(settings.quality)};
}

void keepDownloadSettings(AppSettings& settings, const DownloadSettings& downloads)
{
    settings.simultaneousDownloads = std::clamp(downloads.simultaneousDownloads, 1, 4);
    // The tool's own choice is the default: it leaves the key out of a file that lacks it.
    settings.quality = downloads.quality == Quality::Best ? QString() : qualityWord(downloads.quality);
}

} // namespace vantelo
