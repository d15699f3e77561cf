#include "flowfixture.h"
#include "platform/rtl/exceptions.h"

namespace Tarquil::Test {
namespace {

TEST_F(FlowTest, AFunctionCalledFromAnEventStopsTheEventOnly)
{
    EXPECT_EQ(Trace(QStringLiteral("<function id='f'>[F]<exit/></function>"
                                   "<onevent type='e'>[E]<go href='@f'/>[G]</onevent>[A]")),
        QStringLiteral("A"));
    TCard* card = FirstCard();
    card->DoEvent(QStringLiteral("ae"));
    card->DoEvent(QStringLiteral("ae"));
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QStringLiteral("AEFEF"));
    EXPECT_FALSE(card->RunState.IsExit);
}

// Runaway calls stop with the line of the call refused; every level unwinds and the runtime goes on.
TEST_F(FlowTest, NestedCallsAreBounded)
{
    QString chain = QStringLiteral("<deck>");
    for (int i = 1; i <= 6000; ++i)
        chain += QStringLiteral("<card id='c%1' type='SUB'><setvar name='n' value='%1'/>"
                                "<go href='#c%2' yy='%1'/><setvar name='back' value='%1'/></card>")
                     .arg(i)
                     .arg(i + 1);
    chain += QStringLiteral("</deck>");
    // Calls that each nest 500 elements deep fill the stack before the depth bound.
    const QString deep = QStringLiteral("<if cnd='1'>").repeated(500)
        + QStringLiteral("<go href='@f' yy='7'/>") + QStringLiteral("</if>").repeated(500);
    struct TCase {
        const char* Title;
        QString Document;
        const char* Message;
        const char* Trace; // t after the run: nothing after a refused call has run
    } const cases[] = {
        { "a function calling itself",
            Expand(QStringLiteral("<function id='f'><go href='@f' yy='3'/>[F]</function>"
                                  "<go href='@f' yy='4'/>[A]")),
            "Too many nested calls (line 3)", "" },
        { "two functions calling each other",
            Expand(QStringLiteral("<function id='f'><go href='@g' yy='5'/>[F]</function>"
                                  "<function id='g'><go href='@f' yy='6'/>[G]</function><go href='@f'/>[A]")),
            "Too many nested calls (line 6)", "" }, // the 257th call is g's
        { "calls inside deep elements",
            Expand(
                QStringLiteral("<function id='f'>") + deep + QStringLiteral("</function><go href='@f'/>[A]")),
            "Too many nested calls (line 7)", "" },
        { "a chain of cards", chain, "Too many nested calls (line 257)", "kept" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        FZib = std::make_unique<TZib>();
        FZib->Evaluator()->SetVar(QStringLiteral("t"), Value(QStringLiteral("kept")));
        try {
            RunDocument(c.Document);
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), QString::fromUtf8(c.Message));
        }
        EXPECT_TRUE(LogText().contains(QString::fromUtf8(c.Message)));
        EXPECT_EQ(FZib->Bounds.Depth, 0);
        EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QString::fromUtf8(c.Trace));
        EXPECT_TRUE(Var(QStringLiteral("back")).IsNull()); // never set
        // The runtime works on.
        EXPECT_EQ(
            Trace(QStringLiteral("<function id='f'>[F]</function><go href='@f'/>[B]")), QStringLiteral("FB"));
    }
    EXPECT_EQ(Var(QStringLiteral("n")).AsInteger(), 257);
}

TEST_F(FlowTest, TheLoopsOfARunShareOnePassBudget)
{
    FZib->Bounds.Budget = 5000;
    // Nested loops of the card and of the card it calls draw on one budget.
    RunDocument(QStringLiteral(
        "<deck><card id='a' type='SUB'><setvar name='i' value='0'/>"
        "<while cnd='1' yy='2'><while cnd='1' yy='3'><setvar name='i' value='i+1'/><go "
        "href='#b'/></while></while>"
        "<setvar name='after' value='1'/></card>"
        "<card id='b' type='SUB'><while cnd='1' yy='9'><setvar name='i' value='i+1'/><break/></while></card>"
        "</deck>"));
    // 1 outer pass, 2499 inner passes with one pass of b each, and the inner pass that spends it.
    EXPECT_EQ(Var(QStringLiteral("i")).AsInteger(), 4999);
    EXPECT_TRUE(Var(QStringLiteral("after")).IsNull()); // the card stopped
    const QString log = LogText();
    EXPECT_EQ(log.count(QStringLiteral("Loop stopped after 5000 passes")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("000009=Loop stopped after 5000 passes"))) << log.toStdString();
    // The next run starts with the whole budget.
    FirstCard()->Run(nullptr);
    EXPECT_EQ(Var(QStringLiteral("i")).AsInteger(), 4999);
}

TEST_F(FlowTest, EveryEventOutsideARunHasTheWholeBudget)
{
    FZib->Bounds.Budget = 100;
    EXPECT_EQ(
        Trace(QStringLiteral("<onevent type='e'><setvar name='i' value='0'/>"
                             "<while cnd='i &lt; 60'><setvar name='i' value='i+1'/></while>[E]</onevent>")),
        QString());
    for (int run = 0; run < 3; ++run)
        FirstCard()->DoEvent(QStringLiteral("ae"));
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QStringLiteral("EEE"));
}

} // namespace
} // namespace Tarquil::Test
