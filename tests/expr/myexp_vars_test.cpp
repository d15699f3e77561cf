/*
 * Checks how TParser stores named values: what SetVar() converts them to, how names match, and how
 * arrays are indexed and changed. Values go in through SetVar() or SetAry() and are read back
 * through GetVar() or an evaluated expression, and the two ways should agree. The last test drives
 * TIdentIndex directly, with a list of records that it fills itself.
 */
#include "expr/myexp.h"
#include "platform/rtl/exceptions.h"
#include "qstringprint.h"

#include <gtest/gtest.h>

namespace Tarquil {
namespace {

Value Text(const char* text)
{
    return Value(QString::fromUtf8(text));
}

// SetVar converts by the kind the variable holds now.
TEST(ExprVariables, SetVarConvertsByTheCurrentKind)
{
    // The kind of First decides the result. Integer kinds store varInteger, floating kinds and
    // currency store varDouble, and booleans stay boolean, whereas text, date, Empty and Null take
    // the kind of Second. Rounding goes to the nearest integer, with halves to the even one: 2.5
    // gives 2 and 3.5 gives 4.
    struct {
        const char* Name;
        Value First;
        Value Second;
        int Kind;
        const char* Result;
    } cases[] = {
        { "int from text", Value(5), Text("7"), varInteger, "7" },
        { "int rounds half to even", Value(5), Value(2.5), varInteger, "2" },
        { "int rounds up", Value(5), Value(3.5), varInteger, "4" },
        { "byte acts as int", Value::FromInteger(1, varByte), Value(9.6), varInteger, "10" },
        { "word acts as int", Value::FromInteger(1, varWord), Text("12"), varInteger, "12" },
        { "shortint acts as int", Value::FromInteger(1, varShortInt), Value(40), varInteger, "40" },
        { "longword acts as int", Value::FromInteger(1, varLongWord), Value(41), varInteger, "41" },
        { "int64 acts as int", Value(int64_t(1)), Value(42), varInteger, "42" },
        { "double from text", Value(1.5), Text("2"), varDouble, "2" },
        { "single acts as double", Value::FromFloat(1.5, varSingle), Text("2.5"), varDouble, "2.5" },
        { "currency gives double", Value::FromCurrency(Currency::FromInt(1)), Value(3), varDouble, "3" },
        { "text takes any kind", Text("a"), Value(5), varInteger, "5" },
        { "date takes any kind", Value::FromDate(1.0), Text("x"), varUString, "x" },
        { "empty takes any kind", Value(), Text("x"), varUString, "x" },
        { "null takes any kind", Value::Null(), Value(5), varInteger, "5" },
        { "boolean takes false", Value(true), Value(false), varBoolean, "False" },
        { "boolean from zero", Value(true), Value(0), varBoolean, "False" },
        { "boolean from non-zero", Value(false), Value(2), varBoolean, "True" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new parser for each case, because a v left from the case before would already have a
        // kind and would convert First.
        TParser p;
        p.SetVar(QStringLiteral("v"), c.First);
        // Written in upper case to show that it reaches the same variable as "v".
        p.SetVar(QStringLiteral("V"), c.Second);
        const Value v = p.GetVar(QStringLiteral("v"));
        EXPECT_EQ(int(v.Kind()), c.Kind);
        EXPECT_EQ(v.AsString(), QString::fromUtf8(c.Result));
        p.SetExpression(QStringLiteral("v"));
        ASSERT_TRUE(p.AnalyzeExpression());
        EXPECT_EQ(int(p.Value().Kind()), c.Kind);
    }
}

TEST(ExprVariables, ConversionFailuresReachTheCaller)
{
    TParser p;
    p.SetVar(QStringLiteral("x"), Value(5));
    EXPECT_THROW(p.SetVar(QStringLiteral("x"), Text("abc")), EConvertError);
    // The conversion fails before anything is stored, so the old value stays.
    EXPECT_EQ(p.GetVar(QStringLiteral("x")).AsInteger(), 5);
    p.SetVar(QStringLiteral("n"), Value::Null());
    p.SetVar(QStringLiteral("n"), Value(5));
    // The variable was Null at first and took 5 as an integer. It is this current kind, not the
    // first one, that makes the text fail.
    EXPECT_THROW(p.SetVar(QStringLiteral("n"), Text("x")), EConvertError);
}

TEST(ExprVariables, NamesBuiltInsAndUnknowns)
{
    TParser p; // with the library's built-ins, LEN among them
    EXPECT_TRUE(p.GetVar(QStringLiteral("nosuch")).IsNull());
    // An unknown name gives Null but a built-in's name gives Empty, so a caller can tell the two
    // apart.
    EXPECT_TRUE(p.GetVar(QStringLiteral("len")).IsEmpty());
    p.SetVar(QStringLiteral("len"), Value(5)); // a built-in's name is not a variable
    EXPECT_TRUE(p.GetVar(QStringLiteral("LEN")).IsEmpty());
    p.SetExpression(QStringLiteral("LEN('ab')"));
    ASSERT_TRUE(p.AnalyzeExpression());
    EXPECT_EQ(p.Value().AsInteger(), 2);

    p.SetVar(QStringLiteral("Total"), Value(4));
    p.SetExpression(QStringLiteral("total + TOTAL"));
    ASSERT_TRUE(p.AnalyzeExpression());
    EXPECT_EQ(p.Value().AsInteger(), 8);
    EXPECT_EQ(p.Ident(p.FindIdent(QStringLiteral("tOtAl"))).Name, QStringLiteral("TOTAL"));
    EXPECT_EQ(p.Ident(p.FindIdent(QStringLiteral("total"))).Kind, ikConstant);

    p.DelVar(QStringLiteral("total"));
    EXPECT_TRUE(p.GetVar(QStringLiteral("total")).IsNull());
    p.SetExpression(QStringLiteral("total"));
    EXPECT_FALSE(p.AnalyzeExpression());
    // The message repeats the name as the expression spells it, although names are stored in upper
    // case.
    EXPECT_EQ(p.Error(), QStringLiteral("Unknown function identifier:total"));
}

TEST(ExprVariables, ArraysFollowTheCurrentValue)
{
    TParser p; // COUNT is the library's: the highest index of a list
    Value a = Value::Array(0, 2);
    a.Element(0) = Value(10);
    a.Element(1) = Value(20);
    a.Element(2) = Value(30);
    p.SetVar(QStringLiteral("a"), a);
    EXPECT_EQ(p.Ident(p.FindIdent(QStringLiteral("a"))).Kind, ikArray);

    // Returns a copy of the value, so a result stays valid after the next evaluation. A failed
    // evaluation is reported with its text and error, but the test goes on.
    auto eval = [&p](const char* text) {
        p.SetExpression(QString::fromUtf8(text));
        const bool ok = p.AnalyzeExpression();
        EXPECT_TRUE(ok) << text << ": " << p.Error().toStdString();
        return p.Value();
    };
    EXPECT_EQ(eval("a[1]").AsInteger(), 20);
    // The index is itself an expression: a[2] + a[0] is 30 + 10.
    EXPECT_EQ(eval("a[1 + 1] + a[0]").AsInteger(), 40);
    EXPECT_TRUE(eval("a").IsArray());
    EXPECT_EQ(eval("COUNT(a)").AsInteger(), 2);

    p.SetAry(QStringLiteral("A"), 1, Value(99));
    EXPECT_EQ(eval("a[1]").AsInteger(), 99);
    EXPECT_EQ(a.Element(1).AsInteger(), 20); // the caller's copy is not touched
    EXPECT_THROW(p.SetAry(QStringLiteral("a"), 3, Value(1)), ERangeError);
    // An unknown name is passed over without an error, and no variable is created for it.
    p.SetAry(QStringLiteral("nosuch"), 0, Value(1));
    EXPECT_TRUE(p.GetVar(QStringLiteral("nosuch")).IsNull());

    // Assigning a scalar to the array variable makes it a scalar; "[" then ends the expression.
    p.SetVar(QStringLiteral("a"), Value(5));
    EXPECT_EQ(eval("a + 1").AsInteger(), 6);
    p.SetExpression(QStringLiteral("a[1]"));
    EXPECT_FALSE(p.AnalyzeExpression());
    EXPECT_EQ(p.Error(), QStringLiteral("Invalid end stoken"));

    // And a text variable given an array is indexed.
    p.SetVar(QStringLiteral("s"), Text("x"));
    // A text variable takes the kind of what it is given, so it becomes an array here. The local
    // array still holds 30 at index 2, since SetAry() changed the parser's own copy.
    p.SetVar(QStringLiteral("s"), a);
    EXPECT_EQ(eval("s[2]").AsInteger(), 30);
}

// The index finds a name written in any case of the letters a to z, and only those: other
// characters compare exactly. The first record of a name is the one found.
TEST(IdentIndex, MatchesLettersAToZInAnyCase)
{
    // The list owns the records and the index works with positions in it, so the same list has to
    // be passed to each call.
    TIdentIndex::TList list;
    TIdentIndex index;
    EXPECT_EQ(index.Find(u"a", list), -1);
    auto add = [&](const QString& name) {
        auto rec = std::make_unique<TStIdentRec>();
        rec->Name = TParser::UpperName(name);
        list.push_back(std::move(rec));
        // The record must be in the list before its position is inserted.
        index.Insert(int(list.size()) - 1, list);
    };
    // Enough names to grow the table a few times.
    for (int i = 0; i < 500; ++i)
        add(QStringLiteral("name%1_x").arg(i));
    add(QString::fromUtf8("\u00e9t\u00e9"));
    add(QStringLiteral("ORDERS.QTY"));
    add(QStringLiteral("orders.qty")); // the same name: the first record stays the one found
    for (int i = 0; i < 500; i += 7) {
        EXPECT_EQ(index.Find(QStringLiteral("NAME%1_X").arg(i), list), i);
        EXPECT_EQ(index.Find(QStringLiteral("Name%1_x").arg(i), list), i);
    }
    // The 500 generated names take positions 0 to 499, the accented name 500 and the two equal
    // names 501 and 502, so 501 is the first of the pair.
    EXPECT_EQ(index.Find(u"Orders.Qty", list), 501);
    EXPECT_EQ(index.Find(QString::fromUtf8("\u00e9T\u00e9"), list), 500);
    EXPECT_EQ(index.Find(QString::fromUtf8("\u00c9T\u00c9"), list), -1); // only a to z change case
    // A shorter or longer name must not match: the whole name is compared, not a prefix.
    EXPECT_EQ(index.Find(u"name1_", list), -1);
    EXPECT_EQ(index.Find(u"name1_xx", list), -1);
    EXPECT_EQ(index.Find(u"", list), -1);
    // Empties the index alone. The records are still in the list, yet none is found until it is
    // inserted again.
    index.Clear();
    EXPECT_EQ(index.Find(u"name1_x", list), -1);
}

} // namespace
} // namespace Tarquil
