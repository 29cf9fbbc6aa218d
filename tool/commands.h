#pragma once
// The downloader tool's command lines and the files it leaves behind.
//
// Every list ends with "--" and the page address, so a copied text that begins with "-" is
// always read as an address, never as an option. The tool is run without a shell, each
// argument passed as one argument.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

#include "tool/tooloptions.h"

namespace vantelo {

// A part of a video, in whole seconds from its beginning; set when end > start >= 0.
struct VideoPart
{
    int start = 0;
    int end = 0;

    bool isSet() const { return start >= 0 && end > start; }
    int length() const { return isSet() ? end - start : 0; }
    bool operator==(const VideoPart&) const = default;
};

// The tool's file name inside the tool folder.
inline const QString kToolName = QStringLiteral("youtube-dl");

// The lookup worker's driver, a file of ours beside the tool (tool/lookup_worker.py).
inline const QString kLookupWorkerDriverName = QStringLiteral("lookup_worker.py");
// The program the lookup worker is run with, and its arguments: Python (found as the tool's own
// first line finds it) running the driver, which imports the tool at toolPath once and answers
// lookups; the word "lookup-worker" tells the worker from the tool's own runs.
inline const QString kLookupWorkerProgram = QStringLiteral("/usr/bin/env");
QStringList lookupWorkerArguments(const QString& driverPath, const QString& toolPath);

// Version query: the tool prints its version ("2026.06.09") as the first line of standard output.
QStringList versionArguments();

// Name query: prints the file name "title-id.ext" the video would be saved under.
QStringList nameQueryArguments(const QString& url);
// Thumbnail query: writes the picture at imageName (or imageName + "." + the picture's own
// extension) without fetching the video.
QStringList thumbnailQueryArguments(const QString& url, const QString& imageName);
// The lookups name the file by the options' name template, or else "title-id.ext".
// The intake's one query: prints the file name "title-id.ext" on standard output and writes the
// thumbnail as pictureStem + "." + the picture's own extension in the working folder, without
// fetching the video; warnings are left out.
// The line a lookup prints on standard output with the video's length in seconds ("NA" when the
// site does not say): "vantelo-length:60.0". It never looks like a file name: those end in an
// extension.
inline const QString kLengthMark = QStringLiteral("vantelo-length:");
// Takes the length lines out of a lookup's output, leaving the rest as it was: the length in whole
// seconds, rounded up, or -1 when no line gives one.
int takeLengthLines(QString& output);
QStringList intakeQueryArguments(const QString& url, const QString& pictureStem, const ToolOptions& options = {});
// The batch lookup: names and pictures of several addresses in one run, nothing downloaded; one
// JSON line {original_url, id, filename} per address, an address that fails does not stop the
// others, and each picture is written as pictureStem + "-" + its id + "." + its own extension.
QStringList batchLookupArguments(const QStringList& addresses, const QString& pictureStem,
                                 const ToolOptions& options = {});
// The playlist listing: one JSON line {playlist_index, url, webpage_url, id, title} per entry,
// without looking into the entries.
QStringList playlistListingArguments(const QString& address, const ToolOptions& options = {});
// Download: saves the video at exactly outputPath. The -o value is a template for the tool,
// so every "%" of the path is written "%%". When the sound alone is kept (options.audioFormat),
// outputPath is to end in that format (savedFileName): the tool downloads beside it under the
// same stem with the downloaded file's own extension and takes the sound out into outputPath.
// The tool takes a file of that stem that is already there for its download and would delete it
// afterwards: such a file is kept.
QStringList downloadArguments(const QString& url, const QString& outputPath, const ToolOptions& options = {},
                              const VideoPart& part = {});

// The arguments that make a download save only `part` of the video: the tool's sections, with
// keyframes forced at the cuts so that the file begins and ends at the asked frames (the tool
// cuts with the ffmpeg program). Nothing for a part that is not set.
QStringList partArguments(const VideoPart& part);
// The name a part of a video is saved under, so that it never meets the whole video's file nor
// another part's: "Clip-id (10s-25s).mp4", "Clip-id (1m05s-1h02m00s).mp4". A part marker already
// at the end of the name's stem is replaced; a part that is not set gives the name without one.
QString partFileName(const QString& fileName, const VideoPart& part);

// The name a download of a looked-up file name saves under with these options: with the sound
// alone, the name with the sound's format as its extension; otherwise the name itself.
QString savedFileName(const QString& fileName, const ToolOptions& options);

// Download of an entry that has no file name: the tool names the file itself, by the options'
// name template or else kToolNamePattern, inside outputFolder, and prints the path it saves under on a line of its own
// on standard output, once before the transfer and once the file is in place, and before the
// transfer the format line that formatIdsIn reads (which "--print" would otherwise keep quiet).
// Progress lines are written as for a download to a fixed path.
inline const QString kToolNamePattern = QStringLiteral("%(title).150B-%(id).40B.%(ext)s");
QStringList toolNamedDownloadArguments(const QString& url, const QString& outputFolder,
                                       const ToolOptions& options = {});
// The path of a file directly inside outputFolder that the line names, or empty text when the
// line is anything else (a progress line, a path elsewhere, a folder's own path).
QString savedPathIn(const QString& outputFolder, const QString& line);

// A path as the tool's output template that stands for exactly that path: "%" becomes "%%".
QString escapeOutputTemplate(const QString& path);

// The format ids a download fetches, from the tool's line "[info] <id>: Downloading 1 format(s):
// 137+140" (formats fetched separately and merged are joined by "+", several downloads by ", ");
// empty when the text holds no such line. The last such line counts.
QStringList formatIdsIn(const QString& text);

// Whether the file `name` beside the target file `targetName` (both plain names in one folder) is
// one of the unfinished files the tool keeps while it downloads that target: "<target>.part",
// "<target>.part-Frag<n>" (+ ".part"), "<target>.ytdl", "<stem>.temp.<ext>" while it merges or
// fixes the file, and for each format id fetched separately "<stem>.f<id>.<ext>" (+ ".part",
// ".part-Frag<n>", ".ytdl"). With anyFormat every format id counts, else those in formatIds only.
// The target itself is never one of them.
bool isUnfinishedFileOf(const QString& name, const QString& targetName, const QStringList& formatIds,
                        bool anyFormat = false);

// Whether the file `name` is one the tool writes beside the target `targetName` (both plain names
// in one folder) for what a download brings: a subtitle "<stem>.<lang>.<ext>" ("Clip.de.vtt"),
// also while it arrives (+ ".part"), which stays beside a finished file unless it is embedded.
bool isSubtitleFileOf(const QString& name, const QString& targetName);
// Whether the file `name` is the picture the tool fetches beside the target to embed as its cover,
// "<stem>.jpg" (or .jpeg, .png, .webp), also while it arrives. It stays only where the tool
// cannot embed it (a WebM file).
bool isCoverFileOf(const QString& name, const QString& targetName);

// Whether the download with these options writes files beside its target for a while: the cover
// it embeds, subtitles.
bool writesSideFiles(const ToolOptions& options);
// Whether one of `names` (the files of a folder) stands where the download of `targetName` with
// these options writes a file of its own beside the target: the cover it embeds, the subtitles of
// the asked languages. The tool deletes such a file before it writes its own, and deletes its own
// once it is in the video: a user's "Clip.jpg" or "Clip.de.vtt" would be lost.
bool sideFileInTheWay(const QStringList& names, const QString& targetName, const ToolOptions& options);
// The name the download of `fileName` takes in a folder of `names`: fileName itself unless a side
// file is in its way, else the first of "<stem> (2).<ext>", "<stem> (3).<ext>"... that no file of
// the folder holds and in whose way no side file stands.
QString nameClearOfSideFiles(const QStringList& names, const QString& fileName, const ToolOptions& options);

} // namespace vantelo
