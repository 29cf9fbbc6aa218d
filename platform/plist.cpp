#include "platform/plist.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr char kEmptyPlist[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "</dict>\n"
    "</plist>";

constexpr char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// A settings file is tiny; anything far larger is not one.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
// Deeper nesting than this is refused rather than walked recursively.
constexpr int kMaxDepth = 256;

bool isName(const pugi::xml_node& n, std::string_view name)
{
    return n.type() == pugi::node_element && name == n.name();
}

bool isBlank(const char* s)
{
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r')
            return false;
    return true;
}

// Concatenated character data of an element; nullopt when it holds elements.
std::optional<std::string> textOf(const pugi::xml_node& n)
{
    std::string s;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            s += c.value();
        else if (c.type() == pugi::node_element)
            return std::nullopt;
    }
    return s;
}

bool validValue(const pugi::xml_node& n, int depth);

// Element children of a container; only blank text may stand between them.
bool containerChildrenOk(const pugi::xml_node& n)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if ((c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) && !isBlank(c.value()))
            return false;
    }
    return true;
}

bool validDict(const pugi::xml_node& dict, int depth)
{
    if (depth > kMaxDepth || !containerChildrenOk(dict))
        return false;
    bool expectKey = true;
    for (pugi::xml_node c = dict.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (expectKey) {
            if (!isName(c, "key") || !textOf(c))
                return false;
        } else if (!validValue(c, depth + 1)) {
            return false;
        }
        expectKey = !expectKey;
    }
    return expectKey; // every key has its value
}

bool validValue(const pugi::xml_node& n, int depth)
{
    if (depth > kMaxDepth || n.type() != pugi::node_element)
        return false;
    const std::string_view name = n.name();
    if (name == "string" || name == "integer" || name == "real" || name == "date" || name == "data")
        return textOf(n).has_value();
    if (name == "true" || name == "false") {
        const auto t = textOf(n);
        return t && isBlank(t->c_str());
    }
    if (name == "dict")
        return validDict(n, depth);
    if (name == "array") {
        if (!containerChildrenOk(n))
            return false;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && !validValue(c, depth + 1))
                return false;
        return true;
    }
    return false;
}

// Loads the file and returns its root dictionary, or an empty handle when there is none.
pugi::xml_node loadDict(const QString& path, pugi::xml_document& doc)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileSize)
        return {};
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {};
    QStringDecoder dec(QStringDecoder::Utf8);
    (void)QString(dec(bytes));
    if (dec.hasError())
        return {};
    const pugi::xml_parse_result r =
        doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata_single,
                        pugi::encoding_utf8);
    if (!r)
        return {};
    const pugi::xml_node root = doc.document_element();
    if (!isName(root, "plist"))
        return {};
    pugi::xml_node dict;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) {
            if (dict)
                return {}; // the root holds exactly one object
            dict = c;
        } else if ((c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) && !isBlank(c.value())) {
            return {};
        }
    }
    if (!isName(dict, "dict") || !validDict(dict, 0))
        return {};
    return dict;
}

QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

void escapeInto(std::string& out, std::string_view text)
{
    for (const char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#13;";
            break; // a raw CR would be read back as LF
        default:
            if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n') {
                out += "&#" + std::to_string(int(ch)) + ';';
            } else {
                out += ch;
            }
        }
    }
}

void writeValue(std::string& out, const pugi::xml_node& n, int depth)
{
    const std::string tabs(size_t(depth), '\t');
    const std::string_view name = n.name();
    if (name == "dict" || name == "array") {
        bool any = false;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            any = any || c.type() == pugi::node_element;
        if (!any) {
            out += tabs + '<' + std::string(name) + "/>\n";
            return;
        }
        out += tabs + '<' + std::string(name) + ">\n";
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                writeValue(out, c, depth + 1);
        out += tabs + "</" + std::string(name) + ">\n";
    } else if (name == "true" || name == "false") {
        out += tabs + '<' + std::string(name) + "/>\n";
    } else if (name == "data") {
        // Base64 text in lines of at most 76 characters at the element's own indentation.
        std::string b64;
        for (const char ch : textOf(n).value_or(std::string()))
            if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r')
                b64 += ch;
        out += tabs + "<data>\n";
        for (size_t i = 0; i < b64.size(); i += 76) {
            out += tabs;
            escapeInto(out, std::string_view(b64).substr(i, 76));
            out += '\n';
        }
        out += tabs + "</data>\n";
    } else {
        out += tabs + '<' + std::string(name) + '>';
        escapeInto(out, textOf(n).value_or(std::string()));
        out += "</" + std::string(name) + ">\n";
    }
}

// Text that an XML 1.0 document can carry: no other control characters, no lone surrogates.
bool xmlSafe(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const ushort u = c.unicode();
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            return false;
        if (u == 0xFFFE || u == 0xFFFF)
            return false;
        if (c.isHighSurrogate()) {
            if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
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
    pugi::xml_document doc;
    const pugi::xml_node dict = loadDict(path, doc);
    if (!dict)
        return;
    const std::string k = key.toStdString();
    pugi::xml_node found;
    // With a repeated key the last entry counts, as in a dictionary built from the file.
    for (pugi::xml_node c = dict.child("key"); c; c = c.next_sibling("key"))
        if (textOf(c).value_or(std::string()) == k)
            found = c.next_sibling();
    while (found && found.type() != pugi::node_element)
        found = found.next_sibling();
    if (!found)
        return;
    const std::string_view name = found.name();
    if (name == "string") {
        value = fromUtf8(textOf(found).value_or(std::string()));
    } else if (name == "integer" || name == "real") {
        value = fromUtf8(textOf(found).value_or(std::string())).trimmed();
    } else if (name == "true" || name == "false") {
        value = QString::fromLatin1(name.data(), qsizetype(name.size()));
    }
}

bool WritePlist(const QString& path, const QString& key, const QString& value)
{
    if (!xmlSafe(key) || !xmlSafe(value))
        return true; // would not survive as XML; keep the file as it is
    pugi::xml_document doc;
    pugi::xml_node dict = loadDict(path, doc);
    if (!dict)
        return true;
    const std::string k = key.toStdString();
    const std::string v = value.toStdString();

    pugi::xml_node target;
    for (pugi::xml_node c = dict.child("key"); c;) {
        pugi::xml_node next = c.next_sibling("key");
        if (textOf(c).value_or(std::string()) == k) {
            pugi::xml_node old = c.next_sibling();
            while (old && old.type() != pugi::node_element)
                old = old.next_sibling();
            if (!target) {
                target = c;
                pugi::xml_node s = dict.insert_child_after("string", c);
                s.append_child(pugi::node_pcdata).set_value(v.c_str());
                dict.remove_child(old);
            } else { // a repeated key: keep one entry only
                dict.remove_child(old);
                dict.remove_child(c);
            }
        }
        c = next;
    }
    if (!target) {
        dict.append_child("key").append_child(pugi::node_pcdata).set_value(k.c_str());
        dict.append_child("string").append_child(pugi::node_pcdata).set_value(v.c_str());
    }

    std::string out = kHeader;
    writeValue(out, dict, 0);
    out += "</plist>\n";

    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return true;
    f.write(out.data(), qint64(out.size()));
    f.commit(); // flushes, syncs and renames over the old file; a failure leaves the old file
    return true;
}
