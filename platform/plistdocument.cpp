/*
 * Turns the bytes of an XML property list into a tree of PlistValue and back, and replaces files
 * atomically. On reading, the size is bounded first, then the bytes are checked for UTF-8 and for
 * characters XML forbids, and only then does pugixml parse them; two mutually recursive functions
 * turn its nodes into values, and the first error found travels up unchanged. On writing, a small
 * writer class walks the tree into one buffer and notes in a flag whether a text could not be
 * carried, which the caller must look at before using the buffer. One table of element names
 * serves both directions.
 */
#include "platform/plistdocument.h"

#include <cerrno>
#include <cstring>

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <cctype>
#include <optional>
#include <string_view>

namespace vantelo {

namespace {

constexpr char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr char kFooter[] = "</plist>\n";

// Deeper nesting than this is refused rather than walked recursively.
constexpr int kMaxDepth = 256;

struct Element
{
    const char* name;
    PlistValue::Type type;
};

// Read by name in valueOf and by type in elementName, so a new type needs its row here to be both
// read and written under the right name.
constexpr Element kElements[] = {
    {"string", PlistValue::Type::String}, {"integer", PlistValue::Type::Integer}, {"real", PlistValue::Type::Real},
    {"date", PlistValue::Type::Date},     {"data", PlistValue::Type::Data},       {"true", PlistValue::Type::True},
    {"false", PlistValue::Type::False},   {"array", PlistValue::Type::Array},     {"dict", PlistValue::Type::Dict},
};

const char* elementName(PlistValue::Type type)
{
    for (const Element& e : kElements)
        if (e.type == type)
            return e.name;
    return "string";
}

bool isElement(const pugi::xml_node& n, std::string_view name)
{
    return n.type() == pugi::node_element && name == n.name();
}

// An empty string counts as blank. The four characters are the ones XML itself treats as white
// space.
bool isBlank(const char* s)
{
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r')
            return false;
    return true;
}

// Text between elements that is more than white space.
bool strayText(const pugi::xml_node& n)
{
    return (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) && !isBlank(n.value());
}

QString nameOf(const pugi::xml_node& n)
{
    return QString::fromUtf8(n.name());
}

// The character data of an element that holds nothing else; nullopt when it holds elements.
std::optional<QString> textOf(const pugi::xml_node& n)
{
    // The pieces are joined as bytes and decoded once at the end: "a", a CDATA section "b" and "c"
    // give "abc". An element without any text gives an empty string, which is not the same as
    // nullopt.
    QByteArray bytes;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            bytes += c.value();
        else if (c.type() == pugi::node_element)
            return std::nullopt;
    }
    return QString::fromUtf8(bytes);
}

Result<PlistValue> valueOf(const pugi::xml_node& n, int depth);

// The element children of a container, in order; only blank text may stand between them.
Result<std::vector<pugi::xml_node>> childrenOf(const pugi::xml_node& n, int depth)
{
    // This limit bounds the recursion of valueOf. The root object has depth 0, so containers at
    // depths 0 to 256 pass and one at 257 is refused. Plain values do not come through here and so
    // are not counted.
    if (depth > kMaxDepth)
        return fail(QStringLiteral("nested more than %1 levels deep").arg(kMaxDepth));
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (strayText(c))
            return fail(QStringLiteral("text between the elements of <%1>").arg(nameOf(n)));
        if (c.type() == pugi::node_element)
            out.push_back(c);
    }
    return out;
}

Result<PlistValue> valueOf(const pugi::xml_node& n, int depth)
{
    PlistValue v;
    const Element* kind = nullptr;
    for (const Element& e : kElements)
        if (isElement(n, e.name))
            kind = &e;
    // The names in the table are distinct, so at most one row can have matched. A <key> outside
    // its place in a dictionary also ends here, as it is not in the table.
    if (!kind)
        return fail(QStringLiteral("<%1> is not a property-list value").arg(nameOf(n)));
    v.type = kind->type;
    switch (v.type) {
    case PlistValue::Type::Array: {
        const Result<std::vector<pugi::xml_node>> children = childrenOf(n, depth);
        if (!children)
            return fail(children.error());
        for (const pugi::xml_node& c : *children) {
            Result<PlistValue> item = valueOf(c, depth + 1);
            if (!item)
                return item;
            v.items.push_back(std::move(item).value());
        }
        return v;
    }
    case PlistValue::Type::Dict: {
        const Result<std::vector<pugi::xml_node>> children = childrenOf(n, depth);
        if (!children)
            return fail(children.error());
        // Children are taken in pairs, key then value. With a key "a", an integer and a key "b"
        // there are three children: i = 0 stores "a", then i = 2 finds i + 1 equal to 3 and
        // reports that "b" has no value. An empty <key/> is accepted as the empty key.
        for (size_t i = 0; i < children->size(); i += 2) {
            const pugi::xml_node key = (*children)[i];
            const std::optional<QString> name = isElement(key, "key") ? textOf(key) : std::nullopt;
            if (!name)
                return fail(QStringLiteral("<%1> where a key was expected").arg(nameOf(key)));
            if (i + 1 == children->size())
                return fail(QStringLiteral("the key \"%1\" has no value").arg(name->left(40)));
            Result<PlistValue> item = valueOf((*children)[i + 1], depth + 1);
            if (!item)
                return item;
            // The key and its value are appended together, and only once the value has been read,
            // so that keys[i] names items[i]. The lookup, set() and the writer all depend on this
            // pairing.
            v.keys.append(*name);
            v.items.push_back(std::move(item).value());
        }
        return v;
    }
    case PlistValue::Type::True:
    case PlistValue::Type::False: {
        // White space inside is tolerated: <true> </true> is accepted, <true>x</true> is not.
        const std::optional<QString> text = textOf(n);
        if (!text || !text->trimmed().isEmpty())
            return fail(QStringLiteral("<%1> holds something").arg(nameOf(n)));
        return v;
    }
    default: {
        const std::optional<QString> text = textOf(n);
        if (!text)
            return fail(QStringLiteral("<%1> holds elements").arg(nameOf(n)));
        v.text = *text;
        return v;
    }
    }
}

// Judges one UTF-16 unit by itself. Surrogates pass, because whether they are valid depends on
// their neighbour; plistCanCarry and repaired look at the pairs.
bool carriable(char16_t u)
{
    return !((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF);
}

// Judges a whole code point, as written in a character reference. The ranges leave out the
// surrogates D800 to DFFF as well as FFFE and FFFF.
bool xmlChar(uint u)
{
    return u == '\t' || u == '\n' || u == '\r' || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD) ||
           (u >= 0x10000 && u <= 0x10FFFF);
}

// The first character that an XML 1.0 document cannot hold, raw or as a character reference
// ("&#0;" would cut the text it stands in); empty when there is none. Comments and CDATA
// sections hold text, not references.
QString forbiddenCharacter(const QByteArray& bytes)
{
    // Gives the position just after the terminator, or the end of the bytes when it is missing;
    // that ends the scan and leaves the unclosed section to the XML parser.
    const auto skipTo = [&](qsizetype from, const char* end) {
        const qsizetype at = bytes.indexOf(end, from);
        return at < 0 ? bytes.size() : at + qsizetype(qstrlen(end));
    };
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar c = uchar(bytes.at(i));
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return QStringLiteral("the character U+%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8. Near the end of the bytes mid()
        // returns a shorter or empty array, which compares unequal, so no bounds check is needed.
        if (c == 0xEF && bytes.mid(i + 1, 1) == "\xBF" &&
            (bytes.mid(i + 2, 1) == "\xBE" || bytes.mid(i + 2, 1) == "\xBF"))
            return QStringLiteral("the character U+%1").arg(uchar(bytes.at(i + 2)) == 0xBE ? "FFFE" : "FFFF");
        if (c == '<' && bytes.mid(i, 4) == "<!--") {
            i = skipTo(i + 4, "-->");
        } else if (c == '<' && bytes.mid(i, 9) == "<![CDATA[") {
            i = skipTo(i + 9, "]]>");
        } else if (c == '&' && bytes.mid(i, 2) == "&#") {
            // For "&#x001F;" the digits are "001F", first moves past the two zeros and "1F" gives
            // 31, which XML does not allow. A reference without digits or without the semicolon is
            // not judged here.
            qsizetype j = i + 2;
            const bool hex = j < bytes.size() && bytes.at(j) == 'x';
            j += hex ? 1 : 0;
            const qsizetype digits = j;
            while (j < bytes.size() && (hex ? isxdigit(uchar(bytes.at(j))) : isdigit(uchar(bytes.at(j)))))
                ++j;
            qsizetype first = digits; // leading zeros count for nothing ("&#0000;" is U+0000)
            while (first + 1 < j && bytes.at(first) == '0')
                ++first;
            bool ok = first < j;
            // Eight digits, decimal or hexadecimal, fit in 32 bits. More significant digits than
            // that are beyond the last code point anyway, so they get a value that xmlChar refuses
            // instead of an overflowing conversion.
            const uint u = j - first > 8 ? 0xFFFFFFFFu : bytes.mid(first, j - first).toUInt(&ok, hex ? 16 : 10);
            if (ok && j < bytes.size() && bytes.at(j) == ';' && !xmlChar(u))
                return QStringLiteral("a reference to the character U+%1").arg(u, 4, 16, QLatin1Char('0'));
            i = j;
        } else {
            ++i;
        }
    }
    return {};
}

// Carriage returns are handled first, since carriable() lets them pass; "a\r\nb" becomes "a\nb"
// and "a\rb" does too. A valid surrogate pair is copied as a unit, so the surrogate branch after
// it sees only unpaired halves.
QString repaired(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const char16_t u = c.unicode();
        if (u == '\r') {
            if (i + 1 < s.size() && s.at(i + 1) == u'\n')
                continue; // CR LF: the line feed follows
            out += u'\n';
        } else if (!carriable(u)) {
            continue;
        } else if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out += c;
            out += s.at(++i);
        } else if (c.isSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += c;
        }
    }
    return out;
}

// Collects the document in m_out. m_ok starts true and can only turn false; writing goes on after
// that, so the buffer is meaningful only when ok() still holds at the end.
class Writer
{
public:
    explicit Writer(PlistText policy) : m_policy(policy) {}

    bool ok() const { return m_ok; }
    QByteArray& out() { return m_out; }

    // Writes one value on lines of its own, indented by depth tabs. A dictionary at depth 0 puts
    // its keys behind one tab and its values, written at depth 1, directly below them in the same
    // column.
    void value(const PlistValue& v, int depth)
    {
        const QByteArray tabs(depth, '\t');
        const QByteArray name = elementName(v.type);
        switch (v.type) {
        case PlistValue::Type::Array:
        case PlistValue::Type::Dict:
            if (v.items.empty()) {
                m_out += tabs + '<' + name + "/>\n";
                return;
            }
            m_out += tabs + '<' + name + ">\n";
            for (size_t i = 0; i < v.items.size(); ++i) {
                if (v.type == PlistValue::Type::Dict) {
                    m_out += tabs + "\t<key>";
                    // QStringList::value() gives an empty key instead of reading out of range when
                    // a tree has fewer keys than items.
                    text(v.keys.value(qsizetype(i)));
                    m_out += "</key>\n";
                }
                value(v.items[i], depth + 1);
            }
            m_out += tabs + "</" + name + ">\n";
            return;
        case PlistValue::Type::True:
        case PlistValue::Type::False:
            m_out += tabs + '<' + name + "/>\n";
            return;
        case PlistValue::Type::Data: {
            // Base64 text in lines of at most 76 characters at the element's own indentation.
            QString b64;
            // The old line breaks and indentation are dropped first, so that they do not pile up
            // inside the new lines. 100 remaining characters come out as one line of 76 and one of
            // 24.
            for (const QChar ch : v.text)
                if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r')
                    b64 += ch;
            m_out += tabs + "<data>\n";
            for (qsizetype i = 0; i < b64.size(); i += 76) {
                m_out += tabs;
                text(b64.mid(i, 76));
                m_out += '\n';
            }
            m_out += tabs + "</data>\n";
            return;
        }
        default:
            // No line breaks or tabs are added around the text, as they would become part of the
            // value when read back.
            m_out += tabs + '<' + name + '>';
            text(v.text);
            m_out += "</" + name + ">\n";
        }
    }

private:
    void text(const QString& raw)
    {
        QString s;
        if (m_policy == PlistText::Repair) {
            s = repaired(raw);
        } else {
            if (!plistCanCarry(raw))
                m_ok = false;
            s = raw;
        }
        const QByteArray utf8 = s.toUtf8();
        // Going byte by byte is sound because the bytes of a multi-byte UTF-8 character are all
        // 0x80 or above and cannot match the ASCII cases.
        for (const char ch : utf8) {
            switch (ch) {
            case '&':
                m_out += "&amp;";
                break;
            case '<':
                m_out += "&lt;";
                break;
            // Escaped so that the sequence "]]>", which XML forbids in plain text, cannot arise.
            case '>':
                m_out += "&gt;";
                break;
            case '\r':
                m_out += "&#13;"; // a raw CR would be read back as LF
                break;
            default:
                m_out += ch;
            }
        }
    }

    PlistText m_policy;
    QByteArray m_out;
    bool m_ok = true;
};

} // namespace

PlistValue PlistValue::string(QString text)
{
    PlistValue v;
    v.text = std::move(text);
    return v;
}

PlistValue PlistValue::dict()
{
    PlistValue v;
    v.type = Type::Dict;
    return v;
}

PlistValue PlistValue::array()
{
    PlistValue v;
    v.type = Type::Array;
    return v;
}

// Searches from the back, which makes the last of several equal keys win. The pointer leads into
// items, so it must not be used after set() has changed the dictionary.
const PlistValue* PlistValue::value(const QString& key) const
{
    for (qsizetype i = keys.size() - 1; i >= 0; --i)
        if (keys.at(i) == key && size_t(i) < items.size())
            return &items[size_t(i)];
    return nullptr;
}

void PlistValue::set(const QString& key, PlistValue v)
{
    bool placed = false;
    // The index stays put after a removal, because the next entry slides into its place. Setting
    // "a" in a, b, a overwrites the first entry and removes the third, leaving a, b. Each key
    // needs its item at the same index here.
    for (qsizetype i = 0; i < keys.size();) {
        if (keys.at(i) != key) {
            ++i;
        } else if (!placed) {
            items[size_t(i)] = v;
            placed = true;
            ++i;
        } else { // a repeated key: one entry only
            keys.removeAt(i);
            items.erase(items.begin() + i);
        }
    }
    if (!placed) {
        keys.append(key);
        items.push_back(std::move(v));
    }
}

Result<PlistValue> parsePlist(const QByteArray& bytes)
{
    // Decoding serves only to raise the error flag; the text is thrown away and the parser gets
    // the original bytes.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    if (utf8.hasError())
        return fail(QStringLiteral("not UTF-8 text"));
    if (const QString bad = forbiddenCharacter(bytes); !bad.isEmpty())
        return fail(QStringLiteral("%1, which an XML file cannot hold").arg(bad));
    pugi::xml_document doc;
    // By default pugixml drops text that is only white space. The extra flag keeps it where it is
    // the sole child, so <string>  </string> still reads as two spaces while the indentation
    // between elements disappears.
    const pugi::xml_parse_result r =
        doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata_single,
                        pugi::encoding_utf8);
    if (!r)
        return fail(QStringLiteral("not XML (%1 at byte %2)").arg(QString::fromUtf8(r.description())).arg(r.offset));
    const pugi::xml_node root = doc.document_element();
    if (!isElement(root, "plist"))
        return fail(QStringLiteral("not a property list"));
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling())
        if ((c.type() == pugi::node_element && c != root) || strayText(c))
            return fail(QStringLiteral("more after the property list"));
    const Result<std::vector<pugi::xml_node>> objects = childrenOf(root, 0);
    if (!objects)
        return fail(objects.error());
    if (objects->size() != 1)
        return fail(QStringLiteral("the property list does not hold one object"));
    return valueOf(objects->front(), 0);
}

Result<PlistValue> readPlistFile(const QString& path, qint64 maxSize)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(f.errorString());
    if (f.size() > maxSize)
        return fail(QStringLiteral("it is too large (%1 bytes)").arg(f.size()));
    // The size can change after the check above, or be reported as 0 for special files. Asking for
    // one byte more than allowed shows that the limit is passed without reading the rest.
    const QByteArray bytes = f.read(maxSize + 1);
    if (f.error() != QFileDevice::NoError)
        return fail(f.errorString());
    if (bytes.size() > maxSize)
        return fail(QStringLiteral("it is too large"));
    return parsePlist(bytes);
}

Result<QByteArray> serialisePlist(const PlistValue& root, PlistText policy)
{
    Writer w(policy);
    w.out() += kHeader;
    w.value(root, 0);
    w.out() += kFooter;
    // Only the Refuse policy clears the flag, so with Repair this branch is not taken.
    if (!w.ok())
        return fail(QStringLiteral("a text holds characters that an XML file cannot carry"));
    return std::move(w.out());
}

bool plistCanCarry(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (!carriable(c.unicode()))
            return false;
        if (c.isHighSurrogate()) {
            if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate())
                return false;
            // Skips the low half of a valid pair. The branch below is therefore reached only by a
            // low surrogate with no high one before it: D83D DE00 passes, DE00 alone does not.
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

Status writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return fail(f.errorString());
    // A small write only fills the buffer; a full disk shows in the flush. commit() would flush
    // too, but it renames the file even when that flush fails. The file's own message for a
    // failed flush is "Unknown error": the system's reason ("No space left on device") is taken
    // from errno, which the failing call set.
    errno = 0;
    // The first step that fails stops the chain, so no later call can replace the errno it left.
    if (f.write(bytes) != bytes.size() || !f.flush() || f.error() != QFileDevice::NoError) {
        // Saved before anything else, as building the message and cancelling may themselves change
        // errno.
        const int err = errno;
        const QString why = err != 0 ? QString::fromLocal8Bit(std::strerror(err)) : f.errorString();
        f.cancelWriting();
        return fail(why);
    }
    if (!f.commit())
        return fail(f.errorString());
    return success();
}

} // namespace vantelo
