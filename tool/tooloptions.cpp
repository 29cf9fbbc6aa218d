/*
 * Checks the texts of the user's preferences and turns the accepted ones into arguments for the
 * downloader tool. Each check returns a translated reason, or empty text when there is nothing to
 * object to. usableToolOptions runs the checks over a whole ToolOptions, clears what fails and
 * gathers the reasons; toolOptionArguments writes out what is left without judging it again, so
 * the options should pass through the first before the second. An audio language takes a longer
 * way: formatOf puts it into the format selection, audioLanguageReport has the download write the
 * language it fetched, and audioLanguageIn and isLanguageOf read and compare that.
 */
#include "tool/tooloptions.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include "platform/regularfile.h"

namespace vantelo {

QString cookiesFileProblem(const QString& path)
{
    if (path.isEmpty())
        return {};
    // The kind of file is tested before its size, since a folder, pipe or device has no size worth
    // comparing.
    const RegularFile file = RegularFile::open(path);
    if (file.problem() == RegularFile::Problem::NotRegular)
        return QCoreApplication::translate("vantelo::ToolOptions",
                                           "The cookies file %1 is not used: it is not a file but a folder, a pipe or "
                                           "a device.")
            .arg(path);
    // The size counts only for a file that opened; one that did not falls through to the empty
    // answer. A file of exactly 64 MiB still passes.
    if (file.isOpen() && file.size() > kMaxCookiesFileBytes)
        return QCoreApplication::translate("vantelo::ToolOptions",
                                           "The cookies file %1 is not used: at %2 it is larger than any cookies "
                                           "file (%3 at most).")
            .arg(path, QLocale().formattedDataSize(file.size()), QLocale().formattedDataSize(kMaxCookiesFileBytes));
    return {};
}

namespace {

// The callers wrap their literals in QT_TRANSLATE_NOOP with this same context: the macro only
// marks the text for the translation tools, and the lookup happens here at run time. With a
// different context in either place the translation would not be found.
QString translated(const char* text)
{
    return QCoreApplication::translate("vantelo::ToolOptions", text);
}

// A language code as the sites tag their tracks: "en", "deu", "pt-BR", "zh-Hans".
bool isLanguageCode(const QString& code)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$"));
    return pattern.match(code).hasMatch();
}

// The categories SponsorBlock knows; the last two only mark, they cannot be cut out.
const QStringList& sponsorCategories(bool marking)
{
    static const QStringList removable = {
        QStringLiteral("sponsor"),     QStringLiteral("intro"),          QStringLiteral("outro"),
        QStringLiteral("selfpromo"),   QStringLiteral("preview"),        QStringLiteral("filler"),
        QStringLiteral("interaction"), QStringLiteral("music_offtopic"), QStringLiteral("all")};
    static const QStringList markable =
        removable + QStringList{QStringLiteral("poi_highlight"), QStringLiteral("chapter")};
    // Both lists are static, so the reference handed out stays valid. The marking list is built
    // from the removing one, so a category added there can be used in both modes.
    return marking ? markable : removable;
}

// Used when a SponsorBlock mode is set but no category is named.
const QString kDefaultCategory = QStringLiteral("sponsor");

} // namespace

QStringList commaList(const QString& text)
{
    QStringList words;
    // SkipEmptyParts drops what is empty between two commas, but a part of spaces alone gets past
    // it, hence the second test after trimming: "en, ,de," gives "en" and "de".
    for (const QString& word : text.split(u',', Qt::SkipEmptyParts))
        if (const QString w = word.trimmed(); !w.isEmpty())
            words << w;
    return words;
}

QString subtitleLanguagesProblem(const QString& text)
{
    const QStringList codes = commaList(text);
    if (codes == QStringList{QStringLiteral("all")})
        return {};
    for (const QString& code : codes)
        if (!isLanguageCode(code))
            return translated(
                       QT_TRANSLATE_NOOP("vantelo::ToolOptions",
                                         "\"%1\" is not a language code: write codes such as \"en,de\", or \"all\"."))
                .arg(code);
    return {};
}

// The text is not split at commas, so "en,de" is refused as a whole: the pattern has no comma in
// it.
QString audioLanguageProblem(const QString& text)
{
    const QString code = text.trimmed();
    if (code.isEmpty() || isLanguageCode(code))
        return {};
    return translated(QT_TRANSLATE_NOOP("vantelo::ToolOptions",
                                        "\"%1\" is not a language code: write one code such as \"de\"."))
        .arg(code);
}

// Any mode but "mark" is judged by the list for removing. So "chapter" passes with "mark" and is
// refused with "remove" or with an empty mode. The reason names the first unknown category and
// lists the ones that mode takes.
QString sponsorCategoriesProblem(const QString& text, const QString& mode)
{
    const QStringList& known = sponsorCategories(mode == u"mark");
    for (const QString& category : commaList(text))
        if (!known.contains(category))
            return translated(
                       QT_TRANSLATE_NOOP("vantelo::ToolOptions", "SponsorBlock has no category \"%1\" to %2: use %3."))
                .arg(category,
                     mode == u"mark" ? translated(QT_TRANSLATE_NOOP("vantelo::ToolOptions", "mark"))
                                     : translated(QT_TRANSLATE_NOOP("vantelo::ToolOptions", "remove")),
                     known.join(QStringLiteral(", ")));
    return {};
}

QString sponsorBlockApiProblem(const QString& text)
{
    if (text.trimmed().isEmpty())
        return {};
    // StrictMode makes QUrl refuse malformed text instead of repairing it, so what is accepted is
    // what was typed.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
        return translated(
                   QT_TRANSLATE_NOOP("vantelo::ToolOptions",
                                     "\"%1\" is not the address of a SponsorBlock service (http:// or https://)."))
            .arg(text.trimmed());
    return {};
}

// Walks the text once, stepping over "%%" and whole fields, and refuses any other percent sign.
// "%(title)s.%(ext)s" passes; "%(title)s" alone fails for want of the extension, and
// "100%.%(ext)s" fails at "%.%(ext)s".
QString fileNameTemplateProblem(const QString& text)
{
    if (text.isEmpty())
        return {};
    // The backslash is refused as well, because it separates folders on Windows.
    if (text.contains(u'/') || text.contains(u'\\'))
        return translated(QT_TRANSLATE_NOOP(
            "vantelo::ToolOptions",
            "The name template may not name a folder (\"/\"): every file stays directly in the output folder."));
    if (text == u"." || text == u"..")
        return translated(QT_TRANSLATE_NOOP("vantelo::ToolOptions", "The name template names no file."));
    // Fields are %(name)s with an optional format between the parenthesis and the type letter;
    // "%%" stands for "%".
    static const QRegularExpression field(
        QStringLiteral("^%\\(([^()]+)\\)[-#0 +]*\\d*(\\.\\d+)?[diouxXeEfFgGcrsaBjlqDSU]"));
    bool hasExt = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\0' || text[i] == u'\n' || text[i] == u'\r')
            return translated(
                QT_TRANSLATE_NOOP("vantelo::ToolOptions", "The name template holds a control character."));
        if (text[i] != u'%')
            continue;
        // The second percent sign is skipped too, so that it cannot start a field: in "%%(ext)s"
        // the rest is plain text and does not count as the extension.
        if (i + 1 < text.size() && text[i + 1] == u'%') {
            ++i;
            continue;
        }
        // The match runs on the text from i onward, so the pattern's "^" ties the field to this
        // very percent sign and a valid field further on cannot excuse a broken one here.
        const QRegularExpressionMatch m = field.match(QStringView(text).mid(i));
        if (!m.hasMatch())
            return translated(QT_TRANSLATE_NOOP("vantelo::ToolOptions",
                                                "The name template is not valid at \"%1\": a field is "
                                                "written %(title)s, and a percent sign %%."))
                .arg(text.mid(i, 12));
        // Only the bare name counts; a field whose parentheses hold more than "ext" does not meet
        // the need for an extension.
        hasExt = hasExt || m.captured(1) == u"ext";
        // One less than the field's length, as the loop adds the last step: "%(ext)s" at 0 is 7
        // long, so i becomes 6 and the next character looked at is 7.
        i += m.capturedLength() - 1;
    }
    if (!hasExt)
        return translated(
            QT_TRANSLATE_NOOP("vantelo::ToolOptions", "The name template needs the file's extension, %(ext)s."));
    return {};
}

QString limitRateProblem(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+(\\.\\d+)?)([KMGkmg])?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    // The first capture is the number without its letter, so "0" and "0.0M" are refused although
    // they fit the pattern, while "0.5M" passes.
    if (text.trimmed().isEmpty() || (m.hasMatch() && m.captured(1).toDouble() > 0))
        return {};
    return translated(
               QT_TRANSLATE_NOOP("vantelo::ToolOptions",
                                 "\"%1\" is not a speed limit: write bytes a second, such as \"500K\" or \"2M\"."))
        .arg(text.trimmed());
}

QString proxyProblem(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QStringList schemes = {QStringLiteral("http"),    QStringLiteral("https"),  QStringLiteral("socks4"),
                                        QStringLiteral("socks4a"), QStringLiteral("socks5"), QStringLiteral("socks5h")};
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || !schemes.contains(url.scheme()) || url.host().isEmpty() || url.port() <= 0 ||
        !(url.path().isEmpty() || url.path() == u"/") || url.hasQuery() || url.hasFragment())
        return translated(
                   QT_TRANSLATE_NOOP(
                       "vantelo::ToolOptions",
                       "\"%1\" is not a proxy: write it as http://host:port, https://host:port or socks5://host:port."))
            .arg(url.toString(QUrl::RemoveUserInfo));
    // Reached only by an address that is otherwise a usable proxy. A user name without a password
    // is enough to be refused.
    if (!url.userInfo().isEmpty())
        return translated(QT_TRANSLATE_NOOP(
            "vantelo::ToolOptions",
            "A proxy with a user name or password is not kept: the settings file and the downloader's "
            "command line can be read by others."));
    return {};
}

// Works on its own copy, so the caller's options stay as they were. One bad value costs only
// itself: the rest are still checked and kept.
ToolOptions usableToolOptions(ToolOptions options, QString* problem)
{
    QStringList why;
    // The second argument is the step that empties the field, and it runs only when there is a
    // reason. Each lambda refers to the local copy that is returned at the end.
    auto check = [&why](const QString& reason, auto clear) {
        if (!reason.isEmpty()) {
            why << reason;
            clear();
        }
    };
    check(cookiesFileProblem(options.cookiesFile), [&] { options.cookiesFile.clear(); });
    // The checks take text as the user types it, so the lists are joined with commas again first.
    check(subtitleLanguagesProblem(options.subtitleLanguages.join(u',')), [&] { options.subtitleLanguages.clear(); });
    check(audioLanguageProblem(options.audioLanguage), [&] { options.audioLanguage.clear(); });
    // Must come before the categories are checked, since the mode picks the list they are held
    // against. An unknown mode is dropped without a reason in the report.
    if (options.sponsorBlock != u"remove" && options.sponsorBlock != u"mark")
        options.sponsorBlock.clear();
    check(sponsorCategoriesProblem(options.sponsorCategories.join(u','), options.sponsorBlock),
          [&] { options.sponsorCategories.clear(); });
    check(sponsorBlockApiProblem(options.sponsorBlockApi), [&] { options.sponsorBlockApi.clear(); });
    check(fileNameTemplateProblem(options.fileNameTemplate), [&] { options.fileNameTemplate.clear(); });
    check(limitRateProblem(options.limitRate), [&] { options.limitRate.clear(); });
    check(proxyProblem(options.proxy), [&] { options.proxy.clear(); });
    // Written also when nothing was wrong, so an earlier text in the caller's string is replaced
    // by an empty one.
    if (problem)
        *problem = why.join(u'\n');
    return options;
}

// For "de" and no format of its own, the result is
// "bv*+ba[language^=de]/b[language^=de]/bv*+ba/b". The tool tries the choices from left to right,
// so a page without that language still gets the plain selection instead of failing.
QString formatOf(const ToolOptions& options)
{
    if (options.audioLanguage.isEmpty())
        return options.format;
    // The tool's own choice, where it merges, is the best video with the best audio, or the best
    // single file.
    const QString plain = options.format.isEmpty() ? QStringLiteral("bv*+ba/b") : options.format;
    const QString filter = QStringLiteral("[language^=%1]").arg(options.audioLanguage);
    // A filter belongs to the selector before it: at the end of each choice it is on the sound's
    // part where video and audio are merged ("bv*+ba[language^=de]"), else on the whole file.
    QStringList first;
    // Cutting at every "/" relies on the selection having that sign only between its choices, not
    // inside a filter or a group.
    for (const QString& choice : plain.split(u'/'))
        first << choice + filter;
    return first.join(u'/') + u'/' + plain;
}

QStringList audioLanguageReport()
{
    // "--print" would make the tool quiet and keep its progress to itself; a file print does
    // not, and standard output is where the run is read.
    return {QStringLiteral("--print-to-file"),
            QStringLiteral("before_dl:") + kAudioLanguageLine + QStringLiteral("%(language)s"),
            QStringLiteral("/dev/stdout")};
}

// Three answers must be kept apart: no value when no such line was seen, empty text when the tool
// wrote "NA", else the code. Later lines overwrite earlier ones, so the last one counts.
std::optional<QString> audioLanguageIn(const QString& text)
{
    std::optional<QString> language;
    if (!text.contains(kAudioLanguageLine))
        return language;
    for (const QString& line : text.split(u'\n')) {
        // Trimming also takes off a carriage return at the line's end.
        const QString one = line.trimmed();
        if (!one.startsWith(kAudioLanguageLine))
            continue;
        const QString value = one.mid(kAudioLanguageLine.size()).trimmed();
        // The tool writes "NA" for a field the format does not have.
        language = value == u"NA" ? QString() : value;
    }
    return language;
}

// "en+de" satisfies "de" through its second part. An empty fetched language has no parts, so it
// fails whenever a language is wanted.
bool isLanguageOf(const QString& fetched, const QString& wanted)
{
    if (wanted.isEmpty())
        return true;
    // Merged formats join their languages with "+"; the code is a prefix as in the format
    // selection's filter, so "de" covers "de-AT".
    for (const QString& one : fetched.split(u'+', Qt::SkipEmptyParts))
        if (one.startsWith(wanted, Qt::CaseInsensitive))
            return true;
    return false;
}

// The order matters in one place: what stands before the early return goes to both runs, what
// stands after it to downloads alone. An option that changes which format or name is found belongs
// before it, or a lookup could list something other than what gets saved. The name template adds
// no argument here.
QStringList toolOptionArguments(const ToolOptions& options, ToolRun run)
{
    QStringList args;
    if (!options.cookiesFromBrowser.isEmpty())
        args << QStringLiteral("--cookies-from-browser") << options.cookiesFromBrowser;
    if (!options.cookiesFile.isEmpty())
        args << QStringLiteral("--cookies") << options.cookiesFile;
    // The option is repeated for each runtime, not given once with a joined list.
    for (const QString& runtime : options.jsRuntimes)
        args << QStringLiteral("--js-runtimes") << runtime;
    // formatOf is used rather than the plain format, so the audio language steers the lookup too.
    if (const QString format = formatOf(options); !format.isEmpty())
        args << QStringLiteral("-f") << format;
    if (!options.ffmpegLocation.isEmpty())
        args << QStringLiteral("--ffmpeg-location") << options.ffmpegLocation;
    if (!options.audioFormat.isEmpty())
        args << QStringLiteral("--extract-audio") << QStringLiteral("--audio-format") << options.audioFormat;
    if (!options.proxy.isEmpty())
        args << QStringLiteral("--proxy") << options.proxy;
    if (run == ToolRun::Lookup)
        return args;
    if (!options.audioLanguage.isEmpty())
        args << audioLanguageReport();
    if (!options.limitRate.isEmpty())
        args << QStringLiteral("--limit-rate") << options.limitRate;
    // Automatic and embedded subtitles count only when languages are named. embedSubtitles is true
    // by default, and outside this block it would add arguments to a download that wants no
    // subtitles.
    if (!options.subtitleLanguages.isEmpty()) {
        args << QStringLiteral("--write-subs");
        if (options.autoSubtitles)
            args << QStringLiteral("--write-auto-subs");
        args << QStringLiteral("--sub-langs") << options.subtitleLanguages.join(u',');
        // Embedded, the subtitle files go once they are in the file: the tool keeps them when
        // they were asked for with --write-subs unless told not to.
        if (options.embedSubtitles)
            args << QStringLiteral("--embed-subs") << QStringLiteral("--compat-options")
                 << QStringLiteral("no-keep-subs");
    }
    if (options.embedMetadata)
        args << QStringLiteral("--embed-metadata") << QStringLiteral("--embed-thumbnail");
    if (!options.sponsorBlock.isEmpty()) {
        const QStringList categories =
            options.sponsorCategories.isEmpty() ? QStringList{kDefaultCategory} : options.sponsorCategories;
        // Any mode but "mark" removes, which cuts into the saved file; usableToolOptions leaves
        // only "mark", "remove" or empty text.
        args << (options.sponsorBlock == u"mark" ? QStringLiteral("--sponsorblock-mark")
                                                 : QStringLiteral("--sponsorblock-remove"))
             << categories.join(u',');
        if (!options.sponsorBlockApi.isEmpty())
            args << QStringLiteral("--sponsorblock-api") << options.sponsorBlockApi;
    }
    return args;
}

} // namespace vantelo
