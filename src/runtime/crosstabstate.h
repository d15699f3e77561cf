#pragma once

#include "platform/rtl/stringlist.h"
#include "platform/rtl/value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

namespace Tarquil {

// The cells of a cross-tab, (column, row) from 0: titles as texts, sums as 64-bit integers or
// doubles, every other cell empty. Reading outside the grid gives the empty value.
class TCrossGrid {
public:
    int ColCount() const { return FCols; }
    int RowCount() const { return FRows; }
    // Every cell empty, at the new size.
    void SetSize(int cols, int rows);
    const Value& Cells(int col, int row) const;
    void SetCells(int col, int row, const Value& value);
    // The cell's value with `value` added by its kind (see TCrossTabState::AddToCrossCell).
    void Add(int col, int row, const Value& value);

private:
    int FCols = 0, FRows = 0;
    std::vector<Value> FCells;
};

// What one `cross` element gave on one record in the report's pass: the key of its column, the row
// keys it added a value to (one per row level, outermost first) and the value.
struct TCrossRecord {
    bool HasColumn = false; // without an `x` child the value goes to the first column
    QString Column;
    QStringList Rows;
    Value Amount;
};

// A card's cross-tab: what its `cross` elements collect while a report runs, the cell grid made from
// it after the report's footers, and the tables written from the grid.
//
// Keys: CX holds the column keys, CY the row keys; a row key is its levels joined by "#", each level
// its title parts joined by ";". Keys that differ only in letter case are one key (the first one
// added names it). Once Prepare has run, the last key of each list is "TOTAL" and Level is above 0.
// Grid layout: row 0 holds the column keys from column yTitle on; row xTitle + i holds the title parts
// of row key i in columns 0 to yTitle - 1 and its sums from column yTitle on.
struct TCrossTabState {
    static constexpr int MaxTitleParts = 100;
    // The most cells Prepare makes and the tables write.
    static constexpr qint64 MaxCells = qint64(1) << 22;

    TStringList CX, CY;
    TCrossGrid Grid;
    int Level = 0; // 0 while keys are collected
    int crRow = 0, crCol = 0; // rows and columns of one printed table, titles included
    int xTitle = 1, yTitle = 1;
    int xWidth = 0;
    std::array<int, MaxTitleParts> yWidth {};
    QString zFormat;
    // The records to replay into the cells, in the order of the report's pass.
    std::vector<TCrossRecord> Records;
    // The source line of the last `cross` element read.
    int Line = 0;

    // A report starts: no keys, no records, collecting; the title columns, their widths, the value
    // columns' width and the format as on creation.
    void Begin();
    // Adds a key unless a key equal but for letter case is there already.
    void AddColumnKey(const QString& key);
    // `levels` are the key's levels, outermost first (the key is them joined by "#"), `titles` the
    // title parts of its innermost level (that level is them joined by ";").
    void AddRowKey(const QString& key, const QStringList& levels, const QStringList& titles);

    // False when a table of crRow by crCol cells has no room for a value beside its titles.
    bool SizesFit() const { return crRow > xTitle && crCol > yTitle; }
    // True when the grid Prepare would make, or the tables written from it, hold more than MaxCells
    // cells. The sizes must fit.
    bool TooLarge() const;
    // Sorts the keys by the collation of the ANSI code page's locale, letter case ignored (row keys
    // level by level, so that a level's rows follow it directly), appends "TOTAL" to both, sizes the
    // grid, writes its titles and raises Level.
    void Prepare();
    // Adds each record's value into its cells: of its column and of its column "TOTAL" in each of its
    // rows, and, once per record, of its column and of the grand total in the row "TOTAL". A record
    // with a key that was not collected touches no cell; the key is handed to `missing`.
    void Replay(const std::function<void(const QString& key)>& missing);
    // AddToCrossCell: adds into cell (yTitle + col, xTitle + row). Integers of every width sum as
    // integers, floating values (single, double, currency, BCD) as doubles (an integer cell that takes
    // one becomes a double; so does one that would overflow); empty, null and texts leave the cell as
    // it is; dates, Booleans and the other kinds clear it.
    void AddToCrossCell(int col, int row, const Value& value);

    // The text of a sum: zFormat applied to it as a floating-point number, or without a format its
    // plain text; "" for an empty cell. EConvertError when zFormat does not take a number.
    QString CellText(const Value& cell) const;
    // The grid as tables of crRow rows and crCol columns, titles included, in row blocks and within
    // them column blocks, each line followed by CR LF, then one more "</table>" line. `newPage` runs
    // before each table but the first (it may append to `html`). The sizes must fit.
    void WriteTables(QString& html, const std::function<void()>& newPage) const;

private:
    // The index of each folded key; while collecting, the levels and titles of each row key.
    QHash<QString, int> FColumnIndex, FRowIndex;
    struct TRowParts {
        QStringList Levels, Titles;
    };
    QHash<QString, TRowParts> FRowParts;
    int ColumnIndex(const QString& key) const;
    int RowIndex(const QString& key) const;
};

} // namespace Tarquil
