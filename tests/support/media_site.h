#pragma once

#include <QStringList>

#include <string>
// Loopback pages that carry more than one plain video: subtitles per language, a poster, and a
// stream with audio renditions in two languages. Each writes its files into a served folder.
//
//   test::MakeSubtitledPage(root, "subs.html", "clip.mp4");  // <video> + <track> de and en
//   test::MakeTwoLanguageStream(root + "/hls");               // hls/master.m3u8: en and de audio
#include <QString>

namespace vantelo::test {

// The words of the subtitles MakeSubtitledPage serves, per language.
inline const QString kGermanCue = QStringLiteral("Hallo Welt");
inline const QString kEnglishCue = QStringLiteral("Hello world");

// An HTML5 page `name` in folder with a <video> of `video` (made when missing: a 2 s MP4, or WebM
// when it ends in ".webm"), a poster picture and <track kind="subtitles"> elements for "de" and
// "en" (WebVTT files beside it). The tool's generic extractor reads them as subtitles per language.
// servedAs: the video's address on the page when it is not `video` ("slow/100000/clip.mp4").
bool MakeSubtitledPage(const QString& folder, const QString& name, const QString& video,
                       const QString& title = QStringLiteral("Subtitled Clip"), const QString& servedAs = {});

// An HLS stream in folder: master.m3u8 with one video rendition and two audio renditions of
// different LANGUAGE, "en" (the default; 44100 Hz stereo) and "de" (22050 Hz mono), so that the
// saved file shows which one it holds.
bool MakeTwoLanguageStream(const QString& folder);

// A folder's names in order, "a|b", so that a failure shows them.
std::string folderNames(const QString& path);
// Names joined as "a|b".
std::string joinedNames(const QStringList& list);
inline constexpr int kGermanSampleRate = 22050;
inline constexpr int kEnglishSampleRate = 44100;

} // namespace vantelo::test
