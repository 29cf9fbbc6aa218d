/*
 * Turns the dictionary of a property list into an AppSettings and back. Reading goes through
 * readDict, which refuses a file without a dictionary at its root, and then settingsOf, which
 * takes the keys one by one and puts a default where an entry is missing or unusable. Writing
 * loads the file's dictionary again, lays the new values over it and hands the serialised result
 * to writeFileAtomically, so entries with unknown keys survive. A write also runs settingsOf on
 * that dictionary to find out which values differ. Nothing is remembered between calls: the file
 * is the only record.
 */
#include "platform/settings.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "platform/plistdocument.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace vantelo {

namespace {

constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// The spellings used in the file, shared by reading and writing. A key renamed here loses its
// stored value: the old entry stays behind as an unknown one, and the new key reads as its
// default.
const QString kOutputDir = QStringLiteral("OutputDir");
const QString kCheckForUpdates = QStringLiteral("CheckForUpdates");
const QString kCookiesFromBrowser = QStringLiteral("CookiesFromBrowser");
const QString kCookiesFile = QStringLiteral("CookiesFile");
const QString kSimultaneous = QStringLiteral("SimultaneousDownloads");
const QString kQuality = QStringLiteral("Quality");
const QString kDownloaderReleaseUrl = QStringLiteral("DownloaderReleaseURL");
const QString kDownloaderSigningKey = QStringLiteral("DownloaderSigningKey");
const QString kDenoReleaseUrl = QStringLiteral("DenoReleaseURL");
const QString kLastUpdateCheck = QStringLiteral("LastUpdateCheck");
const QString kSubtitleLanguages = QStringLiteral("SubtitleLanguages");
const QString kAutoSubtitles = QStringLiteral("AutoSubtitles");
const QString kEmbedSubtitles = QStringLiteral("EmbedSubtitles");
const QString kEmbedMetadata = QStringLiteral("EmbedMetadata");
const QString kLookupWorker = QStringLiteral("LookupWorker");
const QString kAudioLanguage = QStringLiteral("AudioLanguage");
const QString kSponsorBlock = QStringLiteral("SponsorBlock");
const QString kSponsorBlockCategories = QStringLiteral("SponsorBlockCategories");
const QString kSponsorBlockApi = QStringLiteral("SponsorBlockAPI");
const QString kFileNameTemplate = QStringLiteral("FileNameTemplate");
const QString kLimitRate = QStringLiteral("LimitRate");
const QString kProxy = QStringLiteral("Proxy");
const QString kKeepHistory = QStringLiteral("KeepHistory");
const QString kSkipDownloadedBefore = QStringLiteral("SkipDownloadedBefore");
const QString kWatchClipboard = QStringLiteral("WatchClipboard");
const QString kShowTrayIcon = QStringLiteral("ShowTrayIcon");
const QString kCloseToTray = QStringLiteral("CloseToTray");

// A missing key and an entry of another type both give an empty text, so a caller cannot tell them
// from an empty string that was kept.
QString textOf(const PlistValue& dict, const QString& key)
{
    const PlistValue* v = dict.value(key);
    return v && v->type == PlistValue::Type::String ? v->text : QString();
}

// A boolean kept as <true/> or <false/>; a text "true"/"false" or a number reads too.
bool boolOf(const PlistValue& dict, const QString& key, bool fallback)
{
    const PlistValue* v = dict.value(key);
    if (!v)
        return fallback;
    switch (v->type) {
    case PlistValue::Type::True:
        return true;
    case PlistValue::Type::False:
        return false;
    case PlistValue::Type::String:
    case PlistValue::Type::Integer: {
        // Both kinds carry their value in text, so one comparison serves them: " Yes " and 1 are
        // true, while 2 or "on" gives the fallback.
        const QString t = v->text.trimmed().toLower();
        if (t == u"true" || t == u"yes" || t == u"1")
            return true;
        if (t == u"false" || t == u"no" || t == u"0")
            return false;
        return fallback;
    }
    default:
        return fallback;
    }
}

// A count of simultaneous downloads, as an integer or a text; anything else is 1.
int countOf(const PlistValue& dict, const QString& key)
{
    const PlistValue* v = dict.value(key);
    if (!v || (v->type != PlistValue::Type::Integer && v->type != PlistValue::Type::String))
        return 1;
    bool ok = false;
    const int count = v->text.trimmed().toInt(&ok);
    // A count out of range falls to 1, not to the nearer bound: 3 stays 3, but 0, 5 and "two" give
    // 1. A number too big for an int clears ok and ends the same way.
    return ok && count >= 1 && count <= 4 ? count : 1;
}

// A time kept as a <date> or as ISO 8601 text; invalid for anything else.
QDateTime timeOf(const PlistValue& dict, const QString& key)
{
    const PlistValue* v = dict.value(key);
    if (!v || (v->type != PlistValue::Type::String && v->type != PlistValue::Type::Date))
        return {};
    // Text that does not parse gives an invalid time, the same as a missing key.
    return QDateTime::fromString(v->text.trimmed(), Qt::ISODate);
}

// Has no way to fail: a bad entry costs only its own value. The fallbacks passed here repeat the
// initialisers in AppSettings and must stay equal to them, or a missing file and a file without
// the key would give different settings.
AppSettings settingsOf(const PlistValue& dict)
{
    AppSettings s;
    s.outputDir = textOf(dict, kOutputDir);
    s.checkForUpdates = boolOf(dict, kCheckForUpdates, true);
    // Trimmed and lower-cased before the lookup, because the list is matched exactly: " Firefox "
    // becomes "firefox", and a name outside the list becomes empty.
    s.cookiesFromBrowser = textOf(dict, kCookiesFromBrowser).trimmed().toLower();
    if (!cookieBrowsers().contains(s.cookiesFromBrowser))
        s.cookiesFromBrowser.clear();
    s.cookiesFile = textOf(dict, kCookiesFile);
    s.simultaneousDownloads = countOf(dict, kSimultaneous);
    s.quality = textOf(dict, kQuality);
    s.downloaderReleaseUrl = textOf(dict, kDownloaderReleaseUrl);
    s.downloaderSigningKey = textOf(dict, kDownloaderSigningKey);
    s.denoReleaseUrl = textOf(dict, kDenoReleaseUrl);
    s.lastUpdateCheck = timeOf(dict, kLastUpdateCheck);
    s.subtitleLanguages = textOf(dict, kSubtitleLanguages).trimmed();
    s.autoSubtitles = boolOf(dict, kAutoSubtitles, false);
    s.embedSubtitles = boolOf(dict, kEmbedSubtitles, true);
    s.embedMetadata = boolOf(dict, kEmbedMetadata, false);
    s.audioLanguage = textOf(dict, kAudioLanguage).trimmed();
    s.sponsorBlock = textOf(dict, kSponsorBlock).trimmed().toLower();
    // "Mark" has become "mark" by now and is kept; any word but these two reads as none.
    if (s.sponsorBlock != u"remove" && s.sponsorBlock != u"mark")
        s.sponsorBlock.clear();
    s.sponsorBlockCategories = textOf(dict, kSponsorBlockCategories).trimmed();
    s.sponsorBlockApi = textOf(dict, kSponsorBlockApi).trimmed();
    s.fileNameTemplate = textOf(dict, kFileNameTemplate);
    s.limitRate = textOf(dict, kLimitRate).trimmed();
    s.proxy = textOf(dict, kProxy).trimmed();
    s.keepHistory = boolOf(dict, kKeepHistory, true);
    s.skipDownloadedBefore = boolOf(dict, kSkipDownloadedBefore, false);
    s.lookupWorker = boolOf(dict, kLookupWorker, true);
    s.watchClipboard = boolOf(dict, kWatchClipboard, false);
    s.showTrayIcon = boolOf(dict, kShowTrayIcon, false);
    s.closeToTray = boolOf(dict, kCloseToTray, false);
    return s;
}

// Shared by reading and writing, so a file that the one refuses is not overwritten by the other. A
// successful result is sure to be a dictionary, and the callers use its keys without checking the
// type again.
Result<PlistValue> readDict(const QString& path)
{
    Result<PlistValue> root = readPlistFile(path, kMaxFileSize);
    if (!root)
        return fail(
            QCoreApplication::translate("Settings", "The settings file %1 cannot be read: %2").arg(path, root.error()));
    if (root->type != PlistValue::Type::Dict)
        return fail(QCoreApplication::translate("Settings", "The settings file %1 holds no dictionary.").arg(path));
    return root;
}

} // namespace

const QStringList& cookieBrowsers()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold it.
    static const QStringList names = {QStringLiteral("firefox"), QStringLiteral("chrome"), QStringLiteral("chromium"),
                                      QStringLiteral("brave"),   QStringLiteral("edge"),   QStringLiteral("opera"),
                                      QStringLiteral("vivaldi")};
    return names;
}

Result<AppSettings> readSettings(const QString& path)
{
    // Having no file yet is not an error; the initialisers of AppSettings supply the values.
    if (!QFileInfo::exists(path))
        return AppSettings{};
    Result<PlistValue> dict = readDict(path);
    if (!dict)
        return fail(dict.error());
    return settingsOf(*dict);
}

// Starts from the dictionary in the file, if there is one, because an empty one would drop the
// entries that have no field in AppSettings.
Status writeSettings(const QString& path, const AppSettings& settings)
{
    PlistValue dict = PlistValue::dict();
    if (QFileInfo::exists(path)) {
        Result<PlistValue> kept = readDict(path);
        if (!kept)
            return fail(kept.error());
        dict = std::move(kept).value();
    }
    // These four entries are set on each write, changed or not, so a new file has them from the
    // start.
    dict.set(kOutputDir, PlistValue::string(settings.outputDir));
    PlistValue check;
    check.type = settings.checkForUpdates ? PlistValue::Type::True : PlistValue::Type::False;
    dict.set(kCheckForUpdates, check);
    dict.set(kCookiesFromBrowser, PlistValue::string(settings.cookiesFromBrowser));
    dict.set(kCookiesFile, PlistValue::string(settings.cookiesFile));
    // The newer keys are written only when their value changes, so that a file of an earlier
    // version gains no keys it does not need and an entry that stays keeps its form.
    const AppSettings before = settingsOf(dict);
    // The comparison is with the value as read, not with the raw entry: a file holding 9 reads as
    // 1, so saving 1 leaves the 9 there. A changed count is brought into range, so 6 is stored as
    // 4 and 0 as 1.
    if (settings.simultaneousDownloads != before.simultaneousDownloads) {
        PlistValue count;
        count.type = PlistValue::Type::Integer;
        count.text = QString::number(std::clamp(settings.simultaneousDownloads, 1, 4));
        dict.set(kSimultaneous, count);
    }
    // Each row points to a key, its new text and its text in the file. Clearing a value stores an
    // empty text instead of removing the key, and both read the same. A new text setting needs a
    // row here as well as a line in settingsOf; without the row its changes would not reach the
    // file.
    for (auto [key, text, was] :
         {std::tuple{&kQuality, &settings.quality, &before.quality},
          std::tuple{&kDownloaderReleaseUrl, &settings.downloaderReleaseUrl, &before.downloaderReleaseUrl},
          std::tuple{&kDownloaderSigningKey, &settings.downloaderSigningKey, &before.downloaderSigningKey},
          std::tuple{&kDenoReleaseUrl, &settings.denoReleaseUrl, &before.denoReleaseUrl},
          std::tuple{&kSubtitleLanguages, &settings.subtitleLanguages, &before.subtitleLanguages},
          std::tuple{&kAudioLanguage, &settings.audioLanguage, &before.audioLanguage},
          std::tuple{&kSponsorBlock, &settings.sponsorBlock, &before.sponsorBlock},
          std::tuple{&kSponsorBlockCategories, &settings.sponsorBlockCategories, &before.sponsorBlockCategories},
          std::tuple{&kSponsorBlockApi, &settings.sponsorBlockApi, &before.sponsorBlockApi},
          std::tuple{&kFileNameTemplate, &settings.fileNameTemplate, &before.fileNameTemplate},
          std::tuple{&kLimitRate, &settings.limitRate, &before.limitRate},
          std::tuple{&kProxy, &settings.proxy, &before.proxy}})
        if (*text != *was)
            dict.set(*key, PlistValue::string(*text));
    // A missing entry counts as its fallback: without "EmbedSubtitles", true writes nothing and
    // false adds an entry. A flag kept as the text "yes" stays text while it is on and becomes a
    // real boolean once it is switched off.
    for (auto [key, value, was] :
         {std::tuple{&kAutoSubtitles, settings.autoSubtitles, before.autoSubtitles},
          std::tuple{&kEmbedSubtitles, settings.embedSubtitles, before.embedSubtitles},
          std::tuple{&kEmbedMetadata, settings.embedMetadata, before.embedMetadata},
          std::tuple{&kKeepHistory, settings.keepHistory, before.keepHistory},
          std::tuple{&kSkipDownloadedBefore, settings.skipDownloadedBefore, before.skipDownloadedBefore},
          std::tuple{&kLookupWorker, settings.lookupWorker, before.lookupWorker},
          std::tuple{&kWatchClipboard, settings.watchClipboard, before.watchClipboard},
          std::tuple{&kShowTrayIcon, settings.showTrayIcon, before.showTrayIcon},
          std::tuple{&kCloseToTray, settings.closeToTray, before.closeToTray}})
        if (value != was) {
            PlistValue flag;
            flag.type = value ? PlistValue::Type::True : PlistValue::Type::False;
            dict.set(*key, flag);
        }
    // Stored as text in UTC: 14:00 in a zone two hours ahead becomes 12:00 with a Z. An invalid
    // time is stored as an empty text, which timeOf reads as invalid again.
    if (settings.lastUpdateCheck != before.lastUpdateCheck)
        dict.set(kLastUpdateCheck, PlistValue::string(settings.lastUpdateCheck.isValid()
                                                          ? settings.lastUpdateCheck.toUTC().toString(Qt::ISODate)
                                                          : QString()));
    // The whole text is made before the file is touched, so a failure here leaves the old content
    // in place.
    const Result<QByteArray> bytes = serialisePlist(dict, PlistText::Refuse);
    if (!bytes)
        return fail(QCoreApplication::translate("Settings", "The settings cannot be kept: %1").arg(bytes.error()));
    if (const Status written = writeFileAtomically(path, *bytes); !written)
        return fail(QCoreApplication::translate("Settings", "The settings file %1 cannot be written: %2")
                        .arg(path, written.error()));
    return success();
}

} // namespace vantelo

namespace vantelo {

// The callback runs once, and only after a good read; it edits the values in place. The file is
// then read again by writeSettings, which takes the unknown entries and the values to compare with
// from that second read.
Status changeSettings(const QString& path, const std::function<void(AppSettings&)>& change)
{
    Result<AppSettings> kept = readSettings(path);
    if (!kept)
        return fail(kept.error());
    change(kept.value());
    return writeSettings(path, *kept);
}

} // namespace vantelo
