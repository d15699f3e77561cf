/*
 * Checks the constants, the tests for null and assigned values, the kind names, list counting and
 * the order in which the built-ins are registered. The first three tests run tables of expressions
 * and outcomes. The last one parses a written list of names and argument counts and compares it,
 * slot by slot, with the evaluator's table of names, so inserting, moving or reshaping a built-in
 * fails there.
 */
#include "builtins_fixture.h"

namespace Tarquil::Test {
namespace {

using TBuiltinsValuesTest = TBuiltinsTest;

// The row with 1/0 does not prove that IF leaves the other branch unevaluated, since 1/0 is itself
// a double here, as the VARTYPE row of KindNames shows. Assigned and DEFINE ask whether a value is
// present, not whether it is nonzero: 0 and '' count as present.
TEST_F(TBuiltinsValuesTest, ConstantsAndTests)
{
    // This value is neither NULL nor assigned, so VarIsNull(e) and Assigned(e) are both False.
    P.SetVar(QStringLiteral("e"), Value());
    RunTable({
        { "TRUE", "11:True" },
        { "FALSE", "11:False" },
        { "NULL", "<null>" },
        { "NBSP", "258:&#160;" },
        { "DBX", "11:False" },
        { "loCaseInsensitive", "17:0" },
        { "loPartialKey", "17:1" },
        { "IF(1 = 1, 'y', 1/0)", "258:y" },
        { "IF(0, 'y', 'n')", "258:n" },
        { "IF(2, 'y', 'n')", "258:y" },
        { "IF('false', 'y', 'n')", "258:n" },
        { "IF(NULL, 'y', 'n')", "error:Numeric error" },
        { "ISNULL(NULL)", "11:True" },
        { "VarIsNull(e)", "11:False" },
        { "DEFINE(NULL)", "11:False" },
        { "DEFINE(0)", "11:True" },
        { "Assigned(e)", "11:False" },
        { "Assigned(NULL)", "11:False" },
        { "Assigned('')", "11:True" },
    });
}

// Integer kinds of different widths share the name varInteger: Ord('a') and VAL('') hold other
// kinds than the literal 1. Booleans, dates, NULL and arrays have no name and give an empty value,
// not an empty string.
TEST_F(TBuiltinsValuesTest, KindNames)
{
    RunTable({
        { "TYPE(1)", "258:varInteger" },
        { "TYPE(TRUNC(1))", "258:varInteger" },
        { "TYPE(DAY(NOW))", "258:varInteger" },
        { "TYPE(Ord('a'))", "258:varInteger" },
        { "TYPE(VAL(''))", "258:varInteger" },
        { "TYPE(ASC('a'))", "258:varInteger" },
        { "TYPE(1.5)", "258:varDouble" },
        { "VARTYPE(1/0)", "258:varDouble" },
        { "TYPE('a')", "258:varUString" },
        { "TYPE(ANSI('a'))", "258:varString" },
        { "TYPE(TRUE)", "<empty>" },
        { "TYPE(NULL)", "<empty>" },
        { "TYPE(NOW)", "<empty>" },
        { "TYPE([1])", "<empty>" },
    });
}

// COUNT gives the highest index, not the number of elements: [7, 8, 9] has the indexes 0 to 2 and
// counts 2, and [7] counts 0. VarArrayOf wraps a single value in an array 0..0, so its count is 0
// too.
TEST_F(TBuiltinsValuesTest, ListsAndStubs)
{
    RunTable({
        { "COUNT([7, 8, 9])", "3:2" },
        { "COUNT([7])", "3:0" },
        { "COUNT(5)", "error:Numeric error" },
        { "COUNT(VarArrayOf(5))", "3:0" },
        { "VarArrayOf('a')", "array[0..0] 258:a" },
        { "CODE('x')", "<empty>" },
        { "ISTEXT('x')", "<empty>" },
        { "LOG(10)", "<empty>" },
        { "FIX(1.5)", "<empty>" },
        { "REPT('a', 3)", "<empty>" },
        // Arguments of the stubs are still evaluated.
        { "CODE(STRTOINT('x'))", "error:Numeric error" },
    });
}

// The registrations of the library in their order, as the reference lists them: a name with its
// argument count, "A" for the open list. The second SQRT is refused as a duplicate.
const char* const Registrations
    = "ENCRYPT 2, DECRYPT 2, DATE 0, DAY 1, DAYOFMONTH 1, DAYOFWEEK 1, DAYOFYEAR 1, DaysInAMonth 2, "
      "HOUR 1, MINUTE 1, MONTH 1, NOW 0, SECOND 1, TIME 0, TODAY 0, WEEK 1, YEAR 1, ASC 1, ANSI 1, "
      "AnsiDelete 3, AnsiInsert 3, AnsiLength 1, AnsiMid 3, AnsiPos 2, CHR 1, CHAR 1, CODE 1, "
      "DELETE 3, DEL 3, DELB 3, FIND 2, FINDB 2, FORMAT 2, FormatDateTime 2, FormatFloat 2, HEX 2, "
      "INSERT 3, INS 3, INSB 3, LEN 1, LENB 1, LENGTH 1, LOWER 1, LTRIM 1, MID 3, MIDB 3, POS 2, "
      "REPLACE 3, REPLACEB 3, REPT 2, RTRIM 1, TEXT 2, TRIM 1, UPPER 1, VALUE 1, ABS 1, ACOS 1, "
      "ASIN 1, ATAN 1, CEIL 1, COS 1, EXP 1, FIX 1, FLOOR 1, INT 1, LN 1, LOG 1, MAX 2, MIN 2, PI 0, "
      "POWER 2, RAND 1, ROUND 2, SIN 1, SQRT 1, TAN 1, TRUNC 1, DateTimeToStr 1, DATE2STR 1, "
      "DateToStr 1, DEC2HEX 2, FloatToStr 1, HEX2DEC 1, HextToInt 1, IntToHex 2, IntToStr 1, "
      "STR2DATE 1, StrToDate 1, STR2DATETIME 1, StrToDateTime 1, StrToFloat 1, StrToInt 1, "
      "STR2TIME 1, StrToTime 1, TIME2STR 1, TimeToStr 1, STR 1, VAL 1, IsLeapYear 1, LEADBYTE 2, "
      "ISEVEN 1, ISNULL 1, ISNUMBER 1, ISODD 1, ISTEXT 1, TYPE 1, FALSE 0, IF 3, TRUE 0, Beep 0, "
      "ExtractFileDir 1, ExtractFileDrive 1, ExtractFileExt 1, ExtractFileName 1, ExtractFilePath 1, "
      "IMG 2, loCaseInsensitive 0, loPartialKey 0, MD5 1, VARTYPE 1, AnsiCompareStr 2, "
      "AnsiCompareText 2, AnsiLowerCase 1, AnsiUpperCase 1, Assigned 1, CompareStr 2, CompareText 2, "
      "COUNT A, DBX 0, DEFINE 1, FRAC 1, INSTR 2, LIKE 2, NBSP 0, NULL 0, Odd 1, Ord 1, SQR 1, "
      "SQRT 1, TDATE 0, VarIsNull 1, VarArrayOf 1, VarToStr 1, HTML 1, MyDate 1, MyDateTime 1, "
      "GetFreeRes 0, GetUrlContent 1, GetMacPhysicalAddress 0, GetPhysMem 0";

TEST_F(TBuiltinsValuesTest, RegistrationOrder)
{
    QStringList names;
    QList<int> counts;
    for (const QString& entry : QString::fromLatin1(Registrations).split(QStringLiteral(", "))) {
        // Upper case, because the evaluator's table holds its names that way: "DaysInAMonth 2"
        // must be found as DAYSINAMONTH. It also makes the duplicate check below ignore case.
        const QString name = entry.section(u' ', 0, 0).toUpper();
        if (names.contains(name))
            continue; // refused: the first registration stays
        names.append(name);
        const QString count = entry.section(u' ', 1, 1);
        // "MAX 2" appends 2; "COUNT A" appends -1, which later selects the open-list handler.
        counts.append(count == u"A" ? -1 : count.toInt());
    }
    // A guard on the written list itself. It must stop the test, because the loop below indexes
    // both lists up to 148.
    ASSERT_EQ(names.size(), 149);
    // The table may hold further names after the built-ins, so this is a lower bound; those slots
    // are checked after the loop.
    ASSERT_GE(P.IdentCount(), 149);
    EXPECT_TRUE(P.Error().isEmpty()) << P.Error().toStdString();
    for (int i = 0; i < 149; ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const TStIdentRec& ident = P.Ident(i);
        EXPECT_EQ(ident.Name, names[i]) << i;
        EXPECT_EQ(ident.Kind, ikFunction);
        // The handler of the registered shape, and no other.
        const bool handlers[] = { bool(ident.Func0Addr), bool(ident.Func1Addr), bool(ident.Func2Addr),
            bool(ident.Func3Addr), bool(ident.Func4Addr), bool(ident.FuncAAddr) };
        // The index into the array above: 0 to 4 stand for the handler with that many arguments, 5
        // for the open list. For "MID 3" the entry 3 must be set and the other five unset.
        const int shape = counts[i] < 0 ? 5 : counts[i];
        for (int h = 0; h < 6; ++h)
            EXPECT_EQ(handlers[h], h == shape) << "handler " << h;
        // An open list has no fixed count to compare.
        if (counts[i] >= 0) {
            EXPECT_EQ(ident.PCount, counts[i]);
        }
    }
    // A function registered after the last listed one lands here and fails, so a new built-in
    // needs its entry in the list above.
    for (int i = 149; i < P.IdentCount(); ++i)
        EXPECT_NE(P.Ident(i).Kind, ikFunction) << P.Ident(i).Name.toStdString();
    // Positions count from 0, and the mixed-case spelling finds the upper-case name.
    EXPECT_EQ(P.FindIdent(QStringLiteral("HextToInt")), 83);
    // A built-in's name is no variable.
    P.SetVar(QStringLiteral("len"), Value(5));
    // The assignment above must leave the function in place: with "len" turned into a number this
    // call could not give 2.
    EXPECT_EQ(Run("LEN('ab')"), "3:2");
}

} // namespace
} // namespace Tarquil::Test
