// A preset catalogue "profile.xml" on the whole road to the encoder: loaded, its format menu
// built, every offered preset (and the start-up one) chosen as a menu click chooses it, its
// fields turned into the option text and the output name of a conversion job, and the
// option text read by the encoder's option reader.
#include "conversion/catalogue.h"
#include "conversion/outputoptions.h"
#include "encoder/ffoptions.h"
#include "fuzz/fuzz_check.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <QDir>

#include <cstddef>
#include <cstdint>

using namespace vantelo;

namespace {

// A folder that does not exist, so that the first output name is free.
const QString kOutputDir = QStringLiteral("/nonexistent-vantelo-fuzz/out");

void choose(const TProfileCatalogue& catalogue, const QString& name, TPresetFields& f)
{
    f.Profilename = name;
    catalogue.GetProfile(f);
    FUZZ_CHECK(f.Profilename == name);
    FUZZ_CHECK(f.sOutputType == QLatin1String("Audio") || f.sOutputType == QLatin1String("Video"));
    FUZZ_CHECK(f.LFileExt.isEmpty() || f.LFileExt.startsWith(QLatin1Char('.')));
    if (f.sOutputType == QLatin1String("Audio"))
        FUZZ_CHECK(f.LVideoCodec.isEmpty() && f.LFrameSize.isEmpty() && f.LVideoBitRate.isEmpty() &&
                   f.LFrameRate.isEmpty());

    // The converted file lies in the output folder, whatever the preset's extension.
    const QString out = QDir::cleanPath(freeOutputName(kOutputDir, QStringLiteral("/tmp/in/clip.mp4"), f.LFileExt));
    FUZZ_CHECK(out.startsWith(kOutputDir + QLatin1Char('/')));
    FUZZ_CHECK(!out.mid(kOutputDir.size() + 1).contains(QLatin1Char('/')));

    const QByteArray text = buildOptionText(f).toLocal8Bit();
    const Result<TFFOutputSettings> parsed = ffParseOutputOptions(text);
    if (!parsed) {
        FUZZ_CHECK(!parsed.error().isEmpty());
        return;
    }
    const TFFOutputSettings& s = parsed.value();
    FUZZ_CHECK(s.DisableVideo == (f.sOutputType != QLatin1String("Video")));
    for (const QByteArray& codec : {s.VideoCodec, s.AudioCodec}) {
        if (const AVCodec* c = ffFindEncoder(codec)) {
            AVDictionary* d = ffEncoderOptions(s, c);
            av_dict_free(&d);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TProfileCatalogue catalogue;
    const vantelo::Status loaded =
        catalogue.LoadFromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!loaded) {
        FUZZ_CHECK(!loaded.error().isEmpty());
        return 0;
    }
    (void)catalogue.Problems();

    // Start-up: the fields as they stand before the catalogue is read, then "mp3_audio".
    TPresetFields f;
    f.sOutputType = QStringLiteral("Video");
    choose(catalogue, QStringLiteral("mp3_audio"), f);

    const TFormatMenu menu = catalogue.GetFormatMenu();
    int chosen = 0;
    auto click = [&](const TFormatMenuEntry& entry) {
        if (chosen++ < 64) // a menu of thousands says nothing more than one of 64
            choose(catalogue, entry.name, f);
    };
    for (const TFormatMenuGroup& g : menu.video)
        for (const TFormatMenuEntry& e : g.presets)
            click(e);
    for (const TFormatMenuEntry& e : menu.audio)
        click(e);
    return 0;
}
