/*
 * Generates the pages and streams that tests load from a served folder. The media comes from
 * ffmpeg, through runFfmpeg here or the makers in local_server.h, while pages and subtitles are
 * written as text. A maker stops at its first failing step and returns false, and files written
 * until then stay in place. Two small helpers turn lists of names into one string for comparisons.
 */
#include "support/media_site.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/local_server.h"

namespace vantelo::test {

namespace {

// args must include the output name. Relative names land in workDir, and only the run is judged,
// not the file it leaves.
bool runFfmpeg(const QStringList& args, const QString& workDir = {})
{
    const QStringList common{QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
                             QStringLiteral("error")};
    const ProcessResult r = RunProgram(QStringLiteral("ffmpeg"), common + args, workDir, 300000);
    return r.started && !r.timedOut && r.exitCode == 0;
}

bool writeText(const QString& path, const QString& text)
{
    QFile f(path);
    // The count is compared with the UTF-8 size, not the text's length: "ä" is one QChar but two
    // bytes.
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
}

QString cues(const QString& words)
{
    // The single cue ends at 1.5 s, inside the 2 s that a generated clip lasts.
    return QStringLiteral("WEBVTT\n\n00:00:00.000 --> 00:00:01.500\n%1\n").arg(words);
}

} // namespace

// Several pages can share a folder: the video and poster are made only when missing, while the
// subtitles and the page are rewritten on each call. The folder must exist already, as nothing
// here creates it.
bool MakeSubtitledPage(const QString& folder, const QString& name, const QString& video, const QString& title,
                       const QString& servedAs)
{
    const QDir dir(folder);
    // The ending is compared with case, and every other name is made and announced as MP4.
    const bool webm = video.endsWith(QStringLiteral(".webm"));
    if (!QFileInfo::exists(dir.filePath(video))) {
        const bool made =
            webm ? runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc2=size=160x120:rate=15:duration=2"), QStringLiteral("-f"),
                              QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=frequency=440:duration=2"), QStringLiteral("-c:v"),
                              QStringLiteral("libvpx"), QStringLiteral("-deadline"), QStringLiteral("realtime"),
                              QStringLiteral("-c:a"), QStringLiteral("libopus"), dir.filePath(video)})
                 : MakeTestVideo(dir.filePath(video), 2.0, QStringLiteral("160x120"));
        if (!made)
            return false;
    }
    if (!QFileInfo::exists(dir.filePath("poster.jpg")) && !MakeTestPicture(dir.filePath("poster.jpg"), "jpg"))
        return false;
    if (!writeText(dir.filePath("de.vtt"), cues(kGermanCue)) || !writeText(dir.filePath("en.vtt"), cues(kEnglishCue)))
        return false;
    const QString type = webm ? QStringLiteral("video/webm") : QStringLiteral("video/mp4");
    // The title is escaped for HTML; the other values go in as they are. All three are filled in
    // at once, so a "%2" inside a title stays text. servedAs changes only the src: the file on
    // disk and the type still follow video.
    return writeText(dir.filePath(name),
                     QStringLiteral("<html><head><title>%1</title></head><body>\n"
                                    "<video poster=\"poster.jpg\" controls>\n"
                                    "<source src=\"%2\" type=\"%3\">\n"
                                    "<track kind=\"subtitles\" srclang=\"de\" src=\"de.vtt\" label=\"Deutsch\">\n"
                                    "<track kind=\"subtitles\" srclang=\"en\" src=\"en.vtt\" label=\"English\">\n"
                                    "</video></body></html>\n")
                         .arg(title.toHtmlEscaped(), servedAs.isEmpty() ? video : servedAs, type));
}

bool MakeTwoLanguageStream(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    // Input 0 is the picture, so the tones are inputs 1 and 2. Rate and channel layout differ on
    // purpose: a saved file with 22050 Hz mono holds the German track.
    const QString rates = QStringLiteral("[1:a]aresample=%1,aformat=channel_layouts=stereo[en];"
                                         "[2:a]aresample=%2,aformat=channel_layouts=mono[de]")
                              .arg(kEnglishSampleRate)
                              .arg(kGermanSampleRate);
    // The order of the -map options gives the indices used in the stream map: a:0 is [en] and a:1
    // is [de]. %v is the position in that map, so p0.m3u8 is English audio, p1.m3u8 German audio
    // and p2.m3u8 the video. The shared agroup ties both audio tracks to the video. The output
    // names are relative, so folder has to be the working folder.
    return runFfmpeg({QStringLiteral("-f"),
                      QStringLiteral("lavfi"),
                      QStringLiteral("-i"),
                      QStringLiteral("testsrc2=size=160x120:rate=15:duration=2"),
                      QStringLiteral("-f"),
                      QStringLiteral("lavfi"),
                      QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=440:duration=2"),
                      QStringLiteral("-f"),
                      QStringLiteral("lavfi"),
                      QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=880:duration=2"),
                      QStringLiteral("-filter_complex"),
                      rates,
                      QStringLiteral("-map"),
                      QStringLiteral("0:v"),
                      QStringLiteral("-map"),
                      QStringLiteral("[en]"),
                      QStringLiteral("-map"),
                      QStringLiteral("[de]"),
                      QStringLiteral("-c:v"),
                      QStringLiteral("libx264"),
                      QStringLiteral("-preset"),
                      QStringLiteral("ultrafast"),
                      QStringLiteral("-pix_fmt"),
                      QStringLiteral("yuv420p"),
                      QStringLiteral("-c:a"),
                      QStringLiteral("aac"),
                      QStringLiteral("-b:a"),
                      QStringLiteral("64k"),
                      QStringLiteral("-f"),
                      QStringLiteral("hls"),
                      QStringLiteral("-hls_time"),
                      QStringLiteral("1"),
                      QStringLiteral("-hls_playlist_type"),
                      QStringLiteral("vod"),
                      QStringLiteral("-var_stream_map"),
                      QStringLiteral("a:0,agroup:aud,language:en,default:yes a:1,agroup:aud,language:de "
                                     "v:0,agroup:aud"),
                      QStringLiteral("-master_pl_name"),
                      QStringLiteral("master.m3u8"),
                      QStringLiteral("-hls_segment_filename"),
                      QStringLiteral("s%v_%03d.ts"),
                      QStringLiteral("p%v.m3u8")},
                     folder) &&
           QFileInfo::exists(QDir(folder).filePath("master.m3u8"));
}

// Hidden and system entries are included, so a leftover dot file shows up in a comparison. Sorting
// makes the result independent of the order entryList returns: "b" and "a" give "a|b". An empty or
// missing folder gives an empty string.
std::string folderNames(const QString& path)
{
    QStringList e = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    e.sort();
    return e.join(u'|').toStdString();
}

// Unlike folderNames this keeps the order of the list, so a test can check the order too.
std::string joinedNames(const QStringList& list)
{
    return list.join(u'|').toStdString();
}

} // namespace vantelo::test
