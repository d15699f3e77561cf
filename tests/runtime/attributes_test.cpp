/*
 * Checks how a card's ReadAttributes hands the attributes of one element to a list of typed rows
 * and, where given, to a callback for attributes that have no row. The cases parse an element into
 * the fixture's document, read it into local variables and then compare those variables and the
 * log. The log serves as the probe for evaluation: evaluating NOSUCH leaves that name there, so
 * its absence shows a value was left alone.
 */
#include "expr/myexp.h"
#include "platform/rtl/exceptions.h"
#include "platform/xml/xmldocument.h"
#include "runtimefixture.h"

namespace Tarquil::Test {
namespace {

class AttributesTest : public RuntimeTest {
protected:
    AttributesTest()
    {
        FCard = NewCard(QStringLiteral("SUB"));
        FZib->Evaluator()->SetVar(QStringLiteral("v"), Value(QStringLiteral("x")));
    }
    TXmlNode* Element(const QString& text)
    {
        FDoc.LoadFromString(text);
        return FDoc.DocumentElement();
    }

    TCard* FCard = nullptr;
    // Owns the nodes Element returns, so it has to live as long as they are read.
    TXmlDocument FDoc;
};

TEST_F(AttributesTest, RowsApplyInDocumentOrderAndTheLaterWins)
{
    // The rows below list id before name and both write the same variable. The element has name
    // first, so the variable goes from x-1 to x-2; going by row order would end at x-1.
    TXmlNode* node
        = Element(QStringLiteral("<e name='$v-1' raw='$v' n='4' id='$v-2' flag='$(NOSUCH())' yy='12'/>"));
    QString name, raw;
    int n = 0;
    bool flag = false, absent = false;
    QStringList order;
    FCard->ReadAttributes(node,
        { TAttribute::Text("id", name), TAttribute::Text("name", name), TAttribute::Raw("raw", raw),
            TAttribute::Int("n", n), TAttribute::Flag("flag", flag), TAttribute::Flag("absent", absent),
            TAttribute::Line() },
        [&](const QString& attribute, const QString&) { order << attribute; });
    EXPECT_EQ(name, QStringLiteral("x-2")) << "id stands after name";
    EXPECT_EQ(raw, QStringLiteral("$v"));
    EXPECT_EQ(n, 4);
    EXPECT_TRUE(flag);
    EXPECT_FALSE(absent);
    EXPECT_EQ(FZib->CurrentLine(), 12);
    EXPECT_TRUE(order.isEmpty());
    EXPECT_FALSE(LogText().contains(QStringLiteral("NOSUCH"))) << "a flag's value is never evaluated";
}

TEST_F(AttributesTest, OtherAttributesAreEvaluatedOnlyWhenTakenAndSkippedOnesNever)
{
    TXmlNode* node = Element(QStringLiteral("<e a='$v' yy='$(NOSUCH())' b='c' t='$v'/>"));
    QString t;
    FCard->ReadAttributes(node, { TAttribute::Text("t", t) });
    EXPECT_EQ(t, QStringLiteral("x"));
    EXPECT_FALSE(LogText().contains(QStringLiteral("NOSUCH"))) << "attributes without a row are passed over";

    QStringList seen;
    FCard->ReadAttributes(node, { TAttribute::Skip("yy"), TAttribute::Text("t", t) },
        [&](const QString& attribute, const QString& value) {
            seen << attribute + QLatin1Char('=') + value;
        });
    EXPECT_EQ(seen, QStringList({ "a=x", "b=c" }));
    EXPECT_FALSE(LogText().contains(QStringLiteral("NOSUCH")));
    QString yy;
    // The counterpart of the two checks above: with a Text row yy is evaluated, which proves that
    // the log would have shown it.
    FCard->ReadAttributes(node, { TAttribute::Text("yy", yy) });
    EXPECT_TRUE(LogText().contains(QStringLiteral("NOSUCH"))) << "what an evaluated yy would have logged";
}

TEST_F(AttributesTest, CallsGetTheInterpolatedValueAndIntegersRefuseText)
{
    TXmlNode* node = Element(QStringLiteral("<e c='$v$v' n='many'/>"));
    QStringList calls;
    int n = 0;
    EXPECT_THROW(FCard->ReadAttributes(node,
                     { TAttribute::Call("c", [&](const QString& value) { calls << value; }),
                         TAttribute::Int("n", n) }),
        EConvertError);
    EXPECT_EQ(calls, QStringList { "xx" }) << "the rows before the failing one have acted";
}

} // namespace
} // namespace Tarquil::Test
