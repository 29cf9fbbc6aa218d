#pragma once
// A small read-only XML layer over pugixml, shaped after what the preset catalogue needs.
// Element and attribute names are matched without regard to letter case; texts are
// delivered as QString (decoded from UTF-8) with entity / character references resolved;
// an element's text loses the XML white space around it, an attribute's value is kept as written.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <pugixml.hpp>

#include "platform/result.h"

#include <memory>
#include <vector>

namespace vantelo {

class TXmlAttribute
{
public:
    TXmlAttribute() = default;
    explicit TXmlAttribute(pugi::xml_attribute a) : m_attr(a) {}

    bool IsNull() const { return !m_attr; }
    explicit operator bool() const { return bool(m_attr); }
    QString Name() const;
    QString Value() const; // exactly as written (references resolved), white space included

private:
    pugi::xml_attribute m_attr;
};

class TXmlNode
{
public:
    TXmlNode() = default;
    explicit TXmlNode(pugi::xml_node n) : m_node(n) {}

    bool IsNull() const { return !m_node; }
    explicit operator bool() const { return bool(m_node); }
    QString Name() const;

    // The text of the element: its own text and CDATA children (not those of its child
    // elements), joined, with surrounding white space removed.
    QString Value() const;

    // The first direct child element whose name matches; a null node when there is none.
    TXmlNode FindNode(const QString& name) const;
    // Every element of the name below this one (this element itself excluded), in document
    // order, each element before its descendants. The list is emptied first.
    void FindNodes(const QString& name, QVector<TXmlNode>& list) const;

    TXmlAttribute AttributeByName(const QString& name) const;
    int AttributeCount() const;
    // Convenience: the attribute's value, or an empty text when it is missing.
    QString AttributeValue(const QString& name) const;
    bool HasAttribute(const QString& name) const { return !AttributeByName(name).IsNull(); }

    // Byte offset of the element in the loaded file (-1 when unknown).
    qint64 Offset() const;

    pugi::xml_node Raw() const { return m_node; }
    bool operator==(const TXmlNode& o) const { return m_node == o.m_node; }

private:
    pugi::xml_node m_node;
};

class TXmlDocument
{
public:
    TXmlDocument();
    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    // Loads and parses the file. On failure the document is empty and the message tells what
    // went wrong and where ("line L, column C").
    Status LoadFromFile(const QString& path);
    // Same for text already in memory (used for tests and embedded data).
    Status LoadFromData(const QByteArray& data);
    void Clear();

    bool IsLoaded() const { return m_loaded; }
    TXmlNode Root() const; // the document element; null when nothing is loaded

    // 1-based line of a byte offset in the loaded text (0 when unknown).
    int LineOf(qint64 offset) const;
    int LineOf(const TXmlNode& node) const { return LineOf(node.Offset()); }

private:
    std::unique_ptr<pugi::xml_document> m_doc;
    std::vector<qint64> m_lineStarts; // offsets where each line begins
    bool m_loaded = false;
};

// Name comparison used throughout the layer (letter case ignored).
bool xmlNameEquals(const char* xmlName, const QByteArray& wantedUtf8, const QString& wanted);

} // namespace vantelo
