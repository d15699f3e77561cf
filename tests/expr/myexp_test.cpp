/*
 * Evaluates expression texts on a small parser and checks the value, its kind and the error text.
 * Eval() sets the text and analyses it, so Value() and Error() have to be read before the next
 * evaluation. Many tests repeat a text, because a text met again may run from a kept form and must
 * end as its first reading did. The decimal separator and the message table live outside the
 * parser, so tests that change them put them back. The later tests change names between or during
 * evaluations.
 */
#include "expr/myexp.h"
#include "expr/mysys.h"
#include "exproutcome.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/formatsettings.h"
#include "qstringprint.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace Tarquil {
namespace {

using ExprTest::Describe;

// A parser with only the few built-ins these tests call, so the grammar is tested apart from the library.
struct TTestParser : TParser {
    // The base constructor has already brought in the library's built-ins, so they are removed
    // first. Registering LEN while the library's LEN still stood would be refused as a duplicate,
    // and the old one would stay.
    TTestParser()
    {
        ClearIdentifiers();
        AddFunction1Param(QStringLiteral("LEN"),
            [](const Tarquil::Value& v) { return Tarquil::Value(int32_t(v.AsString().size())); });
        // Both alternatives arrive as finished values, so the choice made here does not spare the
        // evaluation of the other one. The condition goes through AsBoolean(), which lets a number
        // decide: IF(0, 'A', 'B') gives B.
        AddFunction3Param(QStringLiteral("IF"),
            [](const Tarquil::Value& c, const Tarquil::Value& a, const Tarquil::Value& b) {
                return c.AsBoolean() ? a : b;
            });
        AddFunction1Param(QStringLiteral("StrToInt"),
            [](const Tarquil::Value& v) { return Tarquil::Value(v.AsInteger()); });
        AddFunction0Param(QStringLiteral("PI"), [] { return Tarquil::Value(3.0); });
        // The second parameter is the highest index and not the number of elements, so COUNT([7,
        // 8, 9]) gives 2. The exception thrown for a negative index reaches the expression as
        // "Numeric error".
        AddFunctionAParam(QStringLiteral("COUNT"), [](const Tarquil::Value*, int high) {
            if (high < 0)
                throw EInvalidOperation(QStringLiteral("empty list"));
            return Tarquil::Value(int32_t(high));
        });
    }

    // Returns false for errors recorded in Error(), while conversion and range failures outside a
    // built-in leave as exceptions. A false result does not promise that Value() is unchanged.
    bool Eval(const QString& text)
    {
        SetExpression(text);
        return AnalyzeExpression();
    }
};

struct TRow {
    const char* Text;
    // With -1 just the kind goes unchecked; the value is still compared. An error does not by
    // itself keep the old value: 1 2 leaves "prev", 1 + 'abc ends Empty, and 2 - -3 leaves -5
    // beside its error.
    int Kind; // expected kind code; -1 for "Value unchanged"
    // Arrays are written with their bounds before the elements: [1, 2, 3] becomes [0..2:1,2,3],
    // while the range [1..5] becomes [1..5:,,,,], five empty elements numbered from 1. Colours
    // come out with the byte order turned round, so #FF8000 is 0x0080FF, or 33023.
    const char* Value; // Describe() of the value
    const char* Error; // "" when the evaluation succeeds
};

// Each row is evaluated after 'prev', so a row that keeps the previous value expects "prev".
const TRow Rows[] = {
    // precedence and signs
    { "1 + 2 * 3", varInteger, "7", "" },
    { "(1 + 2) * 3", varInteger, "9", "" },
    { "-2 * 3", varInteger, "-6", "" },
    { "-2 + 5", varInteger, "3", "" },
    { "+4 - 1", varInteger, "3", "" },
    { "2 - (-3)", varInteger, "5", "" },
    { "2 - -3", varInteger, "-5", "Stack count error" },
    { "1 + 2 = 3", varBoolean, "True", "" },
    { "(1 = 1) AND (2 = 2)", varBoolean, "True", "" },
    { "1 = 1 AND 2 = 2", -1, "prev", "Invalid end stoken" },
    { "6 AND 3", varInteger, "2", "" },
    { "6 OR 3", varInteger, "7", "" },
    { "NOT 0", varInteger, "-1", "" },
    { "NOT (1 = 2)", varBoolean, "True", "" },
    { "(1 + 2", varInteger, "3", "" },
    { "(1 + 2]", varInteger, "3", "" },
    // currency sums and division guards
    { "0.1 + 0.2 = 0.3", varBoolean, "True", "" },
    { "0.1 + 0.2", varCurrency, "0.3", "" },
    { "1.5 * 2", varDouble, "3", "" },
    { "7 / 2", varDouble, "3.5", "" },
    { "7 DIV 2", varInteger, "3", "" },
    { "7 MOD 3", varInteger, "1", "" },
    { "7 MOD 0", varByte, "0", "" },
    { "7 DIV 0", varByte, "0", "" },
    { "7 / 0", varCurrency, "0", "" },
    { "1 / 0.00004", varDouble, "25000", "" },
    // comparisons decided by the left operand
    { "'10' = 9", varBoolean, "False", "" },
    { "9 = '10'", varBoolean, "False", "" },
    { "2 > '10'", varBoolean, "False", "" },
    { "'2' > 10", varBoolean, "True", "" },
    { "'abc' < 'abd'", varBoolean, "True", "" },
    { "'A' = 'a'", varBoolean, "False", "" },
    { "'a' <> 'b'", varBoolean, "True", "" },
    { "3 >= 3", varBoolean, "True", "" },
    { "3 <= 2", varBoolean, "False", "" },
    // texts
    { "'ab' + 'cd'", varUString, "abcd", "" },
    { "'2' + 3", varDouble, "5", "" },
    { "'2' * '3'", varDouble, "6", "" },
    { "'it''s'", varUString, "it's", "" },
    { "''", varUString, "", "" },
    { "'abc", -1, "prev", "Unterminated string constant" },
    { "1 + 'abc", varEmpty, "", "Unterminated string constant" },
    { "2 * ;", varEmpty, "", "Invalid character:;" },
    { "1 ; 2", -1, "prev", "Invalid character:;" },
    // colours, arrays and ranges
    { "#FF8000", varInteger, "33023", "" },
    { "#0000ff", varInteger, "16711680", "" },
    { "[1, 2, 3]", varArray | varVariant, "[0..2:1,2,3]", "" },
    { "['a' + 'b', 1 + 1]", varArray | varVariant, "[0..1:ab,2]", "" },
    { "[1..5]", varArray | varVariant, "[1..5:,,,,]", "" },
    { "[0..0]", varArray | varVariant, "[0..0:]", "" },
    { "[2 + 1..4]", varArray | varVariant, "[3..4:,]", "" },
    { "[]", varNull, "Null", "" },
    { "[1, 2", -1, "prev", "Right parenthesis expected" },
    { "[1, 2..3]", -1, "prev", "Invalid end stoken" },
    { "[[1], [2, 3]]", varArray | varVariant, "[0..1:[0..0:1],[0..1:2,3]]", "" },
    // comments and the end of the text
    { "/* note */ 1", varInteger, "1", "" },
    { "1 /* note */ + /* more */ 2", varInteger, "3", "" },
    { "/* a * b */ 1", -1, "prev", "Invalid character:*" },
    { "/* open", -1, "prev", "Invalid character:" },
    { "", -1, "prev", "Empty expression" },
    { "   ", -1, "prev", "Invalid end stoken" },
    { "1 2", -1, "prev", "Invalid end stoken" },
    { "1 < 2 < 3", -1, "prev", "Invalid end stoken" },
    { "1 ,", -1, "prev", "Invalid end stoken" },
    { "1..2", -1, "prev", "Invalid end stoken" },
    // names and calls
    { "LEN('abc')", varInteger, "3", "" },
    { "len('abc') * 2", varInteger, "6", "" },
    { "LEN 'abc'", -1, "prev", "Left parenthesis expected" },
    { "IF(1, 2)", -1, "prev", "List separator expected" },
    { "LEN('a', 'b')", -1, "prev", "Right parenthesis expected" },
    { "IF(1 > 0, 'A', 'B')", varUString, "A", "" },
    { "IF(0, 'A', 'B')", varUString, "B", "" },
    { "STRTOINT('x')", -1, "prev", "Numeric error" },
    { "1 + STRTOINT('x')", varEmpty, "", "Numeric error" },
    { "PI * 2", varDouble, "6", "" },
    { "PI()", -1, "prev", "Invalid end stoken" },
    { "COUNT([7, 8, 9])", varInteger, "2", "" },
    { "COUNT(5)", -1, "prev", "Numeric error" },
    { "COUNT([])", -1, "prev", "Numeric error" },
    { "abc", -1, "prev", "Unknown function identifier:abc" },
    { "abc + xyz", varEmpty, "", "Unknown function identifier:abc" },
    { "nosuch.x", -1, "prev", "DataSet not found:nosuch" },
    { "NoSuch.x.y", -1, "prev", "DataSet not found:NoSuch" },
    { "session.user", varNull, "Null", "" },
    { "request.id", varNull, "Null", "" },
    { "param.id", varNull, "Null", "" },
    { "1 + session.user", varNull, "Null", "" },
};

// Pass 0 reads the text for the first time (interpreted), pass 1 compiles it, pass 2 runs the
// kept program.
TEST(ExprTable, EachRowColdAndCached)
{
    TTestParser p;
    for (const TRow& row : Rows) {
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(
                QStringLiteral("%1 (pass %2)").arg(QString::fromUtf8(row.Text)).arg(pass).toStdString());
            // Passes 1 and 2 must not clear, or they would repeat the cold reading and never reach
            // the kept program.
            if (pass == 0)
                p.ClearCache();
            // Gives Value() a known content, so a row that leaves the value alone can be told from
            // one that sets it.
            ASSERT_TRUE(p.Eval(QStringLiteral("'prev'")));
            const bool ok = p.Eval(QString::fromUtf8(row.Text));
            EXPECT_EQ(p.Error(), QString::fromUtf8(row.Error));
            EXPECT_EQ(ok, *row.Error == 0);
            if (row.Kind >= 0) {
                EXPECT_EQ(int(p.Value().Kind()), row.Kind);
            }
            EXPECT_EQ(Describe(p.Value()), QString::fromUtf8(row.Value));
        }
    }
}

// Conversion and range failures outside calls leave the evaluator; it stays usable afterwards.
TEST(ExprExceptions, LeaveTheEvaluationAndLeaveItUsable)
{
    TTestParser p;
    // The bounds are 0 to 2, so a[3] lies one past the end and a[-1] one before the start.
    p.SetVar(QStringLiteral("a"), Value::Array(0, 2));
    struct {
        const char* Text;
        // True where ERangeError is due, false where EConvertError is. 2147483648 belongs to the
        // second group: it is one more than the largest signed 32-bit integer.
        bool Range;
    } cases[] = {
        { "'Total ' + 5", false },
        { "#FFF", false },
        { "#FFFFF", false },
        { "2147483648", false },
        { "1.2.3", false },
        { "'x' * 2", false },
        { "[5..1]", true },
        { "[1..5000000]", true },
        { "a[3]", true },
        { "a[-1]", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // The second round meets a text whose first evaluation ended in an exception; the same
        // exception has to come again.
        for (int pass = 0; pass < 2; ++pass) {
            if (c.Range) {
                EXPECT_THROW(p.Eval(QString::fromUtf8(c.Text)), ERangeError);
            } else {
                EXPECT_THROW(p.Eval(QString::fromUtf8(c.Text)), EConvertError);
            }
            EXPECT_TRUE(p.Eval(QStringLiteral("1 + 1")));
            EXPECT_EQ(p.Value().AsInteger(), 2);
            EXPECT_EQ(p.Error(), QString());
        }
    }
    // The first error recorded before the exception is still reported.
    EXPECT_THROW(p.Eval(QStringLiteral("abc + ('x' * 2)")), EConvertError);
    // abc is unknown, which is recorded without stopping, and the evaluation goes on into the
    // brackets, where 'x' * 2 throws. The exception leaves, but the message recorded earlier
    // stays.
    EXPECT_EQ(p.Error(), QStringLiteral("Unknown function identifier:abc"));
}

TEST(ExprNumbers, DecimalSeparatorIsReadAtEvaluation)
{
    TTestParser p;
    // Evaluated once with the point before the separator changes. If the number were fixed at this
    // first reading, the same text would still give 2.5 under the comma instead of throwing.
    EXPECT_TRUE(p.Eval(QStringLiteral("1.5 + 1")));
    EXPECT_EQ(p.Value().AsString(), QStringLiteral("2.5"));
    FormatSettings().DecimalSeparator = u',';
    EXPECT_THROW(p.Eval(QStringLiteral("1.5 + 1")), EConvertError);
    // Needed for the last check and for the tests that follow, since the settings are not part of
    // the parser. EXPECT rather than ASSERT above lets the reset run even when a check fails.
    ResetFormatSettings();
    EXPECT_TRUE(p.Eval(QStringLiteral("1.5 + 1")));
}

// Deep nesting ends with an error instead of exhausting the stack; long flat chains still work.
TEST(ExprLimits, NestingDepthAndLongChains)
{
    TTestParser p;
    // 300 brackets are past the limit and 200 are within it, so the allowed depth lies between the
    // two. Both texts are well formed; depth alone decides.
    const QString nested = QString(300, u'(') + u'1' + QString(300, u')');
    EXPECT_FALSE(p.Eval(nested));
    EXPECT_EQ(p.Error(), QStringLiteral("Expression nested too deeply"));
    const QString within = QString(200, u'(') + u'1' + QString(200, u')');
    EXPECT_TRUE(p.Eval(within));
    EXPECT_EQ(p.Value().AsInteger(), 1);

    // NOT, array brackets and calls must count towards the depth as parentheses do. The bracket
    // and LEN texts never close, so the depth error has to come before the scanner gets to their
    // end.
    for (const QString& deep : { QStringLiteral("NOT ").repeated(100000) + u'1', QString(100000, u'['),
             QStringLiteral("LEN(").repeated(50000) }) {
        EXPECT_FALSE(p.Eval(deep));
        EXPECT_EQ(p.Error(), QStringLiteral("Expression nested too deeply"));
    }
    // One plus 100000 further ones gives 100001. A chain of additions does not nest, however long
    // it is, so the depth limit must not stop it.
    EXPECT_TRUE(p.Eval(u'1' + QStringLiteral(" + 1").repeated(100000)));
    EXPECT_EQ(p.Value().AsInteger(), 100001);
}

TEST(ExprScanner, FarEastNames)
{
    TTestParser p;
    p.SetFarEast(true);
    // A name cannot start with "?" here: an error, not a scanner standing still.
    for (const char* text : { "[?", "?", "1 + ?x", "[1, ?" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(p.Eval(QString::fromUtf8(text)));
        EXPECT_EQ(p.Error(), QStringLiteral("Invalid character:?"));
    }
    p.SetVar(QStringLiteral("ab_1.x"), Value(4));
    EXPECT_TRUE(p.Eval(QStringLiteral("ab_1.x * 2")));
    EXPECT_EQ(p.Value().AsInteger(), 8);

    // In the normal scan "?" starts a name.
    p.SetFarEast(false);
    p.SetVar(QStringLiteral("?q"), Value(3));
    EXPECT_TRUE(p.Eval(QStringLiteral("?q + 1")));
    EXPECT_EQ(p.Value().AsInteger(), 4);
    // Here "?" is scanned as a name and looked up, and that failure is recorded before the missing
    // bracket is noticed. The first error is the one reported.
    EXPECT_FALSE(p.Eval(QStringLiteral("[?")));
    EXPECT_EQ(p.Error(), QStringLiteral("Unknown function identifier:?"));
}

TEST(ExprScanner, TextEndsAtNulAndNonAsciiIsInvalid)
{
    TTestParser p;
    // The text ends at the NUL although the QString holds more, so "+ 5" is not read and the
    // result is 3, not 8.
    EXPECT_TRUE(p.Eval(QStringLiteral("1 + 2") + QChar(0) + QStringLiteral("+ 5")));
    EXPECT_EQ(p.Value().AsInteger(), 3);
    EXPECT_FALSE(p.Eval(QStringLiteral("1 + \u4E2D")));
    EXPECT_EQ(p.Error(), QStringLiteral("Invalid character:\u4E2D"));
    EXPECT_TRUE(p.Eval(QStringLiteral("'\u4E2D\u6587' + 'x'")));
    EXPECT_EQ(p.Value().AsString(), QStringLiteral("\u4E2D\u6587x"));
}

// An evaluation started from inside another (an event run while a field is read) leaves the outer
// one intact.
TEST(ExprNesting, NestedEvaluationIsIndependent)
{
    TTestParser p;
    // The lambda refers to the parser that stores it and evaluates on that same parser while the
    // outer text is still running. It has to save and restore the expression text, and its own
    // failure must not show up in the outer Error().
    p.AddFunction1Param(QStringLiteral("NEST"), [&p](const Value& v) {
        const QString saved = p.Expression();
        p.SetExpression(QStringLiteral("nosuch + 1"));
        EXPECT_FALSE(p.AnalyzeExpression());
        // Empties the cache and then adds a name in the middle of the outer run. The outer
        // evaluation must not depend on either staying as it was.
        p.ClearCache();
        p.SetVar(QStringLiteral("later"), Value(1));
        p.SetExpression(saved);
        return Value(v.AsInteger() * 10);
    });
    EXPECT_TRUE(p.Eval(QStringLiteral("1 + NEST(2) * 3 + NEST(1)")));
    EXPECT_EQ(p.Error(), QString());
    // NEST returns ten times its argument, so the sum is 1 + 20 * 3 + 10.
    EXPECT_EQ(p.Value().AsInteger(), 71);
}

TEST(ExprCalls, ExceptionsInsideBuiltInsBecomeNumericError)
{
    TTestParser p;
    p.AddFunction2Param(QStringLiteral("FAIL"),
        [](const Value&, const Value&) -> Value { throw EZeroDivide(QStringLiteral("Division by zero")); });
    EXPECT_FALSE(p.Eval(QStringLiteral("FAIL(1, 2)")));
    EXPECT_EQ(p.Error(), QStringLiteral("Numeric error"));
    // The arguments are still evaluated in order, and an exception there is not caught.
    EXPECT_THROW(p.Eval(QStringLiteral("FAIL('x' * 1, 2)")), EConvertError);
    EXPECT_TRUE(p.Eval(QStringLiteral("LEN('ab')")));
}

TEST(ExprRegistration, DuplicateNamesAreRefused)
{
    TTestParser p;
    EXPECT_EQ(p.Error(), QString());
    // Differs from LEN by case alone, so it counts as the same name. The refusal is reported
    // through Error() and the first function stays, which is why LEN('abc') gives 3 below and not
    // 99.
    p.AddFunction1Param(QStringLiteral("len"), [](const Value&) { return Value(99); });
    EXPECT_EQ(p.Error(), QStringLiteral("Duplicate identifier"));
    EXPECT_TRUE(p.Eval(QStringLiteral("LEN('abc')")));
    EXPECT_EQ(p.Value().AsInteger(), 3);
    EXPECT_EQ(p.Error(), QString());
    const int len = p.FindIdent(QStringLiteral("Len"));
    // FindIdent() gives -1 for an unknown name, which is no index to pass to Ident(), so the test
    // stops here in that case.
    ASSERT_GE(len, 0);
    EXPECT_EQ(p.Ident(len).Kind, ikFunction);
    EXPECT_EQ(p.Ident(len).PCount, 1);
    EXPECT_EQ(p.Ident(len).Name, QStringLiteral("LEN"));
    EXPECT_EQ(p.FindIdent(QStringLiteral("nosuch")), -1);
}

// A kept text still reads names, values and the decimal separator at each evaluation.
TEST(ExprCache, KeptTextsFollowTheCurrentState)
{
    TTestParser p;
    p.SetVar(QStringLiteral("x"), Tarquil::Value(1));
    const QString text = QStringLiteral("x + y");
    // This first reading happens while y does not exist. Adding y later must be enough to make the
    // same text succeed: 1 + 10 is 11, and after x changes, 5 + 10 is 15.
    EXPECT_FALSE(p.Eval(text));
    EXPECT_EQ(p.Error(), QStringLiteral("Unknown function identifier:y"));
    p.SetVar(QStringLiteral("y"), Tarquil::Value(10));
    EXPECT_TRUE(p.Eval(text));
    EXPECT_EQ(p.Value().AsInteger(), 11);
    p.SetVar(QStringLiteral("x"), Tarquil::Value(5));
    EXPECT_TRUE(p.Eval(text));
    EXPECT_EQ(p.Value().AsInteger(), 15);
    p.DelVar(QStringLiteral("y"));
    EXPECT_FALSE(p.Eval(text));
    EXPECT_EQ(p.Error(), QStringLiteral("Unknown function identifier:y"));

    // A name that becomes a built-in now takes its argument list.
    const QString call = QStringLiteral("TWICE(3)");
    // While TWICE is unknown, the error names it and says nothing about the bracket. Once it is a
    // built-in, the same text must be read as a call giving 3 * 2.
    EXPECT_FALSE(p.Eval(call));
    EXPECT_EQ(p.Error(), QStringLiteral("Unknown function identifier:TWICE"));
    p.AddFunction1Param(
        QStringLiteral("twice"), [](const Tarquil::Value& v) { return Tarquil::Value(v.AsInteger() * 2); });
    EXPECT_TRUE(p.Eval(call));
    EXPECT_EQ(p.Value().AsInteger(), 6);

    // The same text in the far-east scan is scanned by its own rule.
    const QString question = QStringLiteral("?q");
    p.SetFarEast(false);
    p.SetVar(question, Tarquil::Value(2));
    EXPECT_TRUE(p.Eval(question));
    // The variable still exists, so the refusal comes from the scanning rule and not from a
    // missing name.
    p.SetFarEast(true);
    EXPECT_FALSE(p.Eval(question));
    EXPECT_EQ(p.Error(), QStringLiteral("Invalid character:?"));
}

// Texts set again from their own buffers, more of them than are kept by address, each give their
// own value in every round; a text its owner changes is read anew.
TEST(ExprCache, TextsSetAgainFromTheirOwnBuffers)
{
    TTestParser p;
    std::vector<QString> texts;
    for (int i = 0; i < 600; ++i)
        texts.push_back(QString::number(i) + QStringLiteral(" * 2"));
    for (int round = 0; round < 3; ++round) {
        // The step grows with the round, from one to two to three, so the texts come back in a
        // different sequence. Text i must still give 2 * i, such as 12 for "6 * 2".
        for (size_t i = 0; i < texts.size(); i += size_t(round + 1)) {
            ASSERT_TRUE(p.Eval(texts[i])) << i;
            ASSERT_EQ(p.Value().AsInteger(), int(2 * i)) << i;
        }
    }
    // fromUtf8() gives the string a buffer on the heap, while a QStringLiteral points to static
    // data that would be copied at the first write.
    QString text = QString::fromUtf8("1 + 1");
    ASSERT_TRUE(p.Eval(text));
    EXPECT_EQ(p.Value().AsInteger(), 2);
    // The length stays the same and one character differs: 1 + 1 turns into 5 + 1. A text
    // recognised by address and length alone would give 2 instead of 6.
    text[0] = u'5';
    ASSERT_TRUE(p.Eval(text));
    EXPECT_EQ(p.Value().AsInteger(), 6);
    text.chop(4);
    ASSERT_TRUE(p.Eval(text));
    EXPECT_EQ(p.Value().AsInteger(), 5);
}

// Long texts, each evaluated again and again: more compiled form than is kept at a time, and each
// text keeps its value whether it runs compiled or interpreted.
TEST(ExprCache, ManyLongTextsKeepTheirValues)
{
    TTestParser p;
    // Text i is the number i followed by 480 additions of 1, so the last one, 99, gives 579.
    std::vector<QString> texts;
    for (int i = 0; i < 100; ++i)
        texts.push_back(QString::number(i) + QStringLiteral(" + 1").repeated(480));
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < texts.size(); ++i) {
            ASSERT_TRUE(p.Eval(texts[i])) << i;
            ASSERT_EQ(p.Value().AsInteger(), int(i) + 480) << i;
        }
    }
}

TEST(ExprErrors, MessagesPassThroughTheMessageTable)
{
    TTestParser p;
    MessageTable().Add(QStringLiteral("Unknown function identifier=Unbekannt"));
    const bool ok = p.Eval(QStringLiteral("abc"));
    const QString error = p.Error();
    // Removes the last entry, which is meant to be the one just added. The table outlives the
    // parser, so an entry left behind would change the messages seen by later tests.
    MessageTable().Delete(MessageTable().Count() - 1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, QStringLiteral("Unbekannt:abc"));
    EXPECT_FALSE(p.Eval(QStringLiteral("abc")));
    EXPECT_EQ(p.Error(), QStringLiteral("Unknown function identifier:abc"));
}

// Built-ins that change names while the text runs: the compiled text hands over to the
// interpreter where a name's meaning changed, in whatever rule it stands, and ends as the
// interpretation ends.
TEST(ExprCompiled, NamesThatChangeWhileTheTextRuns)
{
    TTestParser p;
    ExprTest::AddChangingBuiltins(p);
    const struct {
        const char* Text;
        // The value starts with its kind code, and 3 is varInteger, so "3:6" is the integer 6.
        // Where this is empty, the cold and cached outcomes still have to match each other.
        const char* Value; // the expected outcome's value, "" when any
    } cases[] = {
        { "ADDV(3) + v", "3:6" },
        { "DELV(0) + v", "" },
        { "v + DELV(0) + v", "" },
        { "x + SETX(5) + x", "3:11" },
        { "KEEP(x)", "3:1" }, // the argument as it was when it was read
        { "IF(1, x, KEEP(0)) + x", "3:100" },
        { "LEN(KEEP('abc')) + x", "3:102" },
        { "NEWF(0) + LATE(2)", "3:4" },
        { "LATE(2) + NEWF(0)", "" },
        { "FLIP(0) + arr[1]", "" },
        { "arr[1] + FLIP(0) + arr[1]", "" },
        { "arr[FLIP(1)]", "" },
        { "FLIP(0) + arr + 1", "" },
        { "[DELV(0), v, 1]", "" },
        { "[1, DELV(0)..v]", "" },
        { "[FLIP(0), arr[0]]", "" },
        { "(DELV(0) + v) * 2", "" },
        { "NOT DELV(0) = v", "" },
        { "-DELV(0) - v", "" },
        { "DELV(0) * v MOD 3", "" },
        { "IF(DELV(1), v, 2)", "" },
        { "IF(1, DELV(1), v)", "" },
        { "LEN(DELV('ab') + v)", "" },
        { "arr[DELV(0)] + v", "" },
        { "arr[DELV(0) + v]", "" },
        { "AGAIN(1) + x", "3:2" },
        { "AGAIN(v) + DELV(0) + v", "" },
        { "1 + ADDV('x') + v", "" },
        { "(1 + NEWF(2)) * LATE(3) + LATE 4", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        bool same = false;
        ExprTest::TOutcome cached;
        const ExprTest::TOutcome cold = ExprTest::ColdAndCached(p, QString::fromUtf8(c.Text), same, &cached);
        EXPECT_TRUE(same) << cold.Text().toStdString() << " / " << cached.Text().toStdString();
        if (*c.Value) {
            EXPECT_EQ(cold.Value, QString::fromUtf8(c.Value)) << cold.Text().toStdString();
        }
    }
}

// The same steps on an evaluator that reads every text afresh and on one that keeps them: a kept
// text follows arrays that become plain values, names that appear, go or change kind, and the
// decimal separator.
TEST(ExprCompiled, KeptTextsFollowChangesBetweenEvaluations)
{
    // Both parsers go through the same changes, so a difference in outcome points to something the
    // second one has kept too long.
    TTestParser fresh;
    TTestParser kept;
    Value array = Value::Array(0, 2);
    array.Element(1) = Value(20);
    const struct {
        const char* Step;
        // Null means that the text is just evaluated again in the same state. The steps build on
        // each other, since names set in one are still there in the next, so their order matters.
        std::function<void(TParser&)> Change;
        const char* Text;
    } steps[] = {
        { "empty w", [](TParser& p) { p.SetVar(QStringLiteral("w"), Value()); }, "w[1] * 2" },
        { "w an array", [&](TParser& p) { p.SetVar(QStringLiteral("w"), array); }, "w[1] * 2" },
        { "again", nullptr, "w[1] * 2" },
        { "again", nullptr, "w[1] * 2" },
        { "w null", [](TParser& p) { p.SetVar(QStringLiteral("w"), Value::Null()); }, "w[1] * 2" },
        { "again", nullptr, "w[1] * 2" },
        { "w an array again", [&](TParser& p) { p.SetVar(QStringLiteral("w"), array); }, "[w[1], w]" },
        { "again", nullptr, "[w[1], w]" },
        { "w null again", [](TParser& p) { p.SetVar(QStringLiteral("w"), Value::Null()); }, "[w[1], w]" },
        { "y missing", nullptr, "y * 2 + y" },
        { "again", nullptr, "y * 2 + y" },
        { "y set", [](TParser& p) { p.SetVar(QStringLiteral("y"), Value(4)); }, "y * 2 + y" },
        { "again", nullptr, "y * 2 + y" },
        { "y gone", [](TParser& p) { p.DelVar(QStringLiteral("y")); }, "y * 2 + y" },
        { "again", nullptr, "y * 2 + y" },
        { "q missing", nullptr, "q(3) + 1" },
        { "again", nullptr, "q(3) + 1" },
        { "q a built-in",
            [](TParser& p) {
                p.AddFunction1Param(
                    QStringLiteral("q"), [](const Value& v) { return Value(v.AsInteger() + 1); });
            },
            "q(3) + 1" },
        { "again", nullptr, "q(3) + 1" },
        { "q a value",
            [](TParser& p) {
                // SetVar() leaves a built-in as it is, so the name has to be freed before it can
                // hold a value.
                p.DelVar(QStringLiteral("q"));
                p.SetVar(QStringLiteral("q"), Value(7));
            },
            "q(3) + 1" },
        { "again", nullptr, "q(3) + 1" },
        { "q of two",
            [](TParser& p) {
                p.DelVar(QStringLiteral("q"));
                // The text still passes one argument where two are now expected. The next step
                // passes both, and q returns the first, so q(3, 4) + LEN('ab') is 5.
                p.AddFunction2Param(QStringLiteral("q"), [](const Value& a, const Value&) { return a; });
            },
            "q(3) + 1" },
        { "again", nullptr, "q(3) + 1" },
        { "others added",
            [](TParser& p) {
                for (int i = 0; i < 100; ++i)
                    p.SetVar(QStringLiteral("z%1").arg(i), Value(i));
            },
            "q(3, 4) + LEN('ab')" },
        { "again", nullptr, "q(3, 4) + LEN('ab')" },
        { "comma separator", [](TParser&) { FormatSettings().DecimalSeparator = u','; }, "1.5 * 2" },
        { "again", nullptr, "1.5 * 2" },
        { "point separator", [](TParser&) { ResetFormatSettings(); }, "1.5 * 2" },
        { "again", nullptr, "1.5 * 2" },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(QStringLiteral("%1: %2")
                         .arg(QString::fromUtf8(step.Step), QString::fromUtf8(step.Text))
                         .toStdString());
        if (step.Change) {
            step.Change(fresh);
            step.Change(kept);
        }
        // Cleared at each step, so this parser reads the text anew and its outcome is the measure;
        // the other one is never cleared.
        fresh.ClearCache();
        const ExprTest::TOutcome expected = ExprTest::Evaluate(fresh, QString::fromUtf8(step.Text));
        const ExprTest::TOutcome outcome = ExprTest::Evaluate(kept, QString::fromUtf8(step.Text));
        EXPECT_EQ(outcome, expected) << outcome.Text().toStdString() << " / "
                                     << expected.Text().toStdString();
    }
    ResetFormatSettings();
}

} // namespace
} // namespace Tarquil
