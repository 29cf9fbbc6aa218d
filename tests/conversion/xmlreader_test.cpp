/*
 * Pins down what callers may expect of the XML reader: case-blind lookup of elements and
 * attributes, trimmed and decoded text, line numbers, and load errors that name the place.
 * Documents are mostly given as literals to TXmlDocument, and the nodes are then reached from
 * Root(). Two rules run through the tests: a lookup that finds nothing gives a null node that can
 * itself be asked further, and a failed load leaves the document empty. One test nests elements
 * very deeply to rule out recursion per level.
 */
#include "conversion/xmlreader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantelo;

namespace {

// Turns a node list into its "id" values in list order, so that one comparison checks both which
// nodes were found and their order.
QStringList Texts(const QVector<TXmlNode>& list)
{
    QStringList out;
    for (const TXmlNode& n : list)
        out << n.AttributeValue(QStringLiteral("id"));
    return out;
}

TEST(XmlReader, FindNodeTakesFirstDirectChildIgnoringCase)
{
    TXmlDocument doc;
    // "deep" comes first in the text but is a grandchild, and "second" matches the case exactly
    // but comes later. Only a search of direct children that ignores case gives "first".
    ASSERT_TRUE(doc.LoadFromData(R"(<root>
        <other><Presets id="deep"/></other>
        <PRESETS id="first"/>
        <presets id="second"/>
    </root>)"));
    const TXmlNode n = doc.Root().FindNode(QStringLiteral("presets"));
    ASSERT_FALSE(n.IsNull());
    EXPECT_EQ(n.AttributeValue(QStringLiteral("id")), QStringLiteral("first"));
    EXPECT_TRUE(doc.Root().FindNode(QStringLiteral("missing")).IsNull());
    // Lookups on a missing element give nothing rather than failing.
    EXPECT_TRUE(doc.Root().FindNode(QStringLiteral("missing")).FindNode(QStringLiteral("x")).IsNull());
}

TEST(XmlReader, FindNodesWalksSubtreeInDocumentOrderParentsFirst)
{
    TXmlDocument doc;
    // The outer element has the searched name too but is not expected in the result, as the search
    // starts below the node it is called on. "b" sits inside an element of another name, so the
    // walk must pass through <x>.
    ASSERT_TRUE(doc.LoadFromData(R"(<value id="self">
        <value id="a"><x><VALUE id="b"><value id="c"/></VALUE></x></value>
        <y/>
        <Value id="d"/>
    </value>)"));
    QVector<TXmlNode> list{TXmlNode()}; // stale content must be dropped
    doc.Root().FindNodes(QStringLiteral("value"), list);
    EXPECT_EQ(Texts(list), (QStringList{"a", "b", "c", "d"}));
    // A null node also empties the list, so results of an earlier search cannot be mistaken for
    // its own.
    TXmlNode().FindNodes(QStringLiteral("value"), list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(XmlReader, AttributesByNameIgnoringCaseAndCounted)
{
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromData(R"(<r Name="  Video  " DESC="x" other=""/>)"));
    const TXmlNode r = doc.Root();
    EXPECT_EQ(r.AttributeCount(), 3);
    EXPECT_EQ(r.AttributeByName(QStringLiteral("name")).Value(), QStringLiteral("  Video  ")); // kept as written
    EXPECT_EQ(r.AttributeByName(QStringLiteral("desc")).Name(), QStringLiteral("DESC"));
    EXPECT_TRUE(r.AttributeByName(QStringLiteral("missing")).IsNull());
    // An attribute that is present but empty is not null; IsNull() tells it from a missing one.
    EXPECT_FALSE(r.AttributeByName(QStringLiteral("other")).IsNull());
    EXPECT_EQ(TXmlNode().AttributeCount(), 0);
}

TEST(XmlReader, TextsAreTrimmedDecodedAndEntitiesResolved)
{
    TXmlDocument doc;
    // The literal is UTF-16, where \xe9 is one character; toUtf8() then makes it the two bytes the
    // parser reads. "&raw" is legal only because it stands in a CDATA section, where entities are
    // not resolved.
    ASSERT_TRUE(doc.LoadFromData(
        QStringLiteral("<r a=\"Fish &amp; Chips &#233;\">\n   Vid\xe9o &lt;HD&gt; &#x263A; <![CDATA[&raw]]>\t\n"
                       "<child>inner</child></r>")
            .toUtf8()));
    const TXmlNode r = doc.Root();
    EXPECT_EQ(r.AttributeValue(QStringLiteral("a")), QStringLiteral("Fish & Chips \u00e9"));
    // Text of the element itself only, child elements' text excluded.
    EXPECT_EQ(r.Value(), QStringLiteral("Vid\u00e9o <HD> \u263A &raw"));
    // A non-breaking space is a character of the value, not white space around it.
    ASSERT_TRUE(doc.LoadFromData("<r>&#160;x </r>"));
    // The plain space at the end goes, the non-breaking one stays. QString::trimmed() would remove
    // both.
    EXPECT_EQ(doc.Root().Value(), QStringLiteral("\u00a0x"));
}

TEST(XmlReader, LoadErrorsAreClear)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TXmlDocument doc;
    Status loaded = doc.LoadFromFile(dir.filePath("nothing.xml"));
    QString error = loaded.error();
    EXPECT_FALSE(loaded.ok());
    EXPECT_TRUE(error.contains("does not exist")) << error.toStdString();
    EXPECT_FALSE(doc.IsLoaded());
    EXPECT_TRUE(doc.Root().IsNull());

    const QString broken = dir.filePath("broken.xml");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<root>\n  <presets>\n    <preset name=\"a\">\n  </presets>\n</root>\n");
    f.close();
    loaded = doc.LoadFromFile(broken);
    error = loaded.error();
    EXPECT_FALSE(loaded.ok());
    EXPECT_TRUE(error.contains("broken.xml")) << error.toStdString();
    EXPECT_TRUE(error.contains("line 4")) << error.toStdString();
    EXPECT_TRUE(error.contains("mismatch", Qt::CaseInsensitive)) << error.toStdString();

    // Neither input has a root element, which counts as an error even though the second is
    // otherwise readable.
    for (const QByteArray& data : {QByteArray(), QByteArray("   <!-- only a comment -->")}) {
        loaded = doc.LoadFromData(data);
        EXPECT_FALSE(loaded.ok());
        EXPECT_FALSE(loaded.error().isEmpty());
    }
}

TEST(XmlReader, FailedLoadDropsThePreviousDocument)
{
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromData("<a/>"));
    // The element is never closed. The tree of the first load must not stay visible to a caller
    // that overlooks the failure.
    EXPECT_FALSE(doc.LoadFromData("<a>"));
    EXPECT_FALSE(doc.IsLoaded());
    EXPECT_TRUE(doc.Root().IsNull());
}

TEST(XmlReader, DeepNestingDoesNotExhaustTheStack)
{
    // With a function call per level, in parsing or in FindNodes, this would need 200000 nested
    // stack frames.
    const int depth = 200000;
    QByteArray data;
    // A level takes 7 bytes, "<v>" and "</v>", so 8 leaves ample room for the leaf.
    data.reserve(depth * 8);
    for (int i = 0; i < depth; ++i)
        data += "<v>";
    data += "<value id=\"leaf\"/>";
    for (int i = 0; i < depth; ++i)
        data += "</v>";
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromData(data));
    QVector<TXmlNode> list;
    doc.Root().FindNodes(QStringLiteral("value"), list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].AttributeValue(QStringLiteral("id")), QStringLiteral("leaf"));
}

TEST(XmlReader, LineOfNodes)
{
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromData("<r>\n<a/>\n\n<b/></r>"));
    EXPECT_EQ(doc.LineOf(doc.Root()), 1);
    EXPECT_EQ(doc.LineOf(doc.Root().FindNode("a")), 2);
    EXPECT_EQ(doc.LineOf(doc.Root().FindNode("B")), 4);
}

} // namespace
