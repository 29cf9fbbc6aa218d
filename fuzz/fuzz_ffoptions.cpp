// An FFmpeg option text as a preset or a caller may give it: read as output options and as
// input options; on success the options are routed to the encoders the text names and
// tried on a scratch encoder context.
#include "encoder/ffoptions.h"
#include "fuzz/fuzz_check.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));

    const vantelo::Result<TFFOutputSettings> parsed = ffParseOutputOptions(text);
    if (!parsed) {
        FUZZ_CHECK(!parsed.error().isEmpty());
    } else {
        const TFFOutputSettings& s = parsed.value();
        FUZZ_CHECK(s.Channels >= 0 && s.Channels <= 64);
        FUZZ_CHECK(s.SampleRate >= 0);
        FUZZ_CHECK(s.Width >= 0 && s.Height >= 0);
        FUZZ_CHECK(s.FrameRate.den > 0 && s.FrameRate.num >= 0);
        FUZZ_CHECK(s.RecordingTime == -1 || s.RecordingTime > 0);
        for (const TFFCodecOption& o : s.CodecOptions)
            FUZZ_CHECK(!o.Key.isEmpty());
        for (const QByteArray& name : {s.VideoCodec, s.AudioCodec}) {
            const AVCodec* codec = ffFindEncoder(name);
            if (!codec)
                continue;
            AVDictionary* dict = ffEncoderOptions(s, codec);
            FUZZ_CHECK(av_dict_get(dict, "threads", nullptr, 0) != nullptr);
            av_dict_free(&dict);
            if (const vantelo::Status checked = ffCheckEncoderOptions(s, codec); !checked)
                FUZZ_CHECK(!checked.error().isEmpty());
        }
    }

    if (const vantelo::Result<TFFInputSettings> input = ffParseInputOptions(text); !input)
        FUZZ_CHECK(!input.error().isEmpty());
    return 0;
}
