/*
 * Checks how a card replaces $ references in text, and how the result serves as plain text, as an
 * expression and as a condition. The fixture prepares a PRV card and an evaluator with known
 * variables, and the tests compare returned text with what landed in the zib's HTML, its log or
 * the recorded dialogs. The card's device decides where a failure is reported: in the HTML for
 * PRV, in the log or a message for ZIB.
 */
#include "expr/myexp.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/exceptions.h"
#include "platform/store/userstore.h"
#include "runtimefixture.h"

namespace Tarquil::Test {
namespace {

class InterpolateTest : public RuntimeTest {
protected:
    // Runs before each test body, so the cases can count on a=1 and b=2. The caption and BtnStr
    // set here are what $title and $do yield.
    InterpolateTest()
    {
        TParser* p = FZib->Evaluator();
        p->SetVar(QStringLiteral("a"), Value(int32_t(1)));
        p->SetVar(QStringLiteral("b"), Value(int32_t(2)));
        p->SetVar(QStringLiteral("flag"), Value(true));
        p->SetVar(QStringLiteral("s"), Value(QStringLiteral("txt")));
        FCard = NewCard(QStringLiteral("PRV"));
        FCard->FCaption = QStringLiteral("Title");
        FCard->Form.BtnStr = QStringLiteral("<button/>");
    }
    TCard* FCard;
};

const QString Mark = QStringLiteral("<font color=\"#ff0000\">@</font>");

// References end early or late by simple rules. In "$(s+')')!" the first ")" closes the
// expression, so "s+'" fails, gives no text and one mark, and "')!" is copied. In "$(a+bc" the
// unclosed rest loses its last character, leaving a+b, which is 3.
TEST_F(InterpolateTest, EV)
{
    struct TCase {
        const char* Text;
        const char* Result;
        int Marks; // red marks left in HTML
    };
    const TCase cases[] = {
        { "plain", "plain", 0 },
        { "x $(a+b) y", "x 3 y", 0 },
        { "12$$", "12$", 0 },
        { "$$a", "$a", 0 },
        { "$flag/$s", "TRUE/txt", 0 },
        { "[$nosuch]", "[]", 1 },
        { "$((a+b)*2)z", "6z", 0 },
        { "$(s+')')!", "')!", 1 }, // quotes do not hide a closing parenthesis
        { "$a.", "", 1 }, // the stop belongs to the name
        { "$title $TiTlE", "Title Title", 0 },
        { "[$Do]", "[<button/>]", 0 },
        { "$(a+bc", "3", 0 }, // unclosed: the rest but its last character
        // A lone "$" adds nothing, wherever it stands.
        { "a $ b", "a  b", 0 },
        { "$a $ b", "1  b", 0 },
        { "$a-$-x", "1--x", 0 },
        { "end $", "end ", 0 },
        { "$a$", "1", 0 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // Marks are appended to HTML, so without clearing it one case's mark would be counted
        // again in the next.
        FZib->HTML.clear();
        EXPECT_EQ(FCard->EV(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Result));
        EXPECT_EQ(FZib->HTML, Mark.repeated(c.Marks));
    }
}

// EVExpression doubles the quote character that encloses a reference: with q holding it's "x",
// '$q' doubles the single quote and "$q" doubles the double ones. Whether a reference lies inside
// a literal is judged on the text with earlier values already put in.
TEST_F(InterpolateTest, EVExpressionKeepsValuesInsideLiteralsOneLiteral)
{
    FZib->Evaluator()->SetVar(QStringLiteral("q"), Value(QStringLiteral("it's \"x\"")));
    struct TCase {
        const char* Text;
        const char* Result;
    } const cases[] = {
        { "'$q'", "'it''s \"x\"'" },
        { "\"$q\"", "\"it's \"\"x\"\"\"" },
        { "$q", "it's \"x\"" }, // outside literals: pasted as it is
        { "'a' + $s + '$(s)'", "'a' + txt + 'txt'" },
        { "'a''$q'", "'a''it''s \"x\"'" }, // after a doubled quote, still inside
        // A value outside changes what follows: its quote opened a literal that the next "'" ends.
        { "'a'$q'$q'", "'a'it's \"x\"'it's \"x\"'" },
        { "'$$q' = $$q", "'$q' = $q" },
        { "'$title$do'", "'Title<button/>'" },
        { "plain 'text'", "plain 'text'" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(FCard->EVExpression(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Result));
    }
    // Plain EV doubles nothing, even between quotes.
    EXPECT_EQ(FCard->EV(QStringLiteral("'$q'")), QStringLiteral("'it's \"x\"'"));
}

// Statements that evaluate their attributes read them so too: a stored value stays one text.
TEST_F(InterpolateTest, StatementsEvaluateValuesInsideLiteralsAsText)
{
    TUserStore store(FState.filePath(QStringLiteral("user.ini")));
    FZib->Store = &store;
    // Pasted raw into '$v', this value would read 'x'+PASSWORD+'' and be evaluated as a
    // concatenation. With its quotes doubled it is one literal equal to v, so the condition holds
    // and the store receives it unchanged.
    const QString value = QStringLiteral("x'+PASSWORD+'");
    FZib->Evaluator()->SetVar(QStringLiteral("v"), Value(value));
    RunDocument(QStringLiteral("<wml><card type='SUB'><setreg name='k' value=\"'$v'\" cnd=\"'$v' = v\"/>"
                               "<setvar name='same' value=\"'$v' = v\"/></card></wml>"));
    ASSERT_TRUE(store.Open());
    EXPECT_EQ(store.ReadString(QStringLiteral("k")), value);
    store.Close();
    EXPECT_TRUE(FZib->Evaluator()->GetVar(QStringLiteral("same")).AsBoolean());
    // The zib holds a pointer to store, a local that is destroyed when this body ends, before the
    // fixture's own members. The zib therefore has to go first.
    FZib.reset();
}

// An expression that interpolates enough texts to renew the plan cache leaves the text being
// interpolated whole.
TEST_F(InterpolateTest, APlanStaysWholeWhileItsExpressionsRenewTheCache)
{
    TCard* card = FCard;
    FZib->Evaluator()->AddFunction0Param(QStringLiteral("RENEW"), [card] {
        // Each pass interpolates a different text, from $(0) to $(4999), while the outer text is
        // only partly done. The pieces after the first $(renew) are read once these calls have
        // returned.
        for (int i = 0; i < 5000; ++i)
            card->EV(QStringLiteral("$(%1)").arg(i));
        return Value(int32_t(7));
    });
    EXPECT_EQ(card->EV(QStringLiteral("a$(renew)b$(renew)c$s")), QStringLiteral("a7b7ctxt"));
    EXPECT_EQ(card->EVExpression(QStringLiteral("'$(renew)' + x$(renew)")), QStringLiteral("'7' + x7"));
}

TEST_F(InterpolateTest, MissingValueKeepsTheResult)
{
    Value result(QStringLiteral("kept"));
    // A null text leaves the caller's value as it was, while the one-argument form returns empty
    // text for it.
    FCard->EV(QString(), result);
    EXPECT_EQ(result.RawText(), QStringLiteral("kept"));
    EXPECT_EQ(FCard->EV(QString()), QString(""));
    FCard->EV(QStringLiteral("no dollar"), result);
    EXPECT_EQ(result.Kind(), varUString);
}

TEST_F(InterpolateTest, FailuresAreLoggedAndSilentInForms)
{
    TStringList memo;
    FZib->SetLogMessage(&memo);
    FZib->SetCurrentLine(12);
    // On a ZIB card the failed reference writes no mark into HTML; the memo gets a line that
    // starts with the current line number padded to six digits, 12 becoming 000012.
    FCard->RunState.SetDevice(QStringLiteral("ZIB"));
    EXPECT_EQ(FCard->EV(QStringLiteral("[$nosuch]")), QStringLiteral("[]"));
    EXPECT_EQ(FZib->HTML, QString());
    ASSERT_EQ(memo.Count(), 1);
    EXPECT_TRUE(memo.Strings(0).startsWith(QStringLiteral("000012=")));
    EXPECT_TRUE(LogText().contains(memo.Strings(0)));
}

TEST_F(InterpolateTest, ValueText)
{
    const double stamp = 45000.5;
    struct TCase {
        const char* Name;
        Value Input;
        QString Text;
    };
    // Currency counts ten-thousandths, so raw 12500 is 1.25. The longword exceeds the signed
    // 32-bit range and must not turn negative. Empty, null and array values all give empty text.
    // Dates are compared with DateTimeToStr, so no date format is fixed here.
    const TCase cases[] = {
        { "Boolean", Value(false), QStringLiteral("FALSE") },
        { "smallint", Value::FromInteger(-7, varSmallint), QStringLiteral("-7") },
        { "shortint", Value::FromInteger(-3, varShortInt), QStringLiteral("-3") },
        { "byte", Value::FromInteger(255, varByte), QStringLiteral("255") },
        { "longword", Value::FromInteger(4000000000LL, varLongWord), QStringLiteral("4000000000") },
        { "int64", Value(int64_t(-9000000000LL)), QStringLiteral("-9000000000") },
        { "single", Value::FromFloat(0.1, varSingle), QStringLiteral("0.1") },
        { "double", Value(2.5), QStringLiteral("2.5") },
        { "currency", Value::FromCurrency(Currency::FromRaw(12500)), QStringLiteral("1.25") },
        { "bcd", Value::FromFloat(3.75, varFMTBcd), QStringLiteral("3.75") },
        { "date", Value::FromDate(stamp), DateTimeToStr(stamp) },
        { "time stamp", Value::FromFloat(stamp, varSQLTimeStamp), DateTimeToStr(stamp) },
        { "time stamp with offset", Value::FromFloat(stamp, varSQLTimeStampOffset), DateTimeToStr(stamp) },
        { "text", Value(QStringLiteral("t")), QStringLiteral("t") },
        { "empty", Value(), QString() },
        { "null", Value::Null(), QString() },
        { "array", Value::Array(0, 1), QString() },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TCard::ValueText(c.Input), c.Text) << c.Name;
}

TEST_F(InterpolateTest, Condiction)
{
    struct TCase {
        const char* Text;
        bool Result;
    };
    for (const TCase& c : { TCase { "1", true }, TCase { "0", false }, TCase { "", false },
             TCase { "a=1", true }, TCase { "a>b", false }, TCase { "flag and (s='txt')", true } }) {
        EXPECT_EQ(FCard->Condiction(QString::fromUtf8(c.Text)), c.Result) << c.Text;
    }
    // An empty condition is plainly false; it counts as no error and reports nothing.
    EXPECT_EQ(FZib->HTML, QString());
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

TEST_F(InterpolateTest, FailingConditionIsShownOnce)
{
    EXPECT_FALSE(FCard->Condiction(QStringLiteral("a=")));
    EXPECT_FALSE(FZib->Error().isEmpty());
    EXPECT_EQ(FZib->HTML, QStringLiteral("<p>") + FZib->Error() + QStringLiteral("</p>"));

    FCard->RunState.SetDevice(QStringLiteral("ZIB"));
    // The paragraph from the first failure is still in HTML and would hide whether the ZIB card
    // wrote one too.
    FZib->HTML.clear();
    EXPECT_FALSE(FCard->Condiction(QStringLiteral("nosuch")));
    EXPECT_EQ(FZib->HTML, QString());
    ASSERT_EQ(FUi.Shown().size(), 1);
    EXPECT_EQ(FUi.Shown()[0].Kind, QStringLiteral("message"));
    EXPECT_EQ(FUi.Shown()[0].Text, FZib->Error());
}

TEST_F(InterpolateTest, NonBooleanConditionRaises)
{
    // The expression itself evaluates, so this is not reported like a failing one: the conversion
    // of its text to Boolean throws, and the exception reaches the caller.
    EXPECT_THROW(FCard->Condiction(QStringLiteral("'abc'")), EConvertError);
}

TEST_F(InterpolateTest, LineAndConditionAttributes)
{
    TXmlDocument doc;
    doc.LoadFromString(QStringLiteral("<r><x yy='$(a+6)' cnd=''/><x cnd='$a=2'/><x/><x cnd='$flag'/></r>"));
    const QList<TXmlNode*> x = doc.DocumentElement()->ChildNodes();
    FCard->ReadLine(x[0]);
    EXPECT_EQ(FZib->CurrentLine(), 7);
    FCard->ReadLine(x[1]);
    EXPECT_EQ(FZib->CurrentLine(), 7);
    EXPECT_TRUE(FCard->CndHolds(x[0]));
    EXPECT_FALSE(FCard->CndHolds(x[1]));
    EXPECT_TRUE(FCard->CndHolds(x[2]));
    EXPECT_TRUE(FCard->CndHolds(x[3]));
}

} // namespace
} // namespace Tarquil::Test
