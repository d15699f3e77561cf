/*
 * Checks Value, a variant whose kind falls into a class, and the operators that work on such
 * values. Most tests run a table: a row gives the operands and the expected kind, text, sign or
 * error, and a loop goes through the rows. A binary operator finds a working class from both
 * operands and computes in it, so the operator and conversion tests lean on the same rules. Number
 * texts depend on shared format settings, which the fixture resets around each test. The last
 * tests cover how copies share arrays and texts and how released text records are used again.
 */
#include "platform/rtl/exceptions.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/value.h"
#include "qstringprint.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <thread>
#include <vector>

using namespace Tarquil;

namespace {

using BinaryOp = std::function<Value(const Value&, const Value&)>;

Value Text(const char* text)
{
    return Value(QString::fromUtf8(text));
}

// raw counts ten-thousandths: Cur(15000) is 1.5 and Cur(1) is 0.0001.
Value Cur(int64_t raw)
{
    return Value::FromCurrency(Currency::FromRaw(raw));
}

// The int64_t argument picks varInt64 even for a small number; a plain Value(5) would be
// varInteger.
Value Int64(int64_t value)
{
    return Value(value);
}

// True counts as -1 in arithmetic, so 1 + True gives 0 and True + True gives -2.
const Value True(true), False(false);

class ValueTest : public ::testing::Test {
protected:
    // ConversionsToText switches the decimal separator to a comma; resetting on both sides keeps
    // that from other tests and keeps theirs from this one.
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }
};

TEST_F(ValueTest, KindsFallIntoTheirClasses)
{
    // The class can't be read off the kind's name: varByte works as Int but varWord and
    // varLongWord as I64, and varSQLTimeStamp as Date but varSQLTimeStampOffset as Flt.
    struct Row {
        Value V;
        VarKind Kind;
        ValueClass Class;
    } rows[] = {
        { Value(), varEmpty, ValueClass::Empty },
        { Value::Null(), varNull, ValueClass::Null },
        { Value::FromInteger(5, varSmallint), varSmallint, ValueClass::Int },
        { Value(5), varInteger, ValueClass::Int },
        { Value::FromInteger(-5, varShortInt), varShortInt, ValueClass::Int },
        { Value::FromInteger(255, varByte), varByte, ValueClass::Int },
        { Value::FromInteger(65535, varWord), varWord, ValueClass::I64 },
        { Value::FromInteger(4294967295LL, varLongWord), varLongWord, ValueClass::I64 },
        { Int64(5), varInt64, ValueClass::I64 },
        { Value::FromFloat(0.5, varSingle), varSingle, ValueClass::Flt },
        { Value(0.5), varDouble, ValueClass::Flt },
        { Cur(5), varCurrency, ValueClass::Cur },
        { Value::FromDate(1), varDate, ValueClass::Date },
        { Value::FromText(QStringLiteral("a"), varOleStr), varOleStr, ValueClass::Str },
        { Value::FromText(QStringLiteral("a"), varString), varString, ValueClass::Str },
        { Text("a"), varUString, ValueClass::Str },
        { True, varBoolean, ValueClass::Bool },
        { Value::FromFloat(1, varSQLTimeStamp), varSQLTimeStamp, ValueClass::Date },
        { Value::FromFloat(1, varSQLTimeStampOffset), varSQLTimeStampOffset, ValueClass::Flt },
        { Value::FromFloat(1, varFMTBcd), varFMTBcd, ValueClass::Flt },
        { Value::Array(0, 1), VarKind(8204), ValueClass::Array },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.V.Kind(), row.Kind);
        EXPECT_EQ(row.V.Class(), row.Class) << row.Kind;
    }
    // The number must fit the kind asked for: 255 is the last byte, and a varLongWord has no sign.
    // A kind that isn't an integer at all is refused as an invalid operation, not an overflow.
    EXPECT_THROW(Value::FromInteger(256, varByte), EOverflow);
    EXPECT_THROW(Value::FromInteger(-1, varLongWord), EOverflow);
    EXPECT_THROW(Value::FromInteger(1, varDouble), EInvalidOperation);
    // A varSingle is rounded to float when made, so 0.1 reads back as about 0.1000000015.
    EXPECT_EQ(Value::FromFloat(0.1, varSingle).RawDouble(), double(0.1f));
    EXPECT_EQ(sizeof(Value), 16u);
}

struct OpRow {
    const char* Name;
    Value Left, Right;
    BinaryOp Op;
    VarKind Kind;
    // nullptr where the result is Null, because AsString on Null throws EConvertError.
    const char* Text; // AsString of the result
};

// One row per cell of the working-class table that decides something, and the class rules.
TEST_F(ValueTest, OperatorsFollowTheWorkingClass)
{
    const Value date = Value::FromDate(41850); // 2014/07/30
    // Some results need tracing. Cur(3) * Cur(5000) is 3 * 5000 / 10000 = 1.5 raw units, and half
    // to even makes it 2, or 0.0002. 7.5 DIV 2.0 rounds its operands first, to 8 and 2, giving 4;
    // Cur(75000) MOD 2 likewise takes 8 MOD 2 = 0. "12" AND "10" is 1100 AND 1010 in binary, which
    // is 8. Two texts join under + but are read as numbers by the arithmetic operators, and Null
    // on either side gives Null even where AND with False could decide.
    OpRow rows[] = {
        { "Int+Int", Value(1), Value(2), ValueAdd, varInteger, "3" },
        { "Int overflow promotes", Value(INT32_MAX), Value(1), ValueAdd, varInt64, "2147483648" },
        { "Int*Int overflow promotes", Value(65536), Value(65536), ValueMultiply, varInt64, "4294967296" },
        { "Int+Flt", Value(1), Value(0.5), ValueAdd, varDouble, "1.5" },
        { "Int+Cur", Value(1), Cur(5000), ValueAdd, varCurrency, "1.5" },
        { "Int+Str is Flt", Value(3), Text("2"), ValueAdd, varDouble, "5" },
        { "Int+Bool is Int", Value(1), True, ValueAdd, varInteger, "0" },
        { "Int+Date", Value(1), date, ValueAdd, varDate, "2014/07/31" },
        { "Int+I64", Value(1), Int64(2), ValueAdd, varInt64, "3" },
        { "Flt+I64 is Flt", Value(0.5), Int64(2), ValueAdd, varDouble, "2.5" },
        { "Flt*Cur is Cur", Value(0.1), Cur(10000), ValueMultiply, varCurrency, "0.1" },
        { "Str+Str concatenates", Text("ab"), Text("cd"), ValueAdd, varUString, "abcd" },
        { "ANSI+ANSI stays ANSI", Value::FromText(QStringLiteral("a"), varString),
            Value::FromText(QStringLiteral("b"), varString), ValueAdd, varString, "ab" },
        { "Str+Int is Flt", Text("2"), Value(3), ValueAdd, varDouble, "5" },
        { "Str-Str reads numbers", Text("5"), Text("3"), ValueSubtract, varDouble, "2" },
        { "Str*Str", Text("2"), Text("3"), ValueMultiply, varDouble, "6" },
        { "Str/Str", Text("7"), Text("2"), ValueDivide, varDouble, "3.5" },
        { "Str DIV Str is integer", Text("7"), Text("2"), ValueIntDivide, varInteger, "3" },
        { "Str AND Str is integer", Text("12"), Text("10"), ValueAnd, varInteger, "8" },
        { "Str+Cur is Cur", Text("0.1"), Cur(2000), ValueAdd, varCurrency, "0.3" },
        { "Str+I64 is Flt", Text("1.5"), Int64(1), ValueAdd, varDouble, "2.5" },
        { "Str AND Bool is logical", Text("TRUE"), True, ValueAnd, varBoolean, "True" },
        { "Str+Date reads a date", Text("2014/07/30"), Value::FromDate(1), ValueAdd, varDate, "2014/07/31" },
        { "Date-Str is days", date, Text("2014/07/01"), ValueSubtract, varDouble, "29" },
        { "Empty+Empty", Value(), Value(), ValueAdd, varEmpty, "" },
        { "Empty+Int", Value(), Value(5), ValueAdd, varInteger, "5" },
        { "Empty+Str", Value(), Text("a"), ValueAdd, varUString, "a" },
        { "Empty AND Bool", Value(), True, ValueAnd, varBoolean, "False" },
        { "Null+Int", Value::Null(), Value(1), ValueAdd, varNull, nullptr },
        { "Int+Null", Value(1), Value::Null(), ValueAdd, varNull, nullptr },
        { "Str+Null", Text("a"), Value::Null(), ValueAdd, varNull, nullptr },
        { "Null AND Bool", Value::Null(), False, ValueAnd, varNull, nullptr },
        { "Bool AND Bool", True, False, ValueAnd, varBoolean, "False" },
        { "Bool OR Bool", True, False, ValueOr, varBoolean, "True" },
        { "Bool+Bool computes -1", True, True, ValueAdd, varInteger, "-2" },
        { "Bool+I64", True, Int64(5), ValueAdd, varInt64, "4" },
        { "Int AND Int is bitwise", Value(12), Value(10), ValueAnd, varInteger, "8" },
        { "Int OR Int is bitwise", Value(12), Value(3), ValueOr, varInteger, "15" },
        { "I64 AND I64", Int64(INT64_C(0x100000000F)), Int64(3), ValueAnd, varInt64, "3" },
        { "Int/Int gives a double", Value(7), Value(2), ValueDivide, varDouble, "3.5" },
        { "DIV", Value(7), Value(2), ValueIntDivide, varInteger, "3" },
        { "DIV truncates", Value(-7), Value(2), ValueIntDivide, varInteger, "-3" },
        { "MOD", Value(7), Value(2), ValueModulus, varInteger, "1" },
        { "MOD keeps the dividend's sign", Value(-7), Value(2), ValueModulus, varInteger, "-1" },
        { "Flt DIV rounds to integers", Value(7.5), Value(2.0), ValueIntDivide, varInteger, "4" },
        { "Cur/Cur in currency", Cur(10000), Cur(30000), ValueDivide, varCurrency, "0.3333" },
        { "Cur*Cur rounds half to even", Cur(3), Cur(5000), ValueMultiply, varCurrency, "0.0002" },
        { "Cur MOD", Cur(75000), Value(2), ValueModulus, varInteger, "0" },
        { "Date-Date is days", date, Value::FromDate(41849.5), ValueSubtract, varDouble, "0.5" },
        { "Date-Int is a date", date, Value(30), ValueSubtract, varDate, "2014/06/30" },
        { "Date+Cur", date, Cur(10000), ValueAdd, varDate, "2014/07/31" },
        { "I64+Str is Flt", Int64(1), Text("2"), ValueAdd, varDouble, "3" },
        { "BCD is a number", Value::FromFloat(1.25, varFMTBcd), Value(1), ValueAdd, varDouble, "2.25" },
    };
    for (const OpRow& row : rows) {
        Value result = row.Op(row.Left, row.Right);
        EXPECT_EQ(result.Kind(), row.Kind) << row.Name;
        if (row.Text) {
            EXPECT_EQ(result.AsString(), QString::fromUtf8(row.Text)) << row.Name;
        }
    }
}

TEST_F(ValueTest, CurrencyOneMakesDecimalSumsExact)
{
    // The evaluator multiplies double operands of + and - by currency 1.
    const Value one = Cur(10000);
    // Each product is currency, with raw values 1000 and 2000, so the sum is exactly 3000; the
    // double 0.3 is then compared in currency, as 3000 too.
    Value sum = ValueAdd(ValueMultiply(Value(0.1), one), ValueMultiply(Value(0.2), one));
    EXPECT_EQ(sum.Kind(), varCurrency);
    EXPECT_EQ(ValueCompare(sum, Value(0.3)), 0);
    // In doubles 0.1 + 0.2 is 0.30000000000000004, which differs from 0.3.
    EXPECT_NE(ValueCompare(ValueAdd(Value(0.1), Value(0.2)), Value(0.3)), 0);
}

TEST_F(ValueTest, OperatorErrors)
{
    // Check is stored as a function because EXPECT_THROW needs its exception type at compile time,
    // so a row can't carry the type as data.
    struct Row {
        const char* Name;
        Value Left, Right;
        BinaryOp Op;
        std::function<void(const Value&, const Value&, const BinaryOp&)> Check;
    };
    auto convert
        = [](const Value& l, const Value& r, const BinaryOp& op) { EXPECT_THROW(op(l, r), EConvertError); };
    auto overflow
        = [](const Value& l, const Value& r, const BinaryOp& op) { EXPECT_THROW(op(l, r), EOverflow); };
    auto zero
        = [](const Value& l, const Value& r, const BinaryOp& op) { EXPECT_THROW(op(l, r), EZeroDivide); };
    auto invalid = [](const Value& l, const Value& r, const BinaryOp& op) {
        EXPECT_THROW(op(l, r), EInvalidOperation);
    };
    // An Int overflow moves up to I64, but I64, Flt and Cur have nothing wider to move to and
    // throw. A text beside a number is read as a number even under +, so "Total " + 5 is a
    // conversion error, not "Total 5". The comparison row wraps ValueCompare to fit BinaryOp.
    Row rows[] = {
        { "text plus number adds numbers", Text("Total "), Value(5), ValueAdd, convert },
        { "Str-Str", Text("abc"), Text("x"), ValueSubtract, convert },
        { "Str+Cur", Text("1,5"), Cur(1), ValueAdd, convert },
        { "Str AND Bool", Text("yes"), True, ValueAnd, convert },
        { "Str+Date", Text("tomorrow"), Value::FromDate(1), ValueAdd, convert },
        { "I64 overflow", Int64(INT64_MAX), Int64(1), ValueAdd, overflow },
        { "Flt overflow", Value(1e308), Value(10.0), ValueMultiply, overflow },
        { "Cur overflow", Cur(INT64_MAX), Cur(1), ValueAdd, overflow },
        { "DIV 0", Value(7), Value(0), ValueIntDivide, zero },
        { "MOD 0", Value(7), Value(0), ValueModulus, zero },
        { "/ 0", Value(7), Value(0), ValueDivide, zero },
        { "Flt / 0", Value(7.0), Value(0.0), ValueDivide, zero },
        { "Cur / 0", Cur(7), Cur(0), ValueDivide, zero },
        { "array operand", Value::Array(0, 1), Value(1), ValueAdd, invalid },
        { "array compared", Value(1), Value::Array(0, 1),
            [](const Value& l, const Value& r) { return Value(ValueCompare(l, r)); }, invalid },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        row.Check(row.Left, row.Right, row.Op);
    }
}

TEST_F(ValueTest, UnaryOperators)
{
    // On integers NOT flips every bit: 0 becomes -1 and 5 becomes -6.
    EXPECT_EQ(ValueNot(Value(0)).AsString(), QStringLiteral("-1"));
    EXPECT_EQ(ValueNot(Value(5)).AsString(), QStringLiteral("-6"));
    EXPECT_TRUE(ValueNot(True).Identical(False));
    // A text is taken as a Boolean if it reads as one and otherwise as an integer, so "false"
    // gives True but "5" gives -6.
    EXPECT_TRUE(ValueNot(Text("false")).Identical(True));
    EXPECT_EQ(ValueNot(Text("5")).AsString(), QStringLiteral("-6"));
    EXPECT_TRUE(ValueNot(Value::Null()).IsNull());
    // 2147483648 is one more than an Int can hold, so the result moves up to I64; the smallest I64
    // has no such way out and throws.
    EXPECT_EQ(ValueNegate(Value(INT32_MIN)).Kind(), varInt64);
    EXPECT_EQ(ValueNegate(Value(INT32_MIN)).AsString(), QStringLiteral("2147483648"));
    EXPECT_THROW(ValueNegate(Int64(INT64_MIN)), EOverflow);
    EXPECT_EQ(ValueNegate(Cur(5)).AsString(), QStringLiteral("-0.0005"));
    EXPECT_EQ(ValueNegate(Text("2.5")).AsString(), QStringLiteral("-2.5"));
    EXPECT_EQ(ValueNegate(True).AsString(), QStringLiteral("1"));
    EXPECT_TRUE(ValueNegate(Value()).IsEmpty());
    EXPECT_THROW(ValueNot(Text("abc")), EConvertError);
}

TEST_F(ValueTest, Comparisons)
{
    // Null has a place in the order, below numbers, texts and Empty, instead of making the result
    // Null as the operators do. Currency against a double is settled in currency, so
    // 0.30000000000000004 rounds to raw 3000 and equals Cur(3000). "10" beside 9 is a number, but
    // "abc" beside "abd" is compared as text.
    struct Row {
        const char* Name;
        Value Left, Right;
        int Sign;
    } rows[] = {
        { "Null = Null", Value::Null(), Value::Null(), 0 },
        { "Null below a number", Value::Null(), Value(-100), -1 },
        { "number above Null", Value(-100), Value::Null(), 1 },
        { "Null below empty", Value::Null(), Value(), -1 },
        { "Null below a text", Value::Null(), Text(""), -1 },
        { "text 10 read as a number", Text("10"), Value(9), 1 },
        { "number and text", Value(9), Text("10"), -1 },
        { "texts", Text("abc"), Text("abd"), -1 },
        { "letter case counts", Text("A"), Text("a"), -1 },
        { "equal texts", Text("x"), Text("x"), 0 },
        { "Int and Flt", Value(1), Value(1.0), 0 },
        { "Int and I64", Value(1), Int64(2), -1 },
        { "Cur and Flt in currency", Cur(3000), Value(0.30000000000000004), 0 },
        { "dates", Value::FromDate(2), Value::FromDate(1), 1 },
        { "date and text", Value::FromDate(41850), Text("2014/07/30"), 0 },
        { "text and a time compare as texts", Text("12:00:00"), Value::FromDate(0.5), 0 },
        { "empty equals 0", Value(), Value(0), 0 },
        { "empty equals the empty text", Value(), Text(""), 0 },
        { "Booleans", True, True, 0 },
        { "Bool and text", True, Text("true"), 0 },
        { "big I64", Int64(INT64_MAX), Int64(INT64_MAX - 1), 1 },
    };
    for (const Row& row : rows) {
        int order = ValueCompare(row.Left, row.Right);
        EXPECT_EQ((order > 0) - (order < 0), row.Sign) << row.Name;
    }
    EXPECT_THROW(ValueCompare(Text("x"), Value(1)), EConvertError);
}

TEST_F(ValueTest, ConversionsToText)
{
    // The kind decides what is left out: 0.5 as varDate prints only its time, while as
    // varSQLTimeStamp it prints day 0, 1899/12/30, as well. Below zero the fraction still counts
    // forward from midnight, so -0.25 is 06:00:00 and not 18:00:00.
    struct Row {
        Value V;
        const char* Text;
    } rows[] = {
        { Value(), "" },
        { Value(-42), "-42" },
        { Int64(INT64_MIN), "-9223372036854775808" },
        { Value(1.5), "1.5" },
        { Value(1e20), "1E20" },
        { Cur(15000), "1.5" },
        { True, "True" },
        { False, "False" },
        { Value::FromDate(41850), "2014/07/30" },
        { Value::FromDate(41850.5), "2014/07/30 12:00:00" },
        // A time alone leaves out day 0 as a date alone leaves out midnight; 0 is a time.
        { Value::FromDate((13 * 3600 + 45 * 60 + 10) / 86400.0), "13:45:10" },
        { Value::FromDate(-0.25), "06:00:00" },
        { Value::FromDate(0), "00:00:00" },
        { Value::FromDate(1.5), "1899/12/31 12:00:00" },
        { Value::FromFloat(41850, varSQLTimeStamp), "2014/07/30" },
        { Value::FromFloat(0.5, varSQLTimeStamp), "1899/12/30 12:00:00" },
        { Value::FromFloat(1.25, varFMTBcd), "1.25" },
        { Text("it's"), "it's" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.V.AsString(), QString::fromUtf8(row.Text)) << row.Text;
    // The separator works both ways: 1.5 is written with the comma and "2,5" is read with it.
    // TearDown puts the point back.
    FormatSettings().DecimalSeparator = u',';
    EXPECT_EQ(Value(1.5).AsString(), QStringLiteral("1,5"));
    EXPECT_EQ(Text("2,5").AsDouble(), 2.5);
}

TEST_F(ValueTest, ConversionsToNumbers)
{
    // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4; currency does the same,
    // with raw -35000, or -3.5, giving -4.
    EXPECT_EQ(Value(2.5).AsInteger(), 2);
    EXPECT_EQ(Value(3.5).AsInteger(), 4);
    EXPECT_EQ(Value(-2.5).AsInteger(), -2);
    EXPECT_EQ(Cur(25000).AsInteger(), 2);
    EXPECT_EQ(Cur(-35000).AsInteger(), -4);
    EXPECT_EQ(Text(" 12 ").AsInteger(), 12);
    EXPECT_EQ(Text("$FF").AsInteger(), 255);
    EXPECT_EQ(Text("1.5").AsInteger(), 2);
    EXPECT_EQ(True.AsInteger(), -1);
    EXPECT_EQ(Value().AsInteger(), 0);
    // Leaving the range throws instead of wrapping: 3e9 is above 2147483647 but fits an I64, and
    // 1e19 is above 9223372036854775807.
    EXPECT_THROW(Value(3e9).AsInteger(), EOverflow);
    EXPECT_EQ(Value(3e9).AsInt64(), 3000000000LL);
    EXPECT_THROW(Value(1e19).AsInt64(), EOverflow);
    EXPECT_THROW(Int64(INT64_C(1) << 40).AsInteger(), EOverflow);

    EXPECT_EQ(Text(" 1e3 ").AsDouble(), 1000);
    EXPECT_EQ(True.AsDouble(), -1);
    EXPECT_EQ(Cur(12345).AsDouble(), 1.2345);
    EXPECT_EQ(Value(0.1).AsCurrency().Raw, 1000);
    EXPECT_EQ(Text("0.00015").AsCurrency().Raw, 2);
    EXPECT_EQ(True.AsCurrency().Raw, -10000);
    EXPECT_THROW(Int64(INT64_MAX).AsCurrency(), EOverflow);
    EXPECT_EQ(Text("2014/07/30").AsDate(), 41850);
    EXPECT_EQ(Value(7).AsDate(), 7);
}

TEST_F(ValueTest, ConversionErrorsCarryThePlatformWording)
{
    struct Row {
        std::function<void()> Convert;
        const char* Message;
    } rows[] = {
        { [] { Value::Null().AsString(); },
            "Could not convert variant of type (Null) into type (UnicodeString)" },
        { [] { Value::Null().AsDouble(); }, "Could not convert variant of type (Null) into type (Double)" },
        { [] { Value::Null().AsInteger(); }, "Could not convert variant of type (Null) into type (Integer)" },
        { [] { Value::Null().AsBoolean(); }, "Could not convert variant of type (Null) into type (Boolean)" },
        { [] { Value::Null().AsDate(); }, "Could not convert variant of type (Null) into type (Date)" },
        { [] { Value::Array(0, 0).AsString(); },
            "Could not convert variant of type (Array Variant) into type (UnicodeString)" },
        { [] { Text("abc").AsDouble(); }, "'abc' is not a valid floating point value" },
        { [] { Text("1,000").AsDouble(); }, "'1,000' is not a valid floating point value" },
        { [] { Text("x").AsInteger(); }, "'x' is not a valid integer value" },
        { [] { Text("yes").AsBoolean(); }, "'yes' is not a valid boolean value" },
    };
    for (const Row& row : rows) {
        // EXPECT_THROW would check only the type, and the message is needed here. ADD_FAILURE,
        // unlike FAIL, lets the remaining rows run.
        try {
            row.Convert();
            ADD_FAILURE() << row.Message;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(row.Message));
        }
    }
    EXPECT_THROW(Text("someday").AsDate(), EConvertError);
}

TEST_F(ValueTest, ConversionsToBoolean)
{
    // A text is matched against true and false, without regard to case or outer blanks, or else
    // read as a number, where anything but zero is true. Cur(1) is 0.0001 and must count as true,
    // so the conversion can't go through AsInteger, which would round it to 0.
    struct Row {
        Value V;
        bool Result;
    } rows[] = {
        { Text("TRUE"), true },
        { Text("False"), false },
        { Text(" true "), true },
        { Text("0"), false },
        { Text("2.5"), true },
        { Text("-1"), true },
        { Value(), false },
        { Value(0.0), false },
        { Value(3), true },
        { Cur(1), true },
        { Value::FromDate(0), false },
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.V.AsBoolean(), row.Result) << row.V.AsString().toStdString();
    for (const char* text : { "", "yes", "t", "truth" })
        EXPECT_THROW(Text(text).AsBoolean(), EConvertError) << text;
}

TEST_F(ValueTest, ToClassConvertsAsOperatorsDo)
{
    EXPECT_TRUE(Text("5").ToClass(ValueClass::Flt).Identical(Value(5.0)));
    EXPECT_TRUE(Value(5).ToClass(ValueClass::Str).Identical(Text("5")));
    EXPECT_TRUE(Value(0.1).ToClass(ValueClass::Cur).Identical(Cur(1000)));
    // Null passes through unchanged, although AsInteger on Null throws.
    EXPECT_TRUE(Value::Null().ToClass(ValueClass::Int).IsNull());
    EXPECT_TRUE(Value().ToClass(ValueClass::Int).Identical(Value(0)));
}

TEST_F(ValueTest, ArraysHaveAnyBoundsAndCopyOnWrite)
{
    // Both bounds are included, so this has the five elements 1 to 5, each Empty until set.
    Value a = Value::Array(1, 5);
    EXPECT_EQ(a.ArrayLow(), 1);
    EXPECT_EQ(a.ArrayHigh(), 5);
    EXPECT_TRUE(a.Element(3).IsEmpty());
    a.Element(3) = Text("x");
    Value b = a;
    // The copy may share storage with a until this write, which must split them first or a would
    // change as well.
    b.Element(3) = Value(7);
    EXPECT_EQ(a.Element(3).AsString(), QStringLiteral("x"));
    EXPECT_EQ(b.Element(3).AsInteger(), 7);
    EXPECT_FALSE(a.Identical(b));
    // Identical goes by the contents, so giving b the text "x" again makes the two match although
    // they no longer share storage.
    b.Element(3) = Text("x");
    EXPECT_TRUE(a.Identical(b));

    Value nested = Value::Array(0, 0);
    nested.Element(0) = a;
    EXPECT_EQ(nested.Element(0).Element(3).AsString(), QStringLiteral("x"));

    // A high bound one below the low one is the legal empty array; a wider gap, as in 5 to 3
    // below, is refused.
    EXPECT_EQ(Value::Array(-2, -3).ArrayHigh(), -3); // no elements
    try {
        a.Element(6);
        FAIL();
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Variant or safe array index out of bounds"));
    }
    EXPECT_THROW(std::as_const(a).Element(0), ERangeError);
    EXPECT_THROW(Value::Array(5, 3), ERangeError);
    EXPECT_THROW(Value::Array(1, 2000000000), ERangeError);
    // These bounds span 2^32 elements, more than a 32-bit count can hold, so the size has to be
    // worked out in a wider type before it is checked.
    EXPECT_THROW(Value::Array(INT32_MIN, INT32_MAX), ERangeError);
    EXPECT_THROW(Value(1).Element(0), EInvalidOperation);
}

TEST_F(ValueTest, TextsAreSharedSafely)
{
    Value a = Text("shared");
    Value b = a;
    Value c;
    c = b;
    // c is assigned to itself through a reference; the text must not be released before it is
    // taken again.
    Value& self = c;
    c = self;
    Value d = std::move(b);
    EXPECT_TRUE(b.IsEmpty());
    a = Value(1);
    EXPECT_EQ(c.AsString(), QStringLiteral("shared"));
    EXPECT_EQ(d.RawText(), QStringLiteral("shared"));
    // d lets go of its old text here while taking c's, and both are the same shared one.
    d = std::move(c);
    EXPECT_EQ(d.AsString(), QStringLiteral("shared"));
    EXPECT_TRUE(Value(5).RawText().isEmpty());
}

// Text records are reused once released: a reused one carries only its new text, on any thread,
// whether the text was moved in or copied, and however many values are released at once.
TEST_F(ValueTest, ReleasedTextsLeaveNothingBehind)
{
    // Even indexes move their text in as varString and odd ones copy it as varUString, so a reused
    // record has to be right in kind as well as in text.
    auto fill = [](int count, const QString& prefix) {
        std::vector<Value> values;
        for (int i = 0; i < count; ++i) {
            QString text = prefix + QString::number(i);
            values.push_back(i % 2 ? Value(text) : Value::FromText(std::move(text), varString));
        }
        return values;
    };
    auto check = [](const std::vector<Value>& values, const QString& prefix) {
        for (size_t i = 0; i < values.size(); ++i) {
            ASSERT_EQ(values[i].RawText(), prefix + QString::number(i)) << i;
            ASSERT_EQ(values[i].Kind(), i % 2 ? varUString : varString) << i;
        }
    };
    std::vector<Value> kept = fill(3000, QStringLiteral("old "));
    // Releases 3000 texts at once, so the next fill can draw on their records.
    kept.clear();
    std::vector<Value> fresh = fill(3000, QStringLiteral("new "));
    check(fresh, QStringLiteral("new "));
    // A worker releases what the main thread made, makes its own and ends with records kept.
    std::vector<Value> made;
    // The worker uses made and fresh by reference, so both must outlive it, and the main thread
    // must not touch them until join returns.
    std::thread worker([&] {
        fresh.clear();
        made = fill(100, QStringLiteral("worker "));
        // The returned vector is dropped at once, so its 500 texts are released on the worker
        // itself just before it ends.
        fill(500, QStringLiteral("dropped "));
    });
    worker.join();
    check(made, QStringLiteral("worker "));
    made.clear();
    check(fill(10, QStringLiteral("after ")), QStringLiteral("after "));
    QString moved = QStringLiteral("moved");
    EXPECT_EQ(Value(std::move(moved)).AsString(), QStringLiteral("moved"));
}

} // namespace
