#include "platform/plist.h"

#include "platform/plistdocument.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

using vantelo::plistCanCarry;
using vantelo::PlistText;
using vantelo::PlistValue;
using vantelo::readPlistFile;
using vantelo::Result;
using vantelo::serialisePlist;
using vantelo::writeFileAtomically;

namespace {

constexpr char kEmptyPlist[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "</dict>\n"
    "</plist>";

// A settings file is tiny; anything far larger is not one.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// The file's root dictionary, or nullopt when there is none.
std::optional<PlistValue> loadDict(const QString& path)
{
    Result<PlistValue> root = readPlistFile(path, kMaxFileSize);
    if (!root || root->type != PlistValue::Type::Dict)
        return std::nullopt;
    return std::move(root).value();
}

} // namespace

bool CreatePlist(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError("Cannot create file \"" + path.toStdString() + "\". " + f.errorString().toStdString());
    const qint64 len = qint64(sizeof(kEmptyPlist) - 1);
    if (f.write(kEmptyPlist, len) != len || !f.flush())
        throw EInOutError("Cannot write file \"" + path.toStdString() + "\". " + f.errorString().toStdString());
    f.close();
    if (f.error() != QFileDevice::NoError)
        throw EInOutError("Cannot close file \"" + path.toStdString() + "\". " + f.errorString().toStdString());
    return QFileInfo::exists(path);
}

void ReadPlist(const QString& path, const QString& key, QString& value)
{
    value.clear();
    const std::optional<PlistValue> dict = loadDict(path);
    if (!dict)
        return;
    // With a repeated key the last entry counts, as in a dictionary built from the file.
    const PlistValue* found = dict->value(key);
    if (!found)
        return;
    switch (found->type) {
    case PlistValue::Type::String:
        value = found->text;
        break;
    case PlistValue::Type::Integer:
    case PlistValue::Type::Real:
        value = found->text.trimmed();
        break;
    case PlistValue::Type::True:
        value = QStringLiteral("true");
        break;
    case PlistValue::Type::False:
        value = QStringLiteral("false");
        break;
    default:
        break;
    }
}

bool WritePlist(const QString& path, const QString& key, const QString& value)
{
    if (!plistCanCarry(key) || !plistCanCarry(value))
        return true; // would not survive as XML; keep the file as it is
    std::optional<PlistValue> dict = loadDict(path);
    if (!dict)
        return true;
    dict->set(key, PlistValue::string(value));
    const Result<QByteArray> bytes = serialisePlist(*dict, PlistText::Refuse);
    if (bytes)
        (void)writeFileAtomically(path, *bytes); // a failure leaves the old file
    return true;
}
