/*
 * Checks the conversion between zero-based row and column indexes and spreadsheet addresses in
 * both directions: names and ranges are built from numbers, and ParseRange turns text back into
 * numbers or throws ESheetError. The tests are tables of cases and share no state.
 */
#include "platform/sheet/cellrange.h"
#include "platform/sheet/spreadsheet.h"

#include <gtest/gtest.h>

using namespace Tarquil;

namespace {

TEST(CellRange, ColumnNamesGoPastZ)
{
    // Column letters have no zero digit: after Z (25) comes AA (26), and 26 + 26 * 26 = 702 is the
    // first three-letter name.
    const struct {
        int Col;
        const char* Name;
    } cases[] = { { 0, "A" }, { 25, "Z" }, { 26, "AA" }, { 27, "AB" }, { 51, "AZ" }, { 52, "BA" },
        { 701, "ZZ" }, { 702, "AAA" }, { 16383, "XFD" } };
    for (const auto& c : cases) {
        EXPECT_EQ(ColumnName(c.Col), QString::fromLatin1(c.Name)) << c.Col;
        EXPECT_EQ(ParseRange(ColumnName(c.Col) + "1").Left, c.Col) << c.Name;
    }
    EXPECT_EQ(CellName(9, 27), "AB10");
    EXPECT_EQ(RangeText(0, 2, 3, 26), "C1..AA4");
}

TEST(CellRange, ReadsBothSeparatorsAnySortOfCorners)
{
    const struct {
        const char* Text;
        TCellRange Range;
    } cases[] = {
        { "A1..B2", { 0, 0, 1, 1 } },
        { "A1:B2", { 0, 0, 1, 1 } },
        { "C3", { 2, 2, 2, 2 } },
        { " b2..a1 ", { 0, 0, 1, 1 } },
        { "A2:B1", { 0, 0, 1, 1 } },
        { "Z1..AB3", { 0, 25, 2, 27 } },
        { "A1..XFD1048576", { 0, 0, 1048575, 16383 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseRange(QString::fromLatin1(c.Text)), c.Range) << c.Text;
}

TEST(CellRange, RejectsWhatIsNoRange)
{
    // XFE1 and A1048577 lie one step past the last column and the last row.
    for (const char* text : { "", "..", "A", "1", "A0", "A01", "1A", "A1..", "A1...B2", "A1-B2", "A1..B2x",
             "A1 ..B2", "XFE1", "A1048577", "AAAAA1", "A99999999999", "A1:B2:C3", "=A1" })
        EXPECT_THROW(ParseRange(QString::fromLatin1(text)), ESheetError) << text;
}

} // namespace
