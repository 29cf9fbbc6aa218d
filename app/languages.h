#pragma once
// The program's languages: English texts in the sources, translations built into the program.
#include <QLocale>
#include <QStringList>

class QObject;

namespace vantelo {

// The languages the program ships besides English ("de", "fr").
QStringList shippedLanguages();

// Installs the translation that fits `locale` (the program's, and Qt's own for standard dialogs
// where the system has it). English, and any language not shipped, needs none. Returns whether
// the program's own translation was installed.
bool installTranslations(const QLocale& locale, QObject* owner);

} // namespace vantelo
