/*
 * Finds the translations embedded in the program and installs the one that fits a locale, with
 * Qt's own beside it when available.
 */
#include "app/languages.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace vantelo {

QStringList shippedLanguages()
{
    QStringList languages;
    // For "vantelo_de.qm", mid(8) drops "vantelo_" and chopped(3) drops ".qm", which leaves "de".
    for (const QString& file : QDir(QStringLiteral(":/translations")).entryList({QStringLiteral("vantelo_*.qm")}))
        languages << file.mid(8).chopped(3);
    return languages;
}

bool installTranslations(const QLocale& locale, QObject* owner)
{
    auto* own = new QTranslator(owner);
    if (!own->load(locale, QStringLiteral("vantelo"), QStringLiteral("_"), QStringLiteral(":/translations"))) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    // Optional: when Qt's own translation is missing, the result is still true.
    auto* qt = new QTranslator(owner);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    return true;
}

} // namespace vantelo
