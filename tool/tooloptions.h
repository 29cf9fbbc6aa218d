#pragma once
// What the user's preferences add to the tool's lookups and downloads alike: cookies, the
// JavaScript runtime, the format choice, the sound alone and where the ffmpeg program is. A default-made value adds
// nothing, and the tool makes its own choices.

#include <QString>
#include <QStringList>

#include <optional>

namespace vantelo {

struct ToolOptions
{
    QString cookiesFromBrowser; // the browser's name as the tool spells it ("firefox"); empty for none
    QString cookiesFile;        // a cookies.txt file; empty for none
    QStringList jsRuntimes;     // "deno" or "node:/path/to/node"; empty leaves the tool's default
    QString format;             // the tool's format selection (-f); empty for the tool's own choice
    QString ffmpegLocation;     // the ffmpeg program the tool merges with; empty to let it search
    // The format the tool takes the sound out into ("m4a"), keeping only the sound; empty keeps
    // the file as it was downloaded. Needs the ffmpeg program.
    QString audioFormat;

    // What a download brings besides the file. Each one left at its default adds nothing.
    QStringList subtitleLanguages; // "en", "de", or "all"; empty: no subtitles
    bool autoSubtitles = false;    // the site's automatic subtitles too
    bool embedSubtitles = true;    // into the file; false: beside it as <name>.<lang>.<ext>
    bool embedMetadata = false;    // title, uploader, date, description, chapters and the cover
    QString audioLanguage;         // the audio track's language, asked for first; empty: the tool's choice
    QString sponsorBlock;          // "remove" or "mark"; empty: none
    QStringList sponsorCategories; // the segments' categories; empty: "sponsor"
    QString sponsorBlockApi;       // the SponsorBlock service; empty: the public one
    QString fileNameTemplate;      // the name of what is looked up or saved; empty: "title-id.ext"
    QString limitRate;             // bytes a second per download ("2M"); empty: no limit
    QString proxy;                 // every run goes through it; empty: none

    bool operator==(const ToolOptions&) const = default;
};

// The largest cookies file given to the tool. A browser's export holds a line of a few hundred
// bytes per cookie, so even a profile of 100,000 cookies stays near 30 MiB; the tool reads the
// whole file into memory on every run and writes it back at its end, so a file beyond this is
// not a cookies export but a runaway one, and would cost every run that much memory and disk.
constexpr qint64 kMaxCookiesFileBytes = 64 * 1024 * 1024;

// Why the cookies file is not given to the tool, in plain words: it is a folder, a pipe or a
// device (the tool would read it for ever), or it is larger than kMaxCookiesFileBytes. Empty when
// it is given, also when it is missing or unreadable: the tool then says so itself.
QString cookiesFileProblem(const QString& path);

// Why a preference's text is not taken, in plain words; empty when it is (an empty text is).
// Subtitle languages: "all" or language codes ("en", "pt-BR") separated by commas.
QString subtitleLanguagesProblem(const QString& text);
// The audio language: one language code.
QString audioLanguageProblem(const QString& text);
// SponsorBlock's categories for "remove" or "mark", separated by commas.
QString sponsorCategoriesProblem(const QString& text, const QString& mode);
// SponsorBlock's service: an http or https address.
QString sponsorBlockApiProblem(const QString& text);
// A name template: the tool's %(field)s fields with %(ext)s among them, and no folder in it, so
// that every file stays directly inside the output folder.
QString fileNameTemplateProblem(const QString& text);
// A speed limit: a number of bytes a second, with K, M or G after it ("500K", "2M", "1.5M").
QString limitRateProblem(const QString& text);
// A proxy: http://, https://, socks4://, socks4a://, socks5:// or socks5h:// with a host and
// a port. A user name or password in it is refused: the settings file and the tool's command
// line are readable by others.
QString proxyProblem(const QString& text);

// Comma-separated words as a list, each trimmed, empty ones left out.
QStringList commaList(const QString& text);

// The options with each value above left out when it is not taken, and with a cookies file left
// out when it is no file or a runaway one (cookiesFileProblem); why, a line a value, in `problem`.
// The file is looked at here, once, when the options are set, not at each command line.
ToolOptions usableToolOptions(ToolOptions options, QString* problem = nullptr);

// Which run the options go to: a lookup or listing (nothing saved) or a download.
enum class ToolRun { Lookup, Download };
// The options as the tool's arguments, to go before the closing "--"; they are taken as they are
// (usableToolOptions above judges them). A lookup carries what decides the name and what lets the
// tool reach the page (cookies, runtime, format, proxy); a download carries everything.
QStringList toolOptionArguments(const ToolOptions& options, ToolRun run);
// The format selection the options ask for: with an audio language, the formats of that language
// first and the plain selection after them.
QString formatOf(const ToolOptions& options);

// With an audio language, a download writes the language of what it fetches on a line of its own
// on standard output before the transfer: this text, then the code ("de"), or "NA" when the format
// has none.
inline const QString kAudioLanguageLine = QStringLiteral("[info] Audio language: ");
// The download's options that write that line.
QStringList audioLanguageReport();
// The language the last such line in the tool's output names: empty when the fetched format has
// none, no value when the text has no such line.
std::optional<QString> audioLanguageIn(const QString& text);
// Whether the language the tool fetched ("de", "de-AT", or "en+de" for merged formats) is the
// wanted one; any is when none is wanted.
bool isLanguageOf(const QString& fetched, const QString& wanted);

} // namespace vantelo
