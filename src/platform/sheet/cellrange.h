#pragma once

#include <QString>

namespace Tarquil {

// Limits of a worksheet.
constexpr int SheetMaxRows = 1048576;
constexpr int SheetMaxColumns = 16384;

// A rectangle of cells, 0-based and inclusive.
struct TCellRange {
    int Top = 0;
    int Left = 0;
    int Bottom = 0;
    int Right = 0;

    int RowCount() const { return Bottom - Top + 1; }
    int ColumnCount() const { return Right - Left + 1; }
    qint64 CellCount() const { return qint64(RowCount()) * ColumnCount(); }
    bool Contains(int row, int col) const
    {
        return row >= Top && row <= Bottom && col >= Left && col <= Right;
    }
    bool Intersects(const TCellRange& other) const
    {
        return Top <= other.Bottom && other.Top <= Bottom && Left <= other.Right && other.Left <= Right;
    }
    bool operator==(const TCellRange&) const = default;
};

// "A" for 0, "Z" for 25, "AA" for 26 ...
QString ColumnName(int col);
// "B3" for row 2, column 1.
QString CellName(int row, int col);
// "A1..B2": two cell names joined by "..", the form the table elements build.
QString RangeText(int top, int left, int bottom, int right);

// Reads "A1..B2", "A1:B2" or a single cell "A1" (letters in either case, blanks around ignored);
// the corners may be given in any order. ESheetError for any other text or a cell past the limits.
TCellRange ParseRange(const QString& text);

} // namespace Tarquil
