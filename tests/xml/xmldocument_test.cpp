/*
 * Loads markup into a TXmlDocument, mostly from strings built in the test, and reads the tree back
 * through the TXmlNode accessors. Accepted markup is checked for node names, order, values and
 * source positions. Refused markup must throw EXmlParseError with an exact reason and, in most
 * tests, leave no document element behind. Each test makes its own document, so no state passes
 * between tests. Sizes come from the TXmlDocument limits, while the expected messages spell the
 * numbers out, so changing a limit means changing its message here as well.
 */
#include "platform/xml/xmldocument.h"
#include "qstringprint.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Tarquil;

namespace {

// Flattens a node list to its names in order, so one comparison checks the count, the order and
// the kind of the children. Nodes that aren't elements show up under names such as "#text" and
// "#comment".
QStringList Names(const QList<TXmlNode*>& nodes)
{
    QStringList names;
    for (const TXmlNode* node : nodes)
        names << node->NodeName();
    return names;
}

} // namespace

// The names are deliberately unsorted, with z first, so a container that sorts or hashes its keys
// would fail. The xmlns:x declaration counts as an ordinary attribute, and prefixes stay part of
// the name.
TEST(XmlDocument, KeepsAttributesInDocumentOrder)
{
    TXmlDocument doc;
    doc.LoadFromString(
        QStringLiteral("<card z='1' id=\"c\" xmlns:x='urn:x' x:b='2' a='&lt;&amp;&#x4E2D;' empty=''/>"));
    const TXmlNode* card = doc.DocumentElement();
    ASSERT_NE(card, nullptr);
    QStringList names;
    QStringList values;
    for (const TXmlAttribute& attribute : card->Attributes()) {
        names << attribute.Name;
        values << attribute.Value;
    }
    EXPECT_EQ(names, QStringList({ "z", "id", "xmlns:x", "x:b", "a", "empty" }));
    // &#x4E2D; is the character 中. A null QString equals an empty one in this comparison, so the
    // last entry doesn't show which of the two was stored; the next test does.
    EXPECT_EQ(values, QStringList({ "1", "c", "urn:x", "2", QString::fromUtf8("<&中"), "" }));
}

// A null string means that the attribute is absent, an empty one that it is present without
// content. Code that tests only isEmpty() can't tell the two apart.
TEST(XmlDocument, MissingAttributeIsNullAndEmptyIsNot)
{
    TXmlDocument doc;
    doc.LoadFromString(QStringLiteral("<card cnd='' id='x'/>"));
    const TXmlNode* card = doc.DocumentElement();
    EXPECT_TRUE(card->GetAttribute("missing").isNull());
    EXPECT_FALSE(card->HasAttribute("missing"));
    EXPECT_FALSE(card->GetAttribute("cnd").isNull());
    EXPECT_TRUE(card->GetAttribute("cnd").isEmpty());
    EXPECT_TRUE(card->HasAttribute("cnd"));
    // Names are matched exactly.
    EXPECT_TRUE(card->GetAttribute("ID").isNull());
    EXPECT_EQ(card->GetAttribute("id"), "x");
}

TEST(XmlDocument, NodeKindsAndWhitespace)
{
    TXmlDocument doc;
    doc.LoadFromString(QStringLiteral("<?xml version='1.0'?>\n"
                                      "<!DOCTYPE wml>\n"
                                      "<!-- head -->\n"
                                      "<wml>\n"
                                      "  <!-- first -->\n"
                                      "  <card>\n"
                                      "    <?pi skipped?>\n"
                                      "    <label> two  words </label>\n"
                                      "    <![CDATA[<b>raw</b>]]>\n"
                                      "    <![CDATA[ ]]>\n"
                                      "    a &amp; b\n"
                                      "  </card>\n"
                                      "</wml>\n"));
    // The XML declaration, the DOCTYPE and the line breaks between the top-level items leave no
    // nodes.
    EXPECT_EQ(Names(doc.DocumentNode()->ChildNodes()), QStringList({ "#comment", "wml" }));
    const TXmlNode* wml = doc.DocumentElement();
    ASSERT_EQ(Names(wml->ChildNodes()), QStringList({ "#comment", "card" }));
    EXPECT_EQ(wml->FirstChild()->NodeValue(), " first ");

    const QList<TXmlNode*> items = wml->ChildNodes().at(1)->ChildNodes();
    // The processing instruction and the whitespace between the items are dropped, which leaves
    // four children. The assertion is fatal because the lines below index the list up to 3.
    ASSERT_EQ(Names(items), QStringList({ "label", "#cdata-section", "#cdata-section", "#text" }));
    EXPECT_EQ(items[0]->NodeValue(), " two  words ");
    EXPECT_EQ(items[1]->NodeType(), TXmlNodeType::CData);
    EXPECT_EQ(items[1]->NodeValue(), "<b>raw</b>");
    EXPECT_EQ(items[2]->NodeValue(), " "); // explicit CDATA is never dropped
    EXPECT_EQ(items[3]->NodeType(), TXmlNodeType::Text);
    // Text with at least one visible character keeps all its surrounding whitespace: this node
    // runs from just behind the second CDATA section up to the card's end tag. The &amp; doesn't
    // split it.
    EXPECT_EQ(items[3]->NodeValue(), "\n    a & b\n  ");
}

// An element passes on the value of its single text or CDATA child, and gives null when it is
// empty or mixed. Text() instead joins the text of all descendants in document order and leaves
// comments out, so <d> yields 1, 2 and 3 as "123".
TEST(XmlDocument, NodeValueAndText)
{
    TXmlDocument doc;
    doc.LoadFromString(QStringLiteral("<r><a>x</a><b><![CDATA[y]]></b><c/><d>1<i>2</i><!--no-->3</d></r>"));
    const QList<TXmlNode*> nodes = doc.DocumentElement()->ChildNodes();
    EXPECT_EQ(nodes[0]->NodeValue(), "x");
    EXPECT_EQ(nodes[1]->NodeValue(), "y");
    EXPECT_TRUE(nodes[2]->NodeValue().isNull());
    EXPECT_TRUE(nodes[3]->NodeValue().isNull()); // mixed content has no node value
    EXPECT_EQ(nodes[3]->Text(), "123");
    EXPECT_TRUE(nodes[2]->Text().isEmpty());
    EXPECT_EQ(doc.DocumentElement()->Text(), "xy123");
}

TEST(XmlDocument, SourceLinesOfNodes)
{
    TXmlDocument doc;
    // Line ends of every kind; a start tag over several lines counts from its "<"; characters
    // outside the BMP before an element on the same line.
    doc.LoadFromString(QString::fromUtf8("<?xml version='1.0'?>\r\n"
                                         "\r\n"
                                         "<wml>\n"
                                         "<card id='a'\n"
                                         "      title='b'>\r"
                                         "text\n"
                                         "<!-- c -->😀中<br/></card></wml>"));
    const TXmlNode* wml = doc.DocumentElement();
    EXPECT_EQ(wml->Line(), 3);
    EXPECT_EQ(wml->Column(), 1);
    const TXmlNode* card = wml->FirstChild();
    EXPECT_EQ(card->Line(), 4);
    const QList<TXmlNode*> items = card->ChildNodes();
    ASSERT_EQ(Names(items), QStringList({ "#text", "#comment", "#text", "br" }));
    EXPECT_EQ(items[0]->Line(), 5);
    EXPECT_EQ(items[1]->Line(), 7);
    EXPECT_EQ(items[3]->Line(), 7);
    // Columns count UTF-16 units from 1: the comment takes 1 to 10, the surrogate pair 11 and 12,
    // the next character 13, so <br/> starts at 14.
    EXPECT_EQ(items[3]->Column(), 14); // after the comment, a surrogate pair and one character
}

TEST(XmlDocument, ParseErrorsCarryLineColumnAndReason)
{
    struct Case {
        const char* Text;
        int Line;
        int Column;
        const char* Reason;
    };
    const Case cases[] = {
        { "<wml>\n  <card>\n  </wml>", 3, 9, "Opening and ending tag mismatch." },
        { "<wml>\n<card id='a' id='b'/>\n</wml>", 2, 22, "Attribute 'id' redefined." },
        { "<wml><label>&nbsp;</label></wml>", 1, 19, "Entity 'nbsp' not declared." },
        { "<wml/>\n<wml/>", 2, 7, "Extra content at end of document." },
        { "<wml>\n<card>", 2, 7, "Premature end of document." },
        { "", 1, 1, "Premature end of document." },
        { "  \n ", 2, 2, "Premature end of document." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TXmlDocument doc;
        try {
            doc.LoadFromString(QString::fromUtf8(c.Text));
            // Reached only if the load didn't throw. The failure isn't fatal, so the remaining
            // rows still run.
            ADD_FAILURE() << "loaded";
        } catch (const EXmlParseError& error) {
            EXPECT_EQ(error.Reason(), c.Reason);
            EXPECT_EQ(error.Line(), c.Line);
            EXPECT_EQ(error.Column(), c.Column);
            EXPECT_EQ(error.Message(),
                QStringLiteral("XML error at line %1, column %2: %3")
                    .arg(c.Line)
                    .arg(c.Column)
                    .arg(c.Reason));
        }
        EXPECT_EQ(doc.DocumentElement(), nullptr);
    }
}

// Loads a good document first, so that the failing load has a tree to discard: neither the old
// content nor the part read before the error may remain. The document node itself stays usable.
TEST(XmlDocument, FailedLoadLeavesTheDocumentEmpty)
{
    TXmlDocument doc;
    doc.LoadFromString(QStringLiteral("<wml><card id='a'/></wml>"));
    ASSERT_NE(doc.DocumentElement(), nullptr);
    EXPECT_THROW(doc.LoadFromString(QStringLiteral("<wml><card></wml>")), EXmlParseError);
    EXPECT_EQ(doc.DocumentElement(), nullptr);
    EXPECT_FALSE(doc.DocumentNode()->HasChildNodes());
    EXPECT_EQ(doc.Xml(), "");
}

TEST(XmlDocument, DepthLimit)
{
    // Builds that many nested elements on a single line, so nested(2) is <a><a></a></a>.
    const auto nested = [](int depth) {
        QString text;
        for (int i = 0; i < depth; ++i)
            text += QLatin1String("<a>");
        for (int i = 0; i < depth; ++i)
            text += QLatin1String("</a>");
        return text;
    };
    TXmlDocument doc;
    // Exactly the limit must still load; one level more is refused below.
    doc.LoadFromString(nested(TXmlDocument::MaxDepth));
    EXPECT_EQ(doc.DocumentElement()->NodeName(), "a");

    for (int depth : { TXmlDocument::MaxDepth + 1, 100000 }) {
        try {
            doc.LoadFromString(nested(depth));
            ADD_FAILURE() << depth << " levels loaded";
        } catch (const EXmlParseError& error) {
            EXPECT_EQ(error.Reason(), "Elements are nested more than 512 levels deep");
            EXPECT_EQ(error.Line(), 1);
            // Each <a> is three characters wide, so 512 levels fill columns 1 to 1536 and the
            // first tag too deep starts at 1537. The position is the same for 100000 levels, since
            // the load stops at the first element over the limit.
            EXPECT_EQ(error.Column(), 3 * TXmlDocument::MaxDepth + 1);
        }
    }
}

TEST(XmlDocument, AttributeLimit)
{
    // Gives each attribute its own name, a0, a1 and so on, so that the count is the only thing
    // wrong with the element and no duplicate is reported instead.
    const auto element = [](int attributes) {
        QString text = QStringLiteral("<a");
        for (int i = 0; i < attributes; ++i)
            text += QStringLiteral(" a%1=\"v\"").arg(i);
        return text + QStringLiteral("/>");
    };
    // What stands before the element: nothing there counts.
    const QString prologue
        = QStringLiteral("<?xml version='1.0'?>\n<!DOCTYPE r [<!ENTITY e \"<b x='1'>\"><!-- don't = > -->]>\n"
                         "<r x=\"a=b>c\" y='=='><!-- %1 --><![CDATA[<c %1>]]><?pi %1?>\n")
              .arg(QString(2 * TXmlDocument::MaxAttributes, u'='));

    // The prologue puts 20,000 equals signs into each of the comment, the CDATA section and the
    // processing instruction. A count that took them for attributes would refuse this element,
    // which is exactly at the limit.
    TXmlDocument doc;
    doc.LoadFromString(prologue + element(TXmlDocument::MaxAttributes) + QStringLiteral("</r>"));
    EXPECT_EQ(doc.DocumentElement()->GetAttribute("x"), "a=b>c");
    EXPECT_EQ(doc.DocumentElement()->ChildNodes().size(), 3); // the comment, the CDATA and the element
    EXPECT_EQ(doc.DocumentElement()->ChildNodes().back()->Attributes().size(), TXmlDocument::MaxAttributes);

    // The reader's own duplicate check takes about 90 s for 200,000 attributes.
    for (int attributes : { TXmlDocument::MaxAttributes + 1, 200000 }) {
        const auto started = std::chrono::steady_clock::now();
        try {
            doc.LoadFromString(prologue + element(attributes) + QStringLiteral("</r>"));
            ADD_FAILURE() << attributes << " attributes loaded";
        } catch (const EXmlParseError& error) {
            EXPECT_EQ(error.Reason(), "An element has more than 10000 attributes");
            EXPECT_EQ(error.Line(), 4);
            EXPECT_EQ(error.Column(), 1);
        }
        // The bound can be met only if the element is refused before the slow duplicate check has
        // gone through its attributes.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_EQ(doc.DocumentElement(), nullptr);
    }
}

TEST(XmlDocument, EntityExpansionIsBounded)
{
    // Billion laughs: ten levels of entities, each ten times the one below.
    QString laughs = QStringLiteral("<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol0 'lol'>");
    // Each level multiplies the length by ten, so lol10 stands for 10^10 copies of "lol", about 30
    // billion characters from a very short input.
    for (int i = 1; i <= 10; ++i) {
        laughs += QStringLiteral("<!ENTITY lol%1 '").arg(i);
        for (int j = 0; j < 10; ++j)
            laughs += QStringLiteral("&lol%1;").arg(i - 1);
        laughs += QLatin1String("'>");
    }
    laughs += QLatin1String("]><lolz a='&lol10;'>&lol10;</lolz>");

    // Many references to one entity below the reader's own expansion limit.
    QString wide = QStringLiteral("<!DOCTYPE r [<!ENTITY e '%1'>]><r>").arg(QString(4000, u'x'));
    // 20,000 references to 4,000 characters make 80,000,000, more than the 67,108,864 of 64 MiB.
    // No single expansion is large, so the limit has to be kept on the sum over the document.
    for (int i = 0; i < 20000; ++i)
        wide += QLatin1String("&e;");
    wide += QLatin1String("</r>");

    // An external entity is never fetched.
    const QString external
        = QStringLiteral("<!DOCTYPE r [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><r>\n&e;</r>");

    // A long chain of entities, each naming the next.
    QString chain = QStringLiteral("<!DOCTYPE r [");
    // The chain expands to a single "x", so no size limit can catch it; only the nesting depth
    // can.
    for (int i = 0; i < 5000; ++i)
        chain += QStringLiteral("<!ENTITY e%1 '&e%2;'>").arg(i).arg(i + 1);
    chain += QLatin1String("<!ENTITY e5000 'x'>]><r>&e0;</r>");

    const std::pair<QString, QString> cases[] = {
        { chain, "Entities are nested more than 256 levels deep" },
        { laughs, "The document expands to more than 64 MiB of text" },
        { wide, "The document expands to more than 64 MiB of text" },
        { external, "The external entity \"e\" is not supported" },
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(reason.toStdString());
        TXmlDocument doc;
        try {
            doc.LoadFromString(text);
            ADD_FAILURE() << "loaded";
        } catch (const EXmlParseError& error) {
            EXPECT_EQ(error.Reason(), reason);
        }
        EXPECT_EQ(doc.DocumentElement(), nullptr);
    }

    // Declared entities used within bounds expand as usual.
    TXmlDocument doc;
    // The entity full refers to co, so this also covers a nested expansion, both in an attribute
    // and in content. &amp; is predefined and needs no declaration.
    doc.LoadFromString(QStringLiteral("<!DOCTYPE r [<!ENTITY co 'ACME'><!ENTITY full '&co; Ltd'>]>"
                                      "<r a='&full;'>&co; &amp; &full;</r>"));
    EXPECT_EQ(doc.DocumentElement()->GetAttribute("a"), "ACME Ltd");
    EXPECT_EQ(doc.DocumentElement()->Text(), "ACME & ACME Ltd");
}

TEST(XmlDocument, SizeLimit)
{
    QByteArray bytes(TXmlDocument::MaxSize + 1, ' ');
    // Replaces three bytes with three, so the array stays one byte over the limit.
    bytes.replace(0, 3, "<a>");
    TXmlDocument doc;
    try {
        doc.LoadFromBytes(bytes);
        ADD_FAILURE() << "loaded";
    } catch (const EXmlParseError& error) {
        // Unlike the message for a markup error, this one has no line and column, because the size
        // of the whole input is at fault.
        EXPECT_EQ(error.Message(), "XML error: The document is larger than 64 MiB");
    }
    EXPECT_THROW(doc.LoadFromString(QString(TXmlDocument::MaxSize + 1, u' ')), EXmlParseError);
}

TEST(XmlDocument, LoadFromFile)
{
    TXmlDocument doc;
    doc.LoadFromFile(QStringLiteral(TARQUIL_TEST_DATA "/utf16le-bom.xml"));
    EXPECT_EQ(doc.DocumentElement()->FirstChild()->GetAttribute("title"), QString::fromUtf8("中文"));
    EXPECT_THROW(doc.LoadFromFile(QStringLiteral(TARQUIL_TEST_DATA "/no-such-file.xml")), Exception);
    // A file that can't be read also empties the document, although the load before it succeeded.
    EXPECT_EQ(doc.DocumentElement(), nullptr);
}

// Many nodes and many distinct names: every node keeps its own name, attributes and text, also
// nodes made after the load and nodes of a second load into the same document.
TEST(XmlDocument, LargeDocumentsKeepEveryNode)
{
    constexpr int Count = 1500;
    QString text = QStringLiteral("<deck>");
    // For i = 9 this appends <e9 id='9' a2='v9'>t9</e9>. Element names are all distinct, while
    // attribute names repeat through a0 to a6. The blank and line break after each element must
    // not become text nodes, or the child count would be off.
    for (int i = 0; i < Count; ++i)
        text += QStringLiteral("<e%1 id='%1' a%2='v%1'>t%1</e%1> \n").arg(i).arg(i % 7);
    text += QStringLiteral("</deck>");
    TXmlDocument doc;
    // The second pass loads into the filled document and again expects exactly Count children, so
    // a load replaces the old tree and doesn't add to it. Node pointers are fetched anew in each
    // pass.
    for (int load = 0; load < 2; ++load) {
        doc.LoadFromString(text);
        const QList<TXmlNode*> nodes = doc.DocumentElement()->ChildNodes();
        // Created before the loaded nodes are checked, so a new node that disturbed their names or
        // values would show up in the loop below.
        TXmlNode* added = doc.CreateElement(QStringLiteral("added"));
        ASSERT_EQ(nodes.size(), Count);
        for (int i = 0; i < Count; ++i) {
            const TXmlNode* node = nodes[i];
            ASSERT_EQ(node->NodeName(), QStringLiteral("e%1").arg(i));
            const QList<TXmlAttribute> attributes = node->Attributes();
            ASSERT_EQ(attributes.size(), 2);
            EXPECT_EQ(attributes[0].Name, "id");
            EXPECT_EQ(attributes[0].Value, QString::number(i));
            EXPECT_EQ(attributes[1].Name, QStringLiteral("a%1").arg(i % 7));
            EXPECT_EQ(attributes[1].Value, QStringLiteral("v%1").arg(i));
            ASSERT_EQ(node->ChildCount(), 1);
            EXPECT_EQ(node->NodeValue(), QStringLiteral("t%1").arg(i));
        }
        EXPECT_EQ(added->NodeName(), "added");
    }
}
