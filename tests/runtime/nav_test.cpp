/*
 * Starts cards and functions by go statements, timers and state changes, and checks what ran, in
 * which order and with which parameters. Targets append a letter to the trace variable t, so "FC"
 * reads as function first, then card. Parameters are read back as NAME=value lines from the run
 * state of the card that received them, and targets that were not found from the messages shown.
 */
#include "flowfixture.h"
#include "httpfixture.h"
#include "platform/rtl/datetimetext.h"

#include <QTimer>

namespace Tarquil::Test {
namespace {

// A statement card "a" that navigates, a card "b" that records the parameters it got, and
// whatever the case adds.
class NavTest : public FlowTest {
protected:
    // Card a empties t before it navigates, so the returned trace holds only what this run
    // appended. Further cards in `more` join the same deck after a and b.
    QString RunNav(const QString& start, const QString& more = QString())
    {
        RunDocument(QStringLiteral("<deck><card id='a' type='SUB'><setvar name='t' value=\"''\"/>") + start
            + QStringLiteral("</card><card id='b' type='SUB'><setvar name='t' value=\"t + 'B'\"/></card>")
            + more + QStringLiteral("</deck>"));
        return Var(QStringLiteral("t")).AsString();
    }
    // The index is used without a check, so `card` must name a card of the deck that ran last.
    QStringList ParamsOf(const QString& card) const
    {
        const TStringList& params = FZib->Deck()->Card(FZib->Deck()->IndexOf(card))->RunState.FParams;
        QStringList lines;
        for (int i = 0; i < params.Count(); ++i)
            lines.append(params.Strings(i));
        return lines;
    }
    // The texts of everything shown, whatever its kind, so an unexpected dialog fails the
    // comparison too.
    QStringList Messages() const
    {
        QStringList texts;
        for (const TUiShown& shown : FUi.Shown())
            texts.append(shown.Text);
        return texts;
    }
};

// One row of the parameter table. The query is written as it stands in an XML attribute, with
// &amp; for &, and the lines are those expected at the receiving card, in order.
struct TParamCase {
    const char* Title;
    const char* Query;
    QStringList Lines;
};

// GoogleTest finds this overload by argument-dependent lookup and names a failing row by its title
// instead of dumping the bytes of the struct.
void PrintTo(const TParamCase& c, std::ostream* os)
{
    *os << c.Title;
}

class GoParamTest : public NavTest, public ::testing::WithParamInterface<TParamCase> { };

TEST_P(GoParamTest, PassesTheValueByItsKind)
{
    TParser* evaluator = FZib->Evaluator();
    evaluator->SetVar(QStringLiteral("word"), Value(QStringLiteral("Hello")));
    evaluator->SetVar(QStringLiteral("born"), Value::FromDate(EncodeDate(2024, 1, 31)));
    evaluator->SetVar(QStringLiteral("price"), Value::FromCurrency(Currency::FromDouble(12.5)));
    evaluator->SetVar(QStringLiteral("small"), Value::FromInteger(7, varSmallint));
    // 200 does not fit a signed byte, where it would read as -56, so B=200 shows that the value is
    // taken as unsigned.
    evaluator->SetVar(QStringLiteral("octet"), Value::FromInteger(200, varByte));
    evaluator->SetVar(QStringLiteral("unsigned16"), Value::FromInteger(7, varWord));
    // Above 4,294,967,295, so it arrives whole only if all 64 bits are kept.
    evaluator->SetVar(QStringLiteral("big"), Value(int64_t(5000000000)));
    // The href stands in double quotes because some queries hold single ones.
    const QString go = QStringLiteral("<go href=\"#b?%1\"/>").arg(QString::fromUtf8(GetParam().Query));
    // Card b runs for each row, also where a parameter is dropped: a value that cannot be passed
    // does not stop the navigation.
    EXPECT_EQ(RunNav(go), QStringLiteral("B"));
    EXPECT_EQ(ParamsOf(QStringLiteral("b")), GetParam().Lines);
}

// A pair is split at its first "=", so x=1=1 gives the name X and the expression 1=1, whose
// Boolean result adds no line. The expression is upper-cased before it is evaluated: 'abc' arrives
// as ABC, while the variable word is still found and its text Hello keeps its case. The date row
// builds its expected line with DateToStr, so it holds for whatever format that function uses.
const TParamCase ParamCases[] = {
    { "integer", "x=1+2", { "X=3" } },
    { "float", "x=5/2", { "X=2.5" } },
    { "currency", "x=price", { "X=12.5" } },
    { "16-bit, 8-bit unsigned and 64-bit integers", "a=small&amp;b=octet&amp;c=big",
        { "A=7", "B=200", "C=5000000000" } },
    { "16-bit unsigned passes nothing", "x=unsigned16", {} },
    { "date, date part only", "x=born", { "X=" + DateToStr(EncodeDate(2024, 1, 31)) } },
    { "a bare word is the variable in upper case", "x=word", { "X=Hello" } },
    { "a text literal is upper-cased", "x='abc'", { "X=ABC" } },
    { "a Boolean adds no line", "x=1=1&amp;y=2", { "Y=2" } },
    { "a failed expression adds no line", "x=nosuch(1&amp;y=2", { "Y=2" } },
    { "names are upper-cased, spaces kept", "my name =1", { "MY NAME =1" } },
    { "a pair without = is skipped", "flag&amp;x=1", { "X=1" } },
    { "the first empty pair ends the list", "x=1&amp;&amp;y=2", { "X=1" } },
    { "split at the first = only", "x='a=b'", { "X=A=B" } },
    { "an & inside a text literal belongs to it", "x='a&amp;b=1'&amp;y=2", { "X=A&B=1", "Y=2" } },
};
INSTANTIATE_TEST_SUITE_P(Go, GoParamTest, ::testing::ValuesIn(ParamCases));

TEST_F(NavTest, TargetsFunctionsAndCards)
{
    const QString functions
        = QStringLiteral("<function id='f'><setvar name='t' value=\"t + 'F'\"/></function>"
                         "<function id='F#B'><setvar name='t' value=\"t + 'G'\"/></function>");
    // In "@f#b" the whole rest, f#b, names the function F#B, as letter case is ignored, and it
    // appends G. The card step then drops the first character and looks for #b, which is no card's
    // id, hence the message. In "#b" the same step leaves b, which is one.
    struct {
        const char* Href;
        const char* Trace;
        QStringList Messages;
    } cases[] = {
        { "@f", "F", {} },
        { "#b", "B", {} },
        { "#B", "B", {} }, // card ids ignore letter case
        // "@" first: the function named by the rest, then a card named by the rest without its
        // first character.
        { "@f#b", "G", { "#b not found" } },
        { "@nope", "", { "nope not found" } },
        { "#nope", "", { "nope not found" } },
        // A "#" that is not first: the first character goes all the same.
        { "x#b", "", { "#b not found" } },
        { "", "", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Href);
        // Runtime and scripted UI are both renewed, or the variables and messages of the row
        // before would mix with those of this one.
        FZib = std::make_unique<TZib>();
        FUi = TScriptedUiServices();
        const QString href = QString::fromLatin1(c.Href);
        EXPECT_EQ(
            RunNav(functions + QStringLiteral("<go href='%1'/>").arg(href)), QString::fromLatin1(c.Trace));
        EXPECT_EQ(Messages(), c.Messages);
    }
}

TEST_F(NavTest, BothPartsRunFunctionThenCard)
{
    // A card whose id holds the "#" that the function step leaves.
    const QString more
        = QStringLiteral("<card id='#c' type='SUB'><setvar name='t' value=\"t + 'C'\"/></card>");
    EXPECT_EQ(RunNav(QStringLiteral("<function id='f#c'><setvar name='t' value=\"t + 'F'\"/></function>"
                                    "<go href='@f#c?n=1'/>"),
                  more),
        QStringLiteral("FC"));
    // The query reaches the card although a function ran before it.
    EXPECT_EQ(ParamsOf(QStringLiteral("#c")), QStringList { QStringLiteral("N=1") });
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

TEST_F(NavTest, GoConditionAndPostFields)
{
    // The condition is taken as written: "$x" would be interpolated before evaluation otherwise.
    FZib->Evaluator()->SetVar(QStringLiteral("x"), Value(QStringLiteral("0")));
    // Both go statements aim at b, but the first condition is false, so b runs once and the trace
    // is B, not BB. The post fields become parameters like those of a query, and $(1+1) arrives as
    // 2.
    EXPECT_EQ(RunNav(QStringLiteral("<go href='#b' cnd='x = 1'><postfield name='a' value='1'/></go>"
                                    "<go href='#b' cnd='x = 0'><postfield name='a' value='1'/>"
                                    "<postfield name='b' value='$(1+1)'/></go>")),
        QStringLiteral("B"));
    EXPECT_EQ(ParamsOf(QStringLiteral("b")), (QStringList { QStringLiteral("A=1"), QStringLiteral("B=2") }));

    // Not interpolated: "$s" stays in the condition's text literal.
    FZib = std::make_unique<TZib>();
    FZib->Evaluator()->SetVar(QStringLiteral("s"), Value(QStringLiteral("x")));
    EXPECT_EQ(
        RunNav(QStringLiteral("<go href='#b' cnd=\"'$s' = 'x'\"/><go href='#b' cnd=\"'$s' = '$' + 's'\"/>")),
        QStringLiteral("B"));
}

// A value interpolated inside a text literal of a parameter stays that text, whatever it holds.
TEST_F(NavTest, ValuesInsideLiteralsOfParametersStayText)
{
    // The first value holds a call that fetches a page from this local server. Had any part of the
    // value been evaluated, the server would have recorded a request.
    THttpFixture http;
    const QString leak = QStringLiteral("x'+GETURLCONTENT('%1')+'").arg(http.Url(QStringLiteral("/leak")));
    const QString more = QStringLiteral("<card id='c' type='SUB'><param name='p'/><param name='q'/></card>");
    struct TCase {
        const char* Title;
        QString Value;
    } const cases[] = {
        { "an expression in quotes", leak },
        { "an & that would start a parameter", QStringLiteral("a&q=GETURLCONTENT(CHR(104))") },
        { "quotes of both kinds", QStringLiteral("it's \"so\"") },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // Both ways of passing a parameter are tried: in the query of the href and as a post
        // field.
        for (const char* go :
            { "<go href=\"#c?p='$v'\"/>", "<go href='#c'><postfield name='p' value=\"'$v'\"/></go>" }) {
            SCOPED_TRACE(go);
            FZib = std::make_unique<TZib>();
            FZib->Evaluator()->SetVar(QStringLiteral("v"), Value(c.Value));
            RunNav(QString::fromLatin1(go), more);
            // One line is expected, P with the whole value in upper case. In the second case that
            // also shows that "&q=" inside the literal starts no parameter Q.
            EXPECT_EQ(ParamsOf(QStringLiteral("c")),
                QStringList { QStringLiteral("P=") + TParser::UpperName(c.Value) });
        }
    }
    EXPECT_EQ(http.LastRequest("/leak"), "");
    // Literals are upper-cased on the way, so a call could have asked for the path in capitals;
    // both spellings are checked.
    EXPECT_EQ(http.LastRequest("/LEAK"), "");
}

TEST_F(NavTest, ParametersReachParamAndAreFreshEachRun)
{
    const QString more = QStringLiteral("<card id='c' type='SUB'><param name='p'/><param name='q' value='0'/>"
                                        "<setvar name='t' value=\"t + p + '/'\"/></card>");
    // The first run gets p = ONE and q = 41+1 and appends "ONE/". The second passes q alone, so p
    // is empty again and only "/" is added, which makes "ONE//". r copies q between the two runs
    // and keeps the 42 that the second run replaces by 1.
    EXPECT_EQ(RunNav(QStringLiteral("<go href=\"#c?p='one'&amp;q=41+1\"/><setvar name='r' value='q'/>"
                                    "<go href='#c?q=1'/>"),
                  more),
        QStringLiteral("ONE//"));
    EXPECT_EQ(Var(QStringLiteral("r")).AsInteger(), 42);
    EXPECT_EQ(Var(QStringLiteral("q")).AsInteger(), 1);
}

TEST_F(NavTest, TimerWithoutItsTargetKeepsRunning)
{
    TCard* card = CardOf(QStringLiteral("<timer value='600'/>"));
    card->Run(nullptr);
    // An unknown card, a bare name and an empty target all lead nowhere. The timer must stay
    // active and show no message, whereas a go statement to #nope reports that it was not found.
    for (const char* target : { "#nope", "a", "" }) {
        card->FOnTimer = QString::fromLatin1(target);
        // Called directly, so the test does not wait for the interval to pass.
        card->DoTimer();
        // Stops here on a null timer, since the next line dereferences it.
        ASSERT_NE(card->Timer(), nullptr) << target;
        EXPECT_TRUE(card->Timer()->isActive()) << target;
    }
    EXPECT_TRUE(FUi.Shown().isEmpty());
    // The timer is still active after the checks above, so it is stopped by hand.
    card->StopTimer();
}

TEST_F(NavTest, StateChangeGoesThroughGo)
{
    TCard* card = CardOf(QStringLiteral("<function id='statechange'>[S]</function>"));
    card->Run(nullptr);
    // Runs the card's function by its fixed name, statechange, which appends S.
    card->DoStateChange(nullptr);
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QStringLiteral("S"));
    FUi = TScriptedUiServices();
    // A card without that function gives the same message as a go statement with an unknown
    // target.
    CardOf(QString())->DoStateChange(nullptr);
    EXPECT_EQ(Messages(), QStringList { QStringLiteral("statechange not found") });
}

} // namespace
} // namespace Tarquil::Test
