/*
 * Checks how raw bytes become text before they are parsed: a byte order mark, the declared
 * encoding and the shape of the bytes all have a say. Inputs come from fixture files or are
 * encoded on the spot, go through LoadFromBytes(), and are compared as decoded attributes and
 * content. Undecodable bytes must raise an error with a position, and input that is already a
 * QString skips the decoding altogether.
 */
#include "platform/xml/xmldocument.h"
#include "qstringprint.h"

#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace Tarquil;

namespace {

// An unreadable file gives an empty array, so the caller has to assert on that before it parses.
QByteArray ReadFixture(const char* name)
{
    QFile file(QStringLiteral(TARQUIL_TEST_DATA "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The encoder writes no byte order mark unless asked to, so the cases that need one put the bytes
// in front themselves.
QByteArray Encode(const char* encoding, const QString& text)
{
    QStringEncoder encoder(encoding);
    return encoder(text);
}

} // namespace

TEST(XmlEncoding, Big5DeckIsReadAsCodePage950)
{
    // Declared "big5"; the euro sign exists only in code page 950.
    const QByteArray bytes = ReadFixture("big5-deck.xml");
    ASSERT_FALSE(bytes.isEmpty());
    TXmlDocument doc;
    doc.LoadFromBytes(bytes);
    const TXmlNode* wml = doc.DocumentElement();
    ASSERT_EQ(wml->ChildCount(), 2);
    // The blanks around the text are part of the value and survive the decoding.
    EXPECT_EQ(wml->FirstChild()->NodeValue(), QString::fromUtf8(" 客戶 "));
    const TXmlNode* card = wml->ChildNodes().at(1);
    EXPECT_EQ(card->GetAttribute("title"), QString::fromUtf8("客戶資料"));
    EXPECT_EQ(card->FirstChild()->NodeValue(), QString::fromUtf8("單價 €"));
    EXPECT_EQ(card->Line(), 4);
}

TEST(XmlEncoding, ByteOrderMarkAndDeclaration)
{
    const QString text = QString::fromUtf8("中文 é");
    // One arg() call fills both places, so the same text is checked once as an attribute and once
    // as content.
    const QString body = QStringLiteral("<r t='%1'>%1</r>").arg(text);
    // A shorter body for the code page 950 cases, which have no byte for the accented letter in
    // the common text.
    const QString chinese = QStringLiteral("<r t='中文'>中文</r>");
    const QString declared = QStringLiteral("<?xml version='1.0' encoding='%1'?>");
    struct Case {
        const char* Name;
        QByteArray Bytes;
        QString Expected;
    };
    // A byte order mark beats the declaration, and without either the bytes are taken as UTF-8. A
    // declaration that can be read byte by byte cannot be in UTF-16, so "UTF-16" is disregarded
    // there; real UTF-16 without a mark is recognised all the same. Encoding names are matched
    // whatever their letter case.
    const Case cases[] = {
        { "no declaration: UTF-8", Encode("UTF-8", body), text },
        { "UTF-8 BOM wins over the declaration",
            "\xEF\xBB\xBF" + Encode("UTF-8", declared.arg("big5") + body), text },
        { "UTF-16LE BOM", "\xFF\xFE" + Encode("UTF-16LE", declared.arg("UTF-16") + body), text },
        { "UTF-16BE BOM", "\xFE\xFF" + Encode("UTF-16BE", body), text },
        { "UTF-16LE without BOM", Encode("UTF-16LE", declared.arg("UTF-16") + body), text },
        { "8-bit text declared UTF-16 is UTF-8", Encode("UTF-8", declared.arg("UTF-16") + body), text },
        { "cp950", Encode("windows-950", declared.arg("cp950") + chinese), QString::fromUtf8("中文") },
        { "WINDOWS-950", Encode("windows-950", declared.arg("WINDOWS-950") + chinese),
            QString::fromUtf8("中文") },
        { "ISO-8859-1",
            Encode("ISO-8859-1", declared.arg("ISO-8859-1") + QString::fromUtf8("<r t='é'>é</r>")),
            QString::fromUtf8("é") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TXmlDocument doc;
        doc.LoadFromBytes(c.Bytes);
        const TXmlNode* r = doc.DocumentElement();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->GetAttribute("t"), c.Expected);
        EXPECT_EQ(r->Text(), c.Expected);
    }
}

TEST(XmlEncoding, InvalidBytesAreAnError)
{
    struct Case {
        const char* Name;
        QByteArray Bytes;
        const char* Reason;
        int Line;
        int Column;
    };
    const Case cases[] = {
        { "broken UTF-8", QByteArray("<r>\nab\xFF</r>"),
            "The document holds bytes that are not valid UTF-8 text", 2, 3 },
        { "truncated UTF-8", QByteArray("<r/>\xE4\xB8"),
            "The document holds bytes that are not valid UTF-8 text", 1, 5 },
        { "Big5 lead byte without trail", QByteArray("<?xml version='1.0' encoding='big5'?><r>\xA4 </r>"),
            "The document holds bytes that are not valid windows-950 text", 1, 41 },
        { "unknown encoding", QByteArray("<?xml version='1.0' encoding='klingon'?><r/>"),
            "The encoding \"klingon\" is not supported", 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TXmlDocument doc;
        try {
            doc.LoadFromBytes(c.Bytes);
            ADD_FAILURE() << "loaded";
        } catch (const EXmlParseError& error) {
            EXPECT_EQ(error.Reason(), c.Reason);
            EXPECT_EQ(error.Line(), c.Line);
            EXPECT_EQ(error.Column(), c.Column);
        }
    }
}

TEST(XmlEncoding, TextInputIgnoresTheDeclaredEncoding)
{
    TXmlDocument doc;
    // The string is already decoded, so obeying "big5" here would garble it; the declaration must
    // have no effect.
    doc.LoadFromString(QString::fromUtf8("<?xml version='1.0' encoding='big5'?><r>中文</r>"));
    EXPECT_EQ(doc.DocumentElement()->Text(), QString::fromUtf8("中文"));
}
