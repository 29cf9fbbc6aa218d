/*
 * Turns command-line style option text into settings, and settings into an encoder's option
 * dictionary. The text is split at whitespace and walked argument by argument; a name is compared
 * with the fixed options first and then looked up in FFmpeg's own option tables, so an unknown
 * name already fails while parsing. Values of codec and format options stay text at that point.
 * ffEncoderOptions later picks those that fit one encoder, and ffCheckEncoderOptions tries them on
 * a throwaway context. The functions share no changing state.
 */
#include "encoder/ffoptions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/eval.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include <cerrno>
#include <cmath>
#include <cstdlib>

// For a code FFmpeg has no text for, av_strerror still writes a generic message, so the result can
// go into an error message as it is.
QString ffErrorText(int errnum)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(errnum, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

// FFmpeg removes the options it consumed from the dictionary, so what is left was not recognised.
// Gives the first such key, or an empty one when all were used, and frees the dictionary in both
// cases; the caller's pointer is null afterwards.
QByteArray ffTakeUnusedOption(AVDictionary** options)
{
    const AVDictionaryEntry* left = av_dict_get(*options, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    // The key is copied because the entry dies with the dictionary on the next line.
    const QByteArray key = left ? QByteArray(left->key) : QByteArray();
    av_dict_free(options);
    return key;
}

// Quotes and backslashes have no special meaning, so a value cannot contain whitespace. Runs of
// blanks count as one separator: "-r  25 " gives "-r" and "25", and blank text gives an empty
// list.
QList<QByteArray> ffSplitOptionText(const QByteArray& text)
{
    QList<QByteArray> out;
    QByteArray cur;
    for (char ch : text) {
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v') {
            if (!cur.isEmpty()) {
                out.append(cur);
                cur.clear();
            }
        } else {
            cur.append(ch);
        }
    }
    // The last word has no separator after it, so it is added here.
    if (!cur.isEmpty())
        out.append(cur);
    return out;
}

namespace {

// The media type a stream specifier selects: 'v', 'a', 0 for none; -1 when unsupported.
int specifierMedia(const QByteArray& specifier)
{
    if (specifier.isEmpty())
        return 0;
    // Only the first stream of a type can be named: "a:0" is cut to "a", while "a:1" stays whole
    // and ends as -1.
    QByteArray s = specifier;
    if (s.endsWith(":0"))
        s.chop(2);
    if (s == "v" || s == "V")
        return 'v';
    if (s == "a")
        return 'a';
    return -1;
}

bool parseInt(const QByteArray& value, qint64 min, qint64 max, qint64& out)
{
    // like the command line's parse_number: a number that is a whole value in range
    char* tail = nullptr;
    // NaN compares false with everything, so it is refused before any conversion.
    const double d = av_strtod(value.constData(), &tail);
    // The first test refuses text without a number, the second refuses anything after it.
    // av_strtod understands SI suffixes, so "48k" passes as 48000, while "2.5" fails the
    // whole-value test.
    if (tail == value.constData() || *tail || std::isnan(d) || d < double(min) || d > double(max) || d != std::trunc(d))
        return false;
    out = qint64(d);
    return true;
}

// A finite number within [-limit, limit]; "nan" and "inf" are words, not numbers here.
bool parseDouble(const QByteArray& value, double limit, double& out)
{
    char* tail = nullptr;
    // out is written even when the text is refused, so callers may use it only after a true
    // result.
    out = av_strtod(value.constData(), &tail);
    return tail != value.constData() && !*tail && std::isfinite(out) && std::fabs(out) <= limit;
}

// A quality scale becomes FF_QP2LAMBDA * q in an int: larger scales are no scale of any encoder.
constexpr double kMaxQScale = 1e6;

// Searches the generic options and the private options of the codecs, without a codec context. A
// hit means only that some codec knows the name; whether the chosen encoder does is settled in
// ffEncoderOptions.
bool isCodecOption(const char* name)
{
    const AVClass* cc = avcodec_get_class();
    return av_opt_find(&cc, name, nullptr, 0, AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

// Leaves out the codecs' private options, and accepts a name only if its option has all the given
// flags; 0 asks for none.
bool isGenericCodecOption(const char* name, int flags)
{
    const AVClass* cc = avcodec_get_class();
    return av_opt_find(&cc, name, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

bool isFormatOption(const char* name)
{
    const AVClass* fc = avformat_get_class();
    return av_opt_find(&fc, name, nullptr, 0, AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

} // namespace

namespace {

// Stops at the first error with its message in error; s may then be partly filled, so the caller
// must drop it. When a single-valued option is repeated, the last one wins.
bool parseOutputOptions(const QByteArray& text, TFFOutputSettings& s, QString& error)
{
    s = TFFOutputSettings();
    const QList<QByteArray> args = ffSplitOptionText(text);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QByteArray& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') {
            error = QStringLiteral("Unexpected argument '%1' in the output options").arg(QString::fromLocal8Bit(arg));
            return false;
        }
        const QByteArray opt = arg.mid(1);
        const qsizetype colon = opt.indexOf(':');
        // The split is at the first colon, so "q:a:0" gives the name "q" and the specifier "a:0".
        const QByteArray name = colon < 0 ? opt : opt.left(colon);
        const QByteArray specifier = colon < 0 ? QByteArray() : opt.mid(colon + 1);
        if (name.isEmpty()) { // "-:v": a stream specifier without an option
            error = QStringLiteral("Unrecognized option '%1'").arg(QString::fromLocal8Bit(opt));
            return false;
        }
        const int media = specifierMedia(specifier);
        if (media < 0) {
            error = QStringLiteral("Invalid stream specifier: %1").arg(QString::fromLocal8Bit(specifier));
            return false;
        }
        const QString optText = QString::fromLocal8Bit(opt);

        // options without an argument
        if (name == "vn" || name == "an" || name == "sn" || name == "dn" || name == "y") {
            if (!specifier.isEmpty()) {
                error = QStringLiteral("Unrecognized option '%1'").arg(optText);
                return false;
            }
            if (name == "vn")
                s.DisableVideo = true;
            if (name == "an")
                s.DisableAudio = true;
            // The other flags, such as "-y", are accepted but change nothing in the settings.
            continue;
        }

        if (i + 1 >= args.size()) {
            error = QStringLiteral("Missing argument for option '%1'").arg(optText);
            return false;
        }
        // The next word is taken as the value whatever it looks like, so a negative number works;
        // "-t -5" therefore fails as a bad duration, not as a missing argument. The increment
        // keeps the loop from reading the value as an option.
        const QByteArray value = args[++i];
        const QString valueText = QString::fromLocal8Bit(value);
        auto wrongMedia = [&](int allowed) {
            if (media != 0 && media != allowed) {
                error = QStringLiteral("Option '%1' does not apply to this stream type").arg(optText);
                return true;
            }
            return false;
        };

        if (name == "c" || name == "codec" || name == "vcodec" || name == "acodec") {
            // The letter in "vcodec" or "acodec" decides the type; otherwise the specifier does,
            // and 0 sets both codecs.
            int m = name == "vcodec" ? 'v' : name == "acodec" ? 'a' : media;
            if (name.size() > 5 && media != 0) { // -vcodec:a makes no sense
                error = QStringLiteral("Unrecognized option '%1'").arg(optText);
                return false;
            }
            if (value == "copy") {
                error = QStringLiteral("Stream copy (-c copy) is not supported");
                return false;
            }
            if (m == 0 || m == 'v')
                s.VideoCodec = value;
            if (m == 0 || m == 'a')
                s.AudioCodec = value;
        } else if (name == "s") {
            if (wrongMedia('v'))
                return false;
            if (av_parse_video_size(&s.Width, &s.Height, value.constData()) < 0) {
                error = QStringLiteral("Invalid frame size: %1.").arg(valueText);
                return false;
            }
        } else if (name == "r") {
            if (wrongMedia('v'))
                return false;
            AVRational r{0, 1};
            if (av_parse_video_rate(&r, value.constData()) < 0 || r.num <= 0 || r.den <= 0) {
                error = QStringLiteral("Invalid framerate value: %1").arg(valueText);
                return false;
            }
            s.FrameRate = r;
        } else if (name == "pix_fmt") {
            if (wrongMedia('v'))
                return false;
            // The lookup only checks the name; the setting keeps the text.
            if (av_get_pix_fmt(value.constData()) == AV_PIX_FMT_NONE) {
                error = QStringLiteral("Unknown pixel format requested: %1.").arg(valueText);
                return false;
            }
            s.PixelFormat = value;
        } else if (name == "sample_fmt") {
            if (wrongMedia('a'))
                return false;
            if (av_get_sample_fmt(value.constData()) == AV_SAMPLE_FMT_NONE) {
                error = QStringLiteral("Invalid sample format '%1'").arg(valueText);
                return false;
            }
            s.SampleFormat = value;
        } else if (name == "ac" || name == "ar") {
            if (wrongMedia('a'))
                return false;
            qint64 n = 0;
            if (!parseInt(value, name == "ac" ? 1 : 1, name == "ac" ? 64 : INT_MAX, n)) {
                error =
                    QStringLiteral("Expected number for %1 but found: %2").arg(QString::fromLatin1(name), valueText);
                return false;
            }
            (name == "ac" ? s.Channels : s.SampleRate) = int(n);
        } else if (name == "t") {
            if (!specifier.isEmpty()) {
                error = QStringLiteral("Unrecognized option '%1'").arg(optText);
                return false;
            }
            int64_t us = 0;
            // The final 1 asks for a duration instead of a date, in microseconds: "00:01:30" gives
            // 90000000. That is the unit in which TFFJob compares RecordingTime with the input's
            // duration.
            if (av_parse_time(&us, value.constData(), 1) < 0 || us <= 0) {
                error = QStringLiteral("Invalid duration for -t: %1").arg(valueText);
                return false;
            }
            s.RecordingTime = us;
        } else if (name == "f") {
            if (!specifier.isEmpty()) {
                error = QStringLiteral("Unrecognized option '%1'").arg(optText);
                return false;
            }
            s.Format = value;
        } else if (name == "vf" || name == "af" || name == "filter") {
            const int m = name == "vf" ? 'v' : name == "af" ? 'a' : media;
            // A filter chain fits one media type only, so a plain "-filter" is refused. "-vf" and
            // "-af" already name their type and take no specifier.
            if (m == 0 || (name != "filter" && media != 0)) {
                error = QStringLiteral("Option '%1' needs a stream type (v or a)").arg(optText);
                return false;
            }
            (m == 'v' ? s.VideoFilters : s.AudioFilters) = value;
        } else if (name == "q" || name == "qscale" || name == "aq") {
            double q = 0;
            if (!parseDouble(value, kMaxQScale, q)) {
                error = QStringLiteral("Expected number for %1 but found: %2").arg(optText, valueText);
                return false;
            }
            const int m = name == "aq" ? 'a' : media;
            // Without a specifier, "-q 3" sets the scale for both video and audio.
            if (m == 0 || m == 'v')
                s.VideoQScale = q;
            if (m == 0 || m == 'a')
                s.AudioQScale = q;
        } else if (name == "b" || name == "ab" || name == "vb") {
            // "-b" alone means the video bit rate, as on the command line
            const char m = name == "ab" ? 'a' : name == "vb" ? 'v' : (media ? char(media) : 'v');
            // All spellings end up under the key "b": "-ab 128k" and "-b:a 128k" both store "b",
            // 'a', "128k". The suffix is left for FFmpeg to read when the option is set.
            s.CodecOptions.append({"b", m, value});
        } else if (isCodecOption(name.constData()) || ((name[0] == 'v' || name[0] == 'a' || name[0] == 's') &&
                                                       isGenericCodecOption(name.constData() + 1, 0))) {
            // The name is stored as written, with any leading type letter; ffEncoderOptions
            // removes the letter once the encoder is known. This test comes before the format one,
            // so a name known to both tables becomes a codec option.
            s.CodecOptions.append({name, char(media), value});
        } else if (isFormatOption(name.constData()) && specifier.isEmpty()) {
            s.FormatOptions.append({name, value});
        } else {
            error = QStringLiteral("Unrecognized option '%1'").arg(optText);
            return false;
        }
    }
    return true;
}

// Every option here needs a value, and stream specifiers are not split off. On failure, format and
// options may hold what was read before the bad argument.
bool parseInputOptions(const QByteArray& text, QByteArray& format, QList<QPair<QByteArray, QByteArray>>& options,
                       QString& error)
{
    format.clear();
    options.clear();
    const QList<QByteArray> args = ffSplitOptionText(text);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QByteArray& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') {
            error = QStringLiteral("Unexpected argument '%1' in the input options").arg(QString::fromLocal8Bit(arg));
            return false;
        }
        if (i + 1 >= args.size()) {
            error = QStringLiteral("Missing argument for option '%1'").arg(QString::fromLocal8Bit(arg.mid(1)));
            return false;
        }
        const QByteArray name = arg.mid(1);
        const QByteArray value = args[++i];
        if (name == "f") {
            // The format name is stored without being looked up.
            format = value;
        } else if (isFormatOption(name.constData())) {
            options.append({name, value});
        } else {
            error = QStringLiteral("Unrecognized option '%1'").arg(QString::fromLocal8Bit(name));
            return false;
        }
    }
    return true;
}

} // namespace

vantelo::Result<TFFOutputSettings> ffParseOutputOptions(const QByteArray& text)
{
    TFFOutputSettings settings;
    QString error;
    // The partly filled settings are dropped on failure, so the caller gets either complete
    // settings or the message.
    if (!parseOutputOptions(text, settings, error))
        return vantelo::fail(error);
    return settings;
}

vantelo::Result<TFFInputSettings> ffParseInputOptions(const QByteArray& text)
{
    TFFInputSettings settings;
    QString error;
    if (!parseInputOptions(text, settings.Format, settings.Options, error))
        return vantelo::fail(error);
    return settings;
}

// Accepts an encoder's name, such as "libx264", or a codec's name, such as "h264", for which
// FFmpeg's default encoder is taken. The encoder name goes first, so an exact choice is kept. Null
// means an empty name or no encoder found.
const AVCodec* ffFindEncoder(const QByteArray& name)
{
    if (name.isEmpty())
        return nullptr;
    if (const AVCodec* c = avcodec_find_encoder_by_name(name.constData()))
        return c;
    if (const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name.constData()))
        return avcodec_find_encoder(d->id);
    return nullptr;
}

// Builds a new dictionary that the caller owns and must release with av_dict_free. Options that do
// not fit the encoder are left out without an error, since one settings object serves both the
// video and the audio encoder.
AVDictionary* ffEncoderOptions(const TFFOutputSettings& settings, const AVCodec* codec)
{
    AVDictionary* dict = nullptr;
    const bool video = codec->type == AVMEDIA_TYPE_VIDEO;
    const char prefix = video ? 'v' : codec->type == AVMEDIA_TYPE_AUDIO ? 'a' : 's';
    const int flags = AV_OPT_FLAG_ENCODING_PARAM | (video ? AV_OPT_FLAG_VIDEO_PARAM : AV_OPT_FLAG_AUDIO_PARAM);
    const AVClass* cc = avcodec_get_class();
    const AVClass* pc = codec->priv_class;
    for (const TFFCodecOption& o : settings.CodecOptions) {
        // Media 0 means no specifier was given, so the option is offered to either encoder.
        if (o.Media && o.Media != prefix)
            continue;
        const char* key = o.Key.constData();
        // av_opt_find demands all the flags, so a decoding-only option or one for the other media
        // type is not matched. The second search covers the encoder's private options; pc is null
        // when it has none.
        if (av_opt_find(&cc, key, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) ||
            (pc && av_opt_find(&pc, key, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ)))
            av_dict_set(&dict, key, o.Value.constData(), 0);
        else if (key[0] == prefix && av_opt_find(&cc, key + 1, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ))
            av_dict_set(&dict, key + 1, o.Value.constData(), 0);
    }
    // The default is added last and only when the user gave no thread count, so an explicit
    // "-threads 2" stays.
    if (!av_dict_get(dict, "threads", nullptr, 0))
        av_dict_set(&dict, "threads", "auto", 0);
    return dict;
}

// Sets each chosen option on a temporary context, so a bad value is reported without opening the
// encoder. Settings that only clash with each other or with the frame format are not found here.
vantelo::Status ffCheckEncoderOptions(const TFFOutputSettings& settings, const AVCodec* codec)
{
    // Passing the codec also allocates its private data, which the child search below needs to
    // reach private options.
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return vantelo::fail(QStringLiteral("Out of memory"));
    AVDictionary* dict = ffEncoderOptions(settings, codec);
    vantelo::Status status;
    const AVDictionaryEntry* e = nullptr;
    // An empty key with the ignore-suffix flag matches every entry, and passing the previous entry
    // moves the walk on to the next.
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
        const int r = av_opt_set(ctx, e->key, e->value, AV_OPT_SEARCH_CHILDREN);
        if (r < 0) {
            status = vantelo::fail(QStringLiteral("Invalid value '%1' for option '%2' of encoder '%3': %4")
                                       .arg(QString::fromLocal8Bit(e->value), QString::fromLatin1(e->key),
                                            QString::fromLatin1(codec->name), ffErrorText(r)));
            // Leaves only the loop, so the dictionary and the context are still freed below; the
            // message already holds copies of the entry's texts.
            break;
        }
    }
    av_dict_free(&dict);
    avcodec_free_context(&ctx);
    return status;
}
