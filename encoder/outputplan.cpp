/*
 * Turns an option text and a file name into a checked plan, stopping at the first problem and
 * returning its reason as text. The steps build on each other: the parsed options and the file
 * name decide the container, the container decides the default encoders and which codecs fit, and
 * the chosen encoders decide which sample rates and channel counts pass. Muxer options come last
 * and are tried on a context that never opens a file. The only trace on disk is a short-lived
 * probe file in the output folder.
 */
#include "encoder/outputplan.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

using vantelo::Result;

namespace {

// Whether a new file can be made in the folder. The file system is asked itself: permission bits
// say nothing about root, read-only mounts, immutable folders or special file systems.
bool folderTakesNewFiles(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
#ifdef O_TMPFILE
    // an unnamed file leaves no trace in the folder
    int fd = ::open(path.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // These errors mean that the kernel or the file system does not know O_TMPFILE; an older
    // kernel, for one, sees a folder opened for writing and says EISDIR. Any other error, such as
    // EACCES or EROFS, is the real answer.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
#endif
    // the file system makes no unnamed files: make a named one and remove it at once
    QByteArray probe = path + "/.vantelo-probe-XXXXXX";
    // mkostemp writes the name it chose over the X's in probe, so the buffer must be writable, and
    // unlink then removes exactly that file. It never opens an existing one.
    const int named = ::mkostemp(probe.data(), O_CLOEXEC);
    if (named < 0)
        return false;
    ::close(named);
    ::unlink(probe.constData());
    return true;
}

} // namespace

Result<TFFOutputPlan> ffPlanOutput(const QString& inputName, bool hasVideo, bool hasAudio, const QString& fileName,
                                   const QByteArray& options)
{
    const Result<TFFOutputSettings> parsed = ffParseOutputOptions(options);
    if (!parsed)
        return vantelo::fail(parsed.error());
    const TFFOutputSettings& s = parsed.value();
    // Carries the reason out of resolve below, which itself returns only success or failure.
    QString error;
    if (fileName.isEmpty())
        return vantelo::fail(QStringLiteral("No output file name given"));

    const AVOutputFormat* ofmt = nullptr;
    // A format given by name wins over the file's extension: "matroska" with out.mp4 makes a
    // Matroska file.
    if (!s.Format.isEmpty()) {
        ofmt = av_guess_format(s.Format.constData(), nullptr, nullptr);
        if (!ofmt)
            return vantelo::fail(QStringLiteral("Requested output format '%1' is not a suitable output format")
                                     .arg(QString::fromLocal8Bit(s.Format)));
    } else {
        ofmt = av_guess_format(nullptr, QFile::encodeName(fileName).constData(), nullptr);
        if (!ofmt)
            return vantelo::fail(QStringLiteral("Unable to find a suitable output format for '%1'").arg(fileName));
    }

    const QFileInfo out(fileName);
    // A bare name such as out.mp4 is taken relative to the current folder.
    const QFileInfo folder(out.absolutePath());
    if (!folder.exists())
        return vantelo::fail(QStringLiteral("The output folder does not exist: '%1'").arg(folder.filePath()));
    if (!folder.isDir())
        return vantelo::fail(QStringLiteral("The output folder is not a folder: '%1'").arg(folder.filePath()));
    // Comes after the two cheaper checks, which give a more exact reason and keep the probe away
    // from a path that is not a folder.
    if (!folderTakesNewFiles(folder.filePath()))
        return vantelo::fail(QStringLiteral("The output folder is not writable: '%1'").arg(folder.filePath()));
    if (out.isDir())
        return vantelo::fail(QStringLiteral("The output name is a folder: '%1'").arg(fileName));
    // Canonical paths see through symbolic links and "..". They are empty for a missing file, so
    // without the exists() test two missing files would count as the same one.
    if (out.exists() && out.canonicalFilePath() == QFileInfo(inputName).canonicalFilePath())
        return vantelo::fail(QStringLiteral("The output file is the input file: '%1'").arg(fileName));

    // Picks the encoder for one stream type. True with a null codec means that the output simply
    // goes without that stream; false means that error holds the reason.
    auto resolve = [&](AVMediaType type, const QByteArray& name, const AVCodec*& codec) -> bool {
        codec = nullptr;
        const char* kind = type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
        if (!name.isEmpty()) {
            codec = ffFindEncoder(name);
            if (!codec) {
                error = QStringLiteral("Unknown encoder '%1'").arg(QString::fromLocal8Bit(name));
                return false;
            }
            // Encoders are looked up by name alone, so an audio encoder named for the video stream
            // is found and has to be turned away here.
            if (codec->type != type) {
                error = QStringLiteral("Invalid encoder type '%1': not a %2 encoder")
                            .arg(QString::fromLocal8Bit(name), QLatin1String(kind));
                return false;
            }
        } else {
            const AVCodecID id = av_guess_codec(ofmt, nullptr, QFile::encodeName(fileName).constData(), nullptr, type);
            if (id == AV_CODEC_ID_NONE)
                return true; // the container takes no such stream
            // audio containers name a picture codec for cover art; a video is not turned into one
            if (type == AVMEDIA_TYPE_VIDEO && ofmt->audio_codec != AV_CODEC_ID_NONE &&
                (id == AV_CODEC_ID_PNG || id == AV_CODEC_ID_MJPEG))
                return true;
            codec = avcodec_find_encoder(id);
            if (!codec) {
                error =
                    QStringLiteral("Default encoder for format %1 (codec %2) is probably disabled. Please choose an "
                                   "encoder manually.")
                        .arg(QLatin1String(ofmt->name), QLatin1String(avcodec_get_name(id)));
                return false;
            }
        }
        // Only 0 is a refusal. A negative answer means that the muxer cannot tell, and the codec
        // is let through.
        if (avformat_query_codec(ofmt, codec->id, FF_COMPLIANCE_EXPERIMENTAL) == 0) {
            error = QStringLiteral("The %1 codec '%2' cannot be stored in the %3 format")
                        .arg(QLatin1String(kind), QLatin1String(codec->name), QLatin1String(ofmt->name));
            return false;
        }
        // Named and default encoders both pass through here, so the options are checked against
        // the encoder that will be used.
        const vantelo::Status checked = ffCheckEncoderOptions(s, codec);
        error = checked.error();
        return checked.ok();
    };

    const AVCodec* venc = nullptr;
    const AVCodec* aenc = nullptr;
    // A stream that is absent or disabled is never resolved. Its encoder stays null, and a codec
    // name given for it is not looked at.
    if (hasVideo && !s.DisableVideo && !resolve(AVMEDIA_TYPE_VIDEO, s.VideoCodec, venc))
        return vantelo::fail(error);
    if (hasAudio && !s.DisableAudio && !resolve(AVMEDIA_TYPE_AUDIO, s.AudioCodec, aenc))
        return vantelo::fail(error);
    // Reached without an error when, for example, a video without sound goes to a container that
    // takes only audio.
    if (!venc && !aenc) {
        if (!hasAudio && s.DisableVideo)
            return vantelo::fail(QStringLiteral("The input '%1' has no audio stream, and the output takes no video: "
                                                "Output file does not contain any stream")
                                     .arg(inputName));
        return vantelo::fail(QStringLiteral("Output file does not contain any stream"));
    }

    if (aenc) {
        // A null list means that the encoder states no restriction. Otherwise the rate must match
        // an entry exactly: with 48000 and 24000 listed, 44100 fails.
        if (s.SampleRate > 0 && aenc->supported_samplerates) {
            bool ok = false;
            for (const int* r = aenc->supported_samplerates; *r; ++r)
                ok |= *r == s.SampleRate;
            if (!ok)
                return vantelo::fail(QStringLiteral("Specified sample rate %1 is not supported by encoder '%2'")
                                         .arg(s.SampleRate)
                                         .arg(QLatin1String(aenc->name)));
        }
        // Only the number of channels is compared, not their arrangement: with mono and stereo
        // listed, 6 fails.
        if (s.Channels > 0 && aenc->ch_layouts) {
            bool ok = false;
            for (const AVChannelLayout* l = aenc->ch_layouts; l->nb_channels; ++l)
                ok |= l->nb_channels == s.Channels;
            if (!ok)
                return vantelo::fail(QStringLiteral("%1 channels are not supported by encoder '%2'")
                                         .arg(s.Channels)
                                         .arg(QLatin1String(aenc->name)));
        }
    }
    for (const auto& o : s.FormatOptions) {
        const AVClass* fc = avformat_get_class();
        const AVClass* pc = ofmt->priv_class;
        // With the fake object flag the search takes a pointer to a class pointer, so names can be
        // checked before a context exists. An option may belong to muxers in general or to this
        // format, whose class is null when it has no options of its own.
        if (!av_opt_find(&fc, o.first.constData(), nullptr, AV_OPT_FLAG_ENCODING_PARAM, AV_OPT_SEARCH_FAKE_OBJ) &&
            !(pc && av_opt_find(&pc, o.first.constData(), nullptr, AV_OPT_FLAG_ENCODING_PARAM, AV_OPT_SEARCH_FAKE_OBJ)))
            return vantelo::fail(QStringLiteral("Option %1 not found for the %2 format")
                                     .arg(QString::fromLatin1(o.first), QLatin1String(ofmt->name)));
    }
    if (!s.FormatOptions.isEmpty()) {
        // try the values on a scratch muxer context
        AVFormatContext* scratch = nullptr;
        // No file name is passed, and nothing is opened or written.
        if (avformat_alloc_output_context2(&scratch, ofmt, nullptr, nullptr) < 0 || !scratch)
            return vantelo::fail(QStringLiteral("Out of memory"));
        for (const auto& o : s.FormatOptions) {
            // The search flag lets the call reach the format's private options as well as the
            // general ones.
            const int r = av_opt_set(scratch, o.first.constData(), o.second.constData(), AV_OPT_SEARCH_CHILDREN);
            if (r < 0) {
                // The context is owned here and has to be freed on this early exit too.
                avformat_free_context(scratch);
                return vantelo::fail(QStringLiteral("Invalid value '%1' for option '%2' of the %3 format: %4")
                                         .arg(QString::fromLocal8Bit(o.second), QString::fromLatin1(o.first),
                                              QLatin1String(ofmt->name), ffErrorText(r)));
            }
        }
        avformat_free_context(scratch);
    }

    TFFOutputPlan plan;
    // The settings are copied, since s refers to a local result that ends with this function.
    plan.Settings = s;
    plan.Format = ofmt;
    plan.VideoEnc = venc;
    plan.AudioEnc = aenc;
    return plan;
}
