/*
 * Parses small XML strings into a document, reads or changes the node tree, and compares the
 * markup written back with an exact string. Nodes are created through a document and then
 * attached, so a tree accepts only nodes of its own document. Each test builds its own documents
 * and shares no state with the others.
 */
#include "platform/xml/xmldocument.h"
#include "qstringprint.h"

#include <gtest/gtest.h>

using namespace Tarquil;

TEST(XmlNode, WritesMarkupBack)
{
    struct Case {
        const char* Source;
        const char* Markup;
    };
    // Attribute values come out in double quotes, so an apostrophe can stay literal while a double
    // quote is escaped. Tab, line feed and carriage return stay character references because a
    // parser turns raw ones in attributes into spaces. Whitespace-only text between elements and
    // the processing instruction are dropped. The CDATA pair holds "if (a]]" and ">b) <x>": the
    // split keeps "]]>" from ending a section early.
    const Case cases[] = {
        { "<a/>", "<a/>" },
        { "<a></a>", "<a/>" },
        { "<p class='x' yy='3' id=\"b\">t</p>", "<p class=\"x\" yy=\"3\" id=\"b\">t</p>" },
        { "<a v='&quot;&apos;&lt;&gt;&amp;'/>", "<a v=\"&quot;'&lt;&gt;&amp;\"/>" },
        { "<a v='1&#9;2&#10;3&#13;4'/>", "<a v=\"1&#9;2&#10;3&#13;4\"/>" },
        { "<a>x &lt; y &amp;&amp; z &gt; w&#13;</a>", "<a>x &lt; y &amp;&amp; z &gt; w&#13;</a>" },
        { "<a><![CDATA[if (a]]]]><![CDATA[>b) <x>]]></a>", "<a><![CDATA[if (a]]]]><![CDATA[>b) <x>]]></a>" },
        { "<a>]]&gt;</a>", "<a>]]&gt;</a>" },
        { "<a> <!-- c --> <b>1</b>\n<?pi x?><c/></a>", "<a><!-- c --><b>1</b><c/></a>" },
        { "<x:a xmlns:x='u'><x:b/></x:a>", "<x:a xmlns:x=\"u\"><x:b/></x:a>" },
        { "<a>中文 😀</a>", "<a>中文 😀</a>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Source);
        TXmlDocument doc;
        doc.LoadFromString(QString::fromUtf8(c.Source));
        const QString markup = doc.DocumentElement()->Xml();
        EXPECT_EQ(markup, QString::fromUtf8(c.Markup));
        // What is written reads back to the same tree.
        TXmlDocument again;
        again.LoadFromString(markup);
        // Document markup can equal element markup here because no source has anything outside its
        // root element.
        EXPECT_EQ(again.Xml(), markup);
        EXPECT_EQ(again.DocumentElement()->Text(), doc.DocumentElement()->Text());
    }
}

TEST(XmlNode, MarkupOfOneElementAndOfTheDocument)
{
    TXmlDocument doc;
    doc.LoadFromString(QStringLiteral("<!--top--><wml><card id='a'><b>x</b></card></wml>"));
    const TXmlNode* card = doc.DocumentElement()->FirstChild();
    EXPECT_EQ(card->Xml(), "<card id=\"a\"><b>x</b></card>");
    EXPECT_EQ(card->FirstChild()->FirstChild()->Xml(), "x");
    EXPECT_EQ(doc.Xml(), "<!--top--><wml><card id=\"a\"><b>x</b></card></wml>");
}

TEST(XmlNode, ChildNodesIsASnapshot)
{
    TXmlDocument doc;
    doc.LoadFromString(QStringLiteral("<card><a/><b/><c/></card>"));
    TXmlNode* card = doc.DocumentElement();
    QStringList visited;
    // A handler that removes its following sibling, drops itself and appends new nodes while the
    // block runs: the loop still visits exactly the children it started with, all of them valid.
    for (TXmlNode* child : card->ChildNodes()) {
        visited << child->NodeName();
        if (child->NodeName() == "a") {
            // This inner call takes a fresh list, a, b, c, so index 1 is b. The outer loop still
            // reads b's name later, so a removed node must outlive its detachment.
            card->RemoveChild(card->ChildNodes().at(1));
            card->AppendChild(doc.CreateElement("d"));
        } else if (child->NodeName() == "c") {
            card->RemoveChild(child);
            card->InsertBefore(doc.CreateTextNode("t"), card->FirstChild());
        }
    }
    EXPECT_EQ(visited, QStringList({ "a", "b", "c" }));
    // The children go from a, b, c to a, c, d, then to t, a, d.
    EXPECT_EQ(card->Xml(), "<card>t<a/><d/></card>");
    EXPECT_EQ(card->ChildNodes().at(1)->ParentNode(), card);
}

TEST(XmlNode, TreeChangesThatWouldBreakTheTreeAreRefused)
{
    TXmlDocument doc;
    doc.LoadFromString(QStringLiteral("<r><a><b/></a><c/></r>"));
    TXmlNode* r = doc.DocumentElement();
    TXmlNode* a = r->FirstChild();
    TXmlNode* b = a->FirstChild();
    TXmlNode* c = r->ChildNodes().at(1);
    TXmlDocument other;

    EXPECT_THROW(b->AppendChild(a), EInvalidOperation); // a cycle
    EXPECT_THROW(a->AppendChild(a), EInvalidOperation);
    EXPECT_THROW(r->AppendChild(other.CreateElement("x")), EInvalidOperation);
    EXPECT_THROW(r->RemoveChild(b), EInvalidOperation); // not a direct child
    EXPECT_THROW(r->InsertBefore(doc.CreateElement("x"), b), EInvalidOperation);
    EXPECT_THROW(doc.CreateTextNode("t")->AppendChild(doc.CreateElement("x")), EInvalidOperation);
    EXPECT_THROW(r->AppendChild(doc.DocumentNode()), EInvalidOperation);
    // A refused call must throw before it unlinks anything, or this markup would differ.
    EXPECT_EQ(r->Xml(), "<r><a><b/></a><c/></r>");

    // Moving a node takes it from its old place.
    c->AppendChild(b);
    EXPECT_EQ(r->Xml(), "<r><a/><c><b/></c></r>");
    // The node moves with its subtree, so b stays under c.
    r->InsertBefore(c, a);
    EXPECT_EQ(r->Xml(), "<r><c><b/></c><a/></r>");
}

TEST(XmlNode, SetAndRemoveAttributes)
{
    TXmlDocument doc;
    doc.LoadFromString(QStringLiteral("<a x='1' y='2' z='3'/>"));
    TXmlNode* a = doc.DocumentElement();
    a->SetAttribute("y", "new");
    a->SetAttribute("w", QString());
    a->RemoveAttribute("x");
    // Overwriting y keeps its position, while the new w goes last. Its null value is written as an
    // empty string.
    EXPECT_EQ(a->Xml(), "<a y=\"new\" z=\"3\" w=\"\"/>");
    EXPECT_FALSE(a->GetAttribute("w").isNull());
    EXPECT_THROW(doc.CreateTextNode("t")->SetAttribute("x", "1"), EInvalidOperation);
}
