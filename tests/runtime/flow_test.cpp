/*
 * Runs small card bodies and compares the trace of the statements that were reached. The fixture
 * turns a mark such as [A] into a setvar that appends A to the variable t, so the final text shows
 * which statements ran and in what order. Tables for if, switch, while and function calls feed one
 * parameterized test. The tests after them look at what a trace alone can't show: the loop level
 * and break flags left behind, the log, the number of condition tests, and a second run of the
 * same card.
 */
#include "flowfixture.h"
#include "platform/rtl/exceptions.h"

namespace Tarquil::Test {
namespace {

// Joins the trace fixture with one row of a table. Each INSTANTIATE line runs the single TEST_P
// body over its own table, and a failing row is printed by its title.
class FlowTableTest : public FlowTest, public ::testing::WithParamInterface<TTraceCase> { };

TEST_P(FlowTableTest, RunsTheExpectedStatements)
{
    EXPECT_EQ(Trace(QString::fromUtf8(GetParam().Body)), QString::fromUtf8(GetParam().Trace));
}

// The else and elseif elements are children of the if, and the children before the first of them
// form the then branch. With a false condition, [A] is skipped, a true elseif runs [B], the loose
// [C] after it runs too, and the following else ends the if: "BC". An exit in a branch also drops
// what follows the if, so the marks after it are missing from the trace.
const TTraceCase IfCases[] = {
    { "no cnd runs no branch, not even else", "<if>[A]<else>[B]</else></if>[Z]", "Z" },
    { "empty cnd", "<if cnd=''>[A]<else>[B]</else></if>[Z]", "Z" },
    { "true runs the then branch only",
        "<if cnd='1=1'>[A]<elseif cnd='1=1'>[B]</elseif>[C]<else>[D]</else></if>", "A" },
    { "taken elseif and the loose children after it",
        "<if cnd='1=0'>[A]<elseif cnd='1=1'>[B]</elseif>[C]<else>[D]</else>[E]</if>", "BC" },
    { "false runs the else", "<if cnd='0'>[A]<elseif cnd='0'>[B]</elseif>[C]<else>[D]</else>[E]</if>", "DE" },
    { "elseif without cnd is passed over", "<if cnd='0'><elseif>[A]</elseif><else>[B]</else></if>", "B" },
    { "two elses: the second ends the if", "<if cnd='0'>[A]<else>[B]</else>[C]<else>[D]</else>[E]</if>",
        "BC" },
    { "exit in then", "<if cnd='1'>[A]<exit/>[B]</if>[C]", "A" },
    { "exit in elseif", "<if cnd='0'><elseif cnd='1'>[A]<exit/>[B]</elseif>[C]</if>[D]", "A" },
    { "exit in else", "<if cnd='0'><else>[B]<exit/>[C]</else></if>[D]", "B" },
    { "failing condition counts as false", "<if cnd='1 +'>[A]<else>[B]</else></if>", "B" },
};
INSTANTIATE_TEST_SUITE_P(If, FlowTableTest, ::testing::ValuesIn(IfCases));

// Once a case has matched, the children after it run until the next case or default, which ends
// the switch. With exp 1, [X] is skipped, [A] and [L] run, and the case for 2 stops the walk
// before [M]: "AL". A default that comes first counts as the match, so a fitting case behind it is
// not reached. Values are expressions: '1' in inner quotes is a text, and it still equals the
// number 1.
const TTraceCase SwitchCases[] = {
    { "only the first matching case runs",
        "<switch exp='2'><case value='1'>[A]</case><case value='2'>[B]</case><case value='1+1'>[C]</case>"
        "</switch>[Z]",
        "BZ" },
    { "default before the match runs, the next case ends",
        "<switch exp='2'><default>[D]</default><case value='2'>[B]</case></switch>", "D" },
    { "case without value never matches", "<switch exp='1'><case>[A]</case><default>[D]</default></switch>",
        "D" },
    { "number against a numeric text", "<switch exp='1'><case value=\"'1'\">[A]</case></switch>", "A" },
    { "number against a text that is no number",
        "<switch exp='1'><case value=\"'abc'\">[A]</case><default>[D]</default></switch>[Z]", "DZ" },
    { "loose children run after a match",
        "<switch exp='1'>[X]<case value='1'>[A]</case>[L]<case value='2'>[B]</case>[M]</switch>", "AL" },
    { "false cnd does nothing", "<switch exp='1' cnd='0'><default>[D]</default></switch>[Z]", "Z" },
    { "empty exp does nothing", "<switch exp=''><default>[D]</default></switch>[Z]", "Z" },
    { "exit in a case", "<switch exp='1'><case value='1'>[A]<exit/>[B]</case></switch>[C]", "A" },
    { "exit in default", "<switch exp='1'><default>[A]<exit/>[B]</default></switch>[C]", "A" },
};
INSTANTIATE_TEST_SUITE_P(Switch, FlowTableTest, ::testing::ValuesIn(SwitchCases));

// A $ name in the condition is replaced once, a bare name is looked up at each test. With n = 2
// and a body that sets n to 5, "i < $n" stays "i < 2" and gives two passes; "i < n" compares with
// 5 from the second test on and gives five. In the body, $ values are read anew in each pass: t
// collects 1, 2 and 3, then v2 and v3 add 2 and 3, which makes "12323".
const TTraceCase WhileCases[] = {
    { "no cnd runs no pass", "<while>[A]</while>[Z]", "Z" },
    { "counts passes",
        "<setvar name='i' value='0'/><while cnd='i &lt; 3'>[A]<setvar name='i' value='i+1'/></while>",
        "AAA" },
    { "a $ value is fixed at the start",
        "<setvar name='n' value='2'/><setvar name='i' value='0'/>"
        "<while cnd='i &lt; $n'>[A]<setvar name='i' value='i+1'/><setvar name='n' value='5'/></while>",
        "AA" },
    { "a bare name is evaluated on every pass",
        "<setvar name='n' value='2'/><setvar name='i' value='0'/>"
        "<while cnd='i &lt; n'>[A]<setvar name='i' value='i+1'/><setvar name='n' value='5'/></while>",
        "AAAAA" },
    { "inner break ends the inner loop only",
        "<setvar name='i' value='0'/><while cnd='i &lt; 2'><setvar name='i' value='i+1'/>[O]"
        "<while cnd='1'>[I]<break/>[X]</while>[P]</while>[Z]",
        "OIPOIPZ" },
    { "break in a then-branch: the branch goes on, the body stops",
        "<setvar name='i' value='0'/><while cnd='i &lt; 5'><setvar name='i' value='i+1'/>"
        "<if cnd='i=2'><break/>[B]</if>[A]</while>[Z]",
        "ABZ" },
    { "break with a false cnd",
        "<setvar name='i' value='0'/><while cnd='i &lt; 2'><setvar name='i' value='i+1'/>"
        "<break cnd='0'/>[A]</while>",
        "AA" },
    { "exit inside the body ends the card", "<while cnd='1'>[A]<exit/>[B]</while>[Z]", "A" },
    { "exit with a false cnd", "<exit cnd='0'/>[A]<exit cnd='1'/>[B]", "A" },
    { "a top-level break skips the rest of the card", "[A]<break/>[B]<if cnd='1'>[C]</if>", "A" },
    { "a $ value in the body is read on every pass",
        "<setvar name='i' value='0'/><while cnd='i &lt; 3'><setvar name='i' value='i+1'/>"
        "<setvar name='t' value=\"t + '$i'\"/><setvar name='v$i' val='$i'/></while>"
        "<setvar name='t' value=\"t + '$v2$v3'\"/>",
        "12323" },
    { "group in the body turns the output off and on in every pass",
        "<setvar name='i' value='0'/><while cnd='i &lt; 2'><setvar name='i' value='i+1'/>"
        "[A]<group/>[B]<group/>[C]</while>[Z]",
        "ACACZ" },
    { "setvar cnd, exp and value: the later wins, a false cnd sets nothing",
        "<setvar name='i' value='0'/><while cnd='i &lt; 3'><setvar name='i' exp='i+5' value='i+1'/>"
        "<setvar name='t' value=\"t + 'X'\" cnd='i = 2'/></while>",
        "X" },
};
INSTANTIATE_TEST_SUITE_P(While, FlowTableTest, ::testing::ValuesIn(WhileCases));

// Functions run in place: their stops and breaks reach the statements that called them.
const TTraceCase CallCases[] = {
    { "an exit in a function ends the card", "<function id='f'>[F]<exit/>[G]</function><go href='@f'/>[A]",
        "F" },
    { "a handler's stop in a function ends the card",
        "<function id='f'><datasource name='s' dataset='missing'/>[G]</function><go href='@f'/>[A]", "" },
    { "a break in a function ends the loop that called it",
        "<function id='f'>[F]<break/>[G]</function><setvar name='i' value='0'/>"
        "<while cnd='i &lt; 3'><setvar name='i' value='i+1'/><go href='@f'/>[X]</while>[Z]",
        "FZ" },
    { "a function without a stop returns to the caller",
        "<function id='f'>[F]</function><go href='@f'/><go href='@f'/>[A]", "FFA" },
};
INSTANTIATE_TEST_SUITE_P(Functions, FlowTableTest, ::testing::ValuesIn(CallCases));

TEST_F(FlowTest, WhileStopsAfterThePassLimitAndLogsIt)
{
    RunDocument(Expand(QStringLiteral(
        "<setvar name='i' value='0'/><while cnd='1' yy='7'><setvar name='i' value='i+1'/></while>[Z]")));
    // The variable counts the passes, so the body ran 1000001 times before the loop was stopped.
    // The Z in the trace shows that the limit ends only the loop and not the card.
    EXPECT_EQ(Var(QStringLiteral("i")).AsInteger(), 1000001);
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QStringLiteral("Z"));
    // The yy value 7 becomes the key of the log line, padded to six digits.
    EXPECT_TRUE(LogText().contains(QStringLiteral("000007=Loop stopped after 1000001 passes")))
        << LogText().toStdString();
    // Level and flag must be back at rest, or statements after the loop would be taken for part of
    // it.
    EXPECT_EQ(FirstCard()->RunState.BrkCtn, 0);
    EXPECT_FALSE(FirstCard()->RunState.BrkAry[1]);
}

TEST_F(FlowTest, WhileEndsAtAnExitWithoutTestingItsConditionAgain)
{
    int tests = 0;
    // Counts how often a condition is evaluated. The lambda refers to a local variable, so the
    // card may run only while this test is active.
    FZib->Evaluator()->AddFunction0Param(QStringLiteral("probe"), [&tests] {
        ++tests;
        return Value(true);
    });
    EXPECT_EQ(
        Trace(QStringLiteral("<while cnd='probe'><while cnd='probe'>[A]<exit/>[B]</while>[C]</while>[D]")),
        QStringLiteral("A"));
    // One test by the outer loop and one by the inner. A third would mean that a loop asked its
    // condition again after the exit.
    EXPECT_EQ(tests, 2);
    EXPECT_EQ(FirstCard()->RunState.BrkCtn, 0);
}

TEST_F(FlowTest, RunsAgainAfterATopLevelBreak)
{
    EXPECT_EQ(Trace(QStringLiteral("[A]<break/>[B]")), QStringLiteral("A"));
    // The break flag of the first run must not stop this one. The body begins by emptying t, so
    // the result is "A" again and not "AA".
    FirstCard()->Run(nullptr);
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QStringLiteral("A"));
}

TEST_F(FlowTest, AnErrorInALoopBodyRestoresTheLevel)
{
    // A parameter that does not read as an integer raises the conversion error.
    const QString body
        = QStringLiteral("<while cnd='1'><while cnd='1'>[A]<param name='p' value='0'/></while></while>");
    // The error is raised two loops deep, so both levels have to be undone on the way out.
    EXPECT_THROW(RunDocument(Expand(body)), Exception);
    TCard* card = FirstCard();
    EXPECT_EQ(card->RunState.BrkCtn, 0);
    EXPECT_FALSE(card->RunState.BrkAry[1]);
    EXPECT_FALSE(card->RunState.BrkAry[2]);
    // Raising the same error again proves that the second run got as far as the param; a leftover
    // break or level could have ended it earlier.
    EXPECT_THROW(card->Run(nullptr), Exception);
    EXPECT_EQ(card->RunState.BrkCtn, 0);
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QStringLiteral("A"));
}

TEST_F(FlowTest, NinetyNineLoopsNestButTheHundredthIsRefused)
{
    // The two depths on either side of the limit.
    for (int depth : { 99, 100 }) {
        QString body;
        for (int level = 1; level <= depth; ++level)
            body += QStringLiteral("<while cnd='1' yy='%1'>").arg(level);
        body += QStringLiteral("[A]");
        // The conditions are constantly true, so each loop has to break after its inner loop has
        // returned. This makes every body run just once.
        for (int level = 1; level <= depth; ++level)
            body += QStringLiteral("<break/></while>");
        const QString html = RunDocument(Expand(body));
        // At depth 100 the innermost loop is not entered, so its [A] never runs and t stays empty.
        // The refusal shows up as text in the HTML and not as an exception.
        EXPECT_EQ(Var(QStringLiteral("t")).AsString(), depth == 99 ? QStringLiteral("A") : QString())
            << depth;
        EXPECT_EQ(html.contains(QStringLiteral("Too many nested loops (line 100)")), depth == 100)
            << html.toStdString();
        EXPECT_EQ(FirstCard()->RunState.BrkCtn, 0);
    }
}

} // namespace
} // namespace Tarquil::Test
