/*
 * Checks constants, conditions, kind names, lists and the order in which the built-ins are
 * registered. Empty and null appear side by side because the functions treat them differently. The
 * last test reads the parser's identifier table by index, so a function put in the middle of the
 * registration shifts the later entries and fails it.
 */
#include "builtins_fixture.h"

namespace Tarquil::Test {
namespace {

using TBuiltinsValuesTest = TBuiltinsTest;

TEST_F(TBuiltinsValuesTest, ConstantsAndTests)
{
    P.SetVar(QStringLiteral("e"), Value());
    // The row with 1/0 doesn't prove that IF skips the unused branch, because 1/0 is no error by
    // itself: VARTYPE(1/0) gives varDouble. VarIsNull is false for the empty e, while Assigned is
    // false for both empty and null.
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

TEST_F(TBuiltinsValuesTest, KindNames)
{
    // Different integer kinds share one name: TRUNC returns kind 20 and Ord('a') kind 18, yet both
    // read varInteger. Booleans, dates, nulls and arrays have no name and give empty.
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

TEST_F(TBuiltinsValuesTest, ListsAndStubs)
{
    // COUNT returns the highest index, not the number of elements: [7, 8, 9] gives 2 and [7] gives
    // 0.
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

TEST_F(TBuiltinsValuesTest, RegistrationOrder)
{
    // A lower bound, so functions may be added after index 148.
    ASSERT_GE(P.IdentCount(), 149);
    EXPECT_TRUE(P.Error().isEmpty()) << P.Error().toStdString();
    // Samples along the table; an entry added or removed anywhere before a mark moves that mark.
    const struct {
        int Index;
        const char* Name;
        int PCount;
    } marks[] = {
        { 0, "ENCRYPT", 2 },
        { 2, "DATE", 0 },
        { 7, "DAYSINAMONTH", 2 },
        { 17, "ASC", 1 },
        { 19, "ANSIDELETE", 3 },
        { 55, "ABS", 1 },
        { 74, "SQRT", 1 },
        { 83, "HEXTTOINT", 1 },
        { 127, "COUNT", 1 },
        { 137, "SQR", 1 },
        { 138, "TDATE", 0 },
        { 148, "GETPHYSMEM", 0 },
    };
    for (const auto& m : marks) {
        EXPECT_EQ(P.Ident(m.Index).Name.toStdString(), m.Name) << m.Index;
        EXPECT_EQ(P.Ident(m.Index).Kind, ikFunction) << m.Name;
        EXPECT_EQ(P.Ident(m.Index).PCount, m.PCount) << m.Name;
    }
    EXPECT_TRUE(bool(P.Ident(127).FuncAAddr));
    // Guards against SQRT being registered twice.
    int sqrt = 0;
    for (int i = 0; i < 149; ++i)
        sqrt += P.Ident(i).Name == u"SQRT";
    EXPECT_EQ(sqrt, 1);
    // The lookup ignores letter case, although the table holds the name in capitals.
    EXPECT_EQ(P.FindIdent(QStringLiteral("HextToInt")), 83);
    // A built-in's name is no variable.
    P.SetVar(QStringLiteral("len"), Value(5));
    EXPECT_EQ(Run("LEN('ab')"), "3:2");
}

} // namespace
} // namespace Tarquil::Test
