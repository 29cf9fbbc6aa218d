// The XML property-list document that the settings file and the kept list share: a reader that
// builds the whole tree of values and says why a file is not a property list, a writer that puts
// out the system's layout (tabs, one element per line), and an atomic file write.
#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace vantelo {

// One value of a property list. Texts are kept as they stand in the file (an integer's text is
// not parsed, a date's text is not checked); data is its Base64 text.
struct PlistValue
{
    enum class Type { String, Integer, Real, Date, Data, True, False, Array, Dict };

    Type type = Type::String;
    QString text;                  // String, Integer, Real, Date, Data
    QStringList keys;              // Dict: the keys in file order (a key may repeat)
    std::vector<PlistValue> items; // Array: the elements; Dict: the value of each key

    static PlistValue string(QString text);
    static PlistValue dict();
    static PlistValue array();

    // A dictionary's value under key (the last entry when the key repeats), or nullptr.
    const PlistValue* value(const QString& key) const;
    // Sets a dictionary's value under key: the first entry of the key takes it, later entries
    // of the same key go; a new key goes to the end.
    void set(const QString& key, PlistValue value);
};

// What the writer does with a text that an XML 1.0 file cannot carry (control characters other
// than tab, line feed and carriage return, U+FFFE, U+FFFF, lone surrogates).
enum class PlistText {
    Refuse, // the document is not written; a carriage return is kept (as a character reference)
    Repair, // such characters are left out, a carriage return becomes a line feed (a CR LF pair
            // one line feed) and a lone surrogate becomes U+FFFD
};

// The root object of a property-list document, or why the bytes are not one: not UTF-8, not
// well-formed, a root that is not <plist> holding exactly one object, an unknown element, a key
// without a value, nesting deeper than 256 levels, or a character that XML 1.0 does not allow
// (a control character other than tab, line feed and carriage return, U+FFFE, U+FFFF), raw or
// as a character reference such as "&#0;".
Result<PlistValue> parsePlist(const QByteArray& bytes);

// The document read from a file of at most maxSize bytes.
Result<PlistValue> readPlistFile(const QString& path, qint64 maxSize);

// The document in the system's layout: the XML prolog, the document type, <plist version="1.0">,
// the root object at the left margin with its contents indented by tabs, and "</plist>" with a
// line end. Fails only when a text cannot be carried and the policy is Refuse.
Result<QByteArray> serialisePlist(const PlistValue& root, PlistText policy);

// Whether an XML 1.0 file can carry the text as it is (see PlistText).
bool plistCanCarry(const QString& text);

// Writes bytes to path atomically: a new file in the same folder is written, flushed and synced
// and then renamed over the old one. On failure the old file stays as it was and no temporary
// file is left; the message says why.
Status writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace vantelo
