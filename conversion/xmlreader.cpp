/*
 * Parses XML bytes with pugixml and hands out light node and attribute wrappers that point into
 * the parsed tree. A load first empties the document, records where each line begins, and keeps
 * the new tree only once parsing has succeeded. The line table serves both the position in error
 * messages and later LineOf calls for nodes. Searches share one name comparison, and a miss yields
 * a null wrapper whose own methods return empty results, so lookups can be chained without checks
 * between them.
 */
#include "conversion/xmlreader.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace vantelo {

namespace {

bool isXmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// XML white space only: a non-breaking space written as &#160; is part of a value.
QString trimXml(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isXmlSpace(s.at(b)))
        ++b;
    while (e > b && isXmlSpace(s.at(e - 1)))
        --e;
    // Text with nothing to trim is returned as it is, which spares a copy of the characters.
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

bool isAscii(const char* s)
{
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) >= 0x80)
            return false;
    return true;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

// wantedUtf8 and wanted must hold the same name; callers encode it once before their loop instead
// of once per node. Pure ASCII names are compared byte by byte, and only other names pay for
// decoding and Unicode case folding.
bool xmlNameEquals(const char* xmlName, const QByteArray& wantedUtf8, const QString& wanted)
{
    if (!xmlName)
        return false;
    const char* w = wantedUtf8.constData();
    if (isAscii(xmlName) && isAscii(w)) {
        const size_t n = std::strlen(xmlName);
        // Equal lengths are required first, so the loop below cannot read past the end of the
        // wanted name.
        if (n != size_t(wantedUtf8.size()))
            return false;
        for (size_t i = 0; i < n; ++i)
            if (asciiLower(xmlName[i]) != asciiLower(w[i]))
                return false;
        return true;
    }
    return QString::fromUtf8(xmlName).compare(wanted, Qt::CaseInsensitive) == 0;
}

// ---- TXmlAttribute ----

QString TXmlAttribute::Name() const
{
    return m_attr ? QString::fromUtf8(m_attr.name()) : QString();
}

QString TXmlAttribute::Value() const
{
    return m_attr ? QString::fromUtf8(m_attr.value()) : QString();
}

// ---- TXmlNode ----

QString TXmlNode::Name() const
{
    return m_node ? QString::fromUtf8(m_node.name()) : QString();
}

QString TXmlNode::Value() const
{
    if (!m_node)
        return QString();
    QByteArray text;
    // Pieces are joined as UTF-8 bytes and decoded once at the end. For <a>x<b>y</b>z</a> the
    // value of a is "xz", as b's text belongs to b.
    for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            text += c.value();
    }
    return trimXml(QString::fromUtf8(text));
}

TXmlNode TXmlNode::FindNode(const QString& name) const
{
    if (!m_node)
        return TXmlNode();
    const QByteArray u = name.toUtf8();
    for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && xmlNameEquals(c.name(), u, name))
            return TXmlNode(c);
    }
    return TXmlNode();
}

void TXmlNode::FindNodes(const QString& name, QVector<TXmlNode>& list) const
{
    list.clear();
    if (!m_node)
        return;
    const QByteArray u = name.toUtf8();
    // Pre-order walk without recursion, so that deep nesting cannot exhaust the stack.
    pugi::xml_node cur = m_node.first_child();
    while (cur) {
        if (cur.type() == pugi::node_element && xmlNameEquals(cur.name(), u, name))
            list.append(TXmlNode(cur));
        // Go down first, then sideways. For r(a(b), c) searched from r the order is a, b, c: after
        // b the walk climbs to a, whose next sibling is c.
        if (cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        // Climbing stops at the start node. Without that test the walk would go on to the siblings
        // of the start node and report elements outside it.
        while (cur && cur != m_node && !cur.next_sibling())
            cur = cur.parent();
        if (!cur || cur == m_node)
            break;
        cur = cur.next_sibling();
    }
}

TXmlAttribute TXmlNode::AttributeByName(const QString& name) const
{
    if (!m_node)
        return TXmlAttribute();
    const QByteArray u = name.toUtf8();
    // When several attributes match, for example names that differ only in letter case, the first
    // one written wins.
    for (pugi::xml_attribute a = m_node.first_attribute(); a; a = a.next_attribute()) {
        if (xmlNameEquals(a.name(), u, name))
            return TXmlAttribute(a);
    }
    return TXmlAttribute();
}

int TXmlNode::AttributeCount() const
{
    int n = 0;
    if (m_node)
        for (pugi::xml_attribute a = m_node.first_attribute(); a; a = a.next_attribute())
            ++n;
    return n;
}

QString TXmlNode::AttributeValue(const QString& name) const
{
    return AttributeByName(name).Value();
}

qint64 TXmlNode::Offset() const
{
    return m_node ? qint64(m_node.offset_debug()) : -1;
}

// ---- TXmlDocument ----

TXmlDocument::TXmlDocument() = default;
TXmlDocument::~TXmlDocument() = default;

// Nodes and attributes handed out earlier point into the tree freed here and must not be used
// afterwards. Both load methods call this first, so even a failed load ends their life.
void TXmlDocument::Clear()
{
    m_doc.reset();
    m_lineStarts.clear();
    m_loaded = false;
}

Status TXmlDocument::LoadFromFile(const QString& path)
{
    Clear();
    QFile f(path);
    if (!f.exists())
        return fail(QStringLiteral("The file %1 does not exist.").arg(path));
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The file %1 cannot be read: %2").arg(path, f.errorString()));
    const QByteArray data = f.readAll();
    // The parser's message already carries line and column; only the path is put in front of it.
    if (const Status loaded = LoadFromData(data); !loaded)
        return fail(QStringLiteral("%1: %2").arg(path, loaded.error()));
    return success();
}

Status TXmlDocument::LoadFromData(const QByteArray& data)
{
    Clear();
    m_lineStarts.push_back(0);
    for (qsizetype i = 0; i < data.size(); ++i)
        if (data.at(i) == '\n')
            m_lineStarts.push_back(i + 1);

    auto doc = std::make_unique<pugi::xml_document>();
    // Default parsing: entity and character references resolved, line ends normalised.
    const pugi::xml_parse_result r =
        doc->load_buffer(data.constData(), size_t(data.size()), pugi::parse_default, pugi::encoding_auto);
    if (!r) {
        const qint64 off = qint64(r.offset);
        const int line = LineOf(off);
        const qint64 col = line > 0 ? off - m_lineStarts[size_t(line - 1)] + 1 : 0;
        m_lineStarts.clear();
        return fail(QStringLiteral("not well-formed XML: %1 at line %2, column %3")
                        .arg(QString::fromUtf8(r.description()))
                        .arg(line)
                        .arg(col));
    }
    if (!doc->document_element()) {
        m_lineStarts.clear();
        return fail(QStringLiteral("not well-formed XML: the document has no root element"));
    }
    m_doc = std::move(doc);
    m_loaded = true;
    return success();
}

TXmlNode TXmlDocument::Root() const
{
    return m_doc ? TXmlNode(m_doc->document_element()) : TXmlNode();
}

int TXmlDocument::LineOf(qint64 offset) const
{
    if (offset < 0 || m_lineStarts.empty())
        return 0;
    // Finds the first line start beyond the offset; its index equals the 1-based line number. With
    // starts 0 and 4, offset 3 gives 1 and offset 4 gives 2. An offset past the end of the text
    // counts as the last line.
    auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset);
    return int(it - m_lineStarts.begin());
}

} // namespace vantelo
