#include "platform/settings.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "platform/plistdocument.h"

namespace vantelo {

namespace {

constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

const QString kOutputDir = QStringLiteral("OutputDir");
const QString kCheckForUpdates = QStringLiteral("CheckForUpdates");
const QString kCookiesFromBrowser = QStringLiteral("CookiesFromBrowser");
const QString kCookiesFile = QStringLiteral("CookiesFile");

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
    static const QStringList names = {QStringLiteral("firefox"), QStringLiteral("chrome"), QStringLiteral("chromium"),
                                      QStringLiteral("brave"),   QStringLiteral("edge"),   QStringLiteral("opera"),
                                      QStringLiteral("vivaldi")};
    return names;
}

Result<AppSettings> readSettings(const QString& path)
{
    AppSettings s;
    if (!QFileInfo::exists(path))
        return s;
    Result<PlistValue> dict = readDict(path);
    if (!dict)
        return fail(dict.error());
    s.outputDir = textOf(*dict, kOutputDir);
    s.checkForUpdates = boolOf(*dict, kCheckForUpdates, true);
    s.cookiesFromBrowser = textOf(*dict, kCookiesFromBrowser).trimmed().toLower();
    if (!cookieBrowsers().contains(s.cookiesFromBrowser))
        s.cookiesFromBrowser.clear();
    s.cookiesFile = textOf(*dict, kCookiesFile);
    return s;
}

Status writeSettings(const QString& path, const AppSettings& settings)
{
    PlistValue dict = PlistValue::dict();
    if (QFileInfo::exists(path)) {
        Result<PlistValue> kept = readDict(path);
        if (!kept)
            return fail(kept.error());
        dict = std::move(kept).value();
    }
    dict.set(kOutputDir, PlistValue::string(settings.outputDir));
    PlistValue check;
    check.type = settings.checkForUpdates ? PlistValue::Type::True : PlistValue::Type::False;
    dict.set(kCheckForUpdates, check);
    dict.set(kCookiesFromBrowser, PlistValue::string(settings.cookiesFromBrowser));
    dict.set(kCookiesFile, PlistValue::string(settings.cookiesFile));
    const Result<QByteArray> bytes = serialisePlist(dict, PlistText::Refuse);
    if (!bytes)
        return fail(QCoreApplication::translate("Settings", "The settings cannot be kept: %1").arg(bytes.error()));
    if (const Status written = writeFileAtomically(path, *bytes); !written)
        return fail(QCoreApplication::translate("Settings", "The settings file %1 cannot be written: %2")
                        .arg(path, written.error()));
    return success();
}

} // namespace vantelo
