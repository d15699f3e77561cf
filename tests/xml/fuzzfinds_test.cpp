#include "platform/xml/xmldocument.h"
#include "qstringprint.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Tarquil;

namespace {

// The kept inputs of the loader's fuzz target.
const QString CorpusDir = QDir::cleanPath(QStringLiteral(TARQUIL_TEST_DATA "/../fuzz/corpus"));

// Every node below `node` knows its parent and its source line.
void ExpectSoundTree(const TXmlNode* node)
{
    for (const TXmlNode* child : node->ChildNodes()) {
        EXPECT_EQ(child->ParentNode(), node);
        EXPECT_GT(child->Line(), 0);
        ExpectSoundTree(child);
    }
}

} // namespace

// Each kept input is a row: the markup the document writes back, which loads again to the same
// markup ("error:" and the message for an input that must be refused). A file of the folder
// without a row fails, so that every new find gets its expected outcome here.
TEST(XmlFuzzFinds, EachKeptInputHasItsOutcome)
{
    const std::map<std::string, std::string> rows = {
        { "big5.xml",
            "<wml><!-- 客戶 --><card id=\"main\" title=\"客戶資料\"><label>單價 €</label></card></wml>" },
        { "deck.xml",
            "<wml><!-- start --><card id=\"main\" title=\"T\" yy=\"3\"><label>Hello $name</label>"
            "<if cnd=\"$(a+1) &gt; 2\"><b>x</b></if><![CDATA[<p>raw</p>]]></card><template "
            "id=\"t\"/></wml>" },
        { "entities.xml", "<r a=\"ab&amp;c\" b=\"&#9;x&#10;\">ab&amp;c &lt;&gt; <x:y xmlns:x=\"u\"/></r>" },
        { "utf16.xml", "<wml><card id=\"a\" title=\"中文\"/></wml>" },
    };
    const QDir dir(CorpusDir);
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << CorpusDir.toStdString();
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const auto row = rows.find(name.toStdString());
        ASSERT_NE(row, rows.end()) << "a kept input without its row";
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        TXmlDocument doc;
        std::string outcome;
        try {
            doc.LoadFromBytes(file.readAll());
            outcome = doc.Xml().toStdString();
        } catch (const EXmlParseError& error) {
            outcome = "error:" + error.Message().toStdString();
        }
        EXPECT_EQ(outcome, row->second);
        if (doc.DocumentElement() == nullptr)
            continue;
        ExpectSoundTree(doc.DocumentNode());
        TXmlDocument again;
        again.LoadFromString(doc.Xml());
        EXPECT_EQ(again.Xml(), doc.Xml());
    }
    EXPECT_EQ(size_t(files.size()), rows.size()) << "a row without its file";
}
