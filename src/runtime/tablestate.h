#pragma once

#include <QString>

namespace Tarquil {

// The running table of HTML and spreadsheet output: its `align` letters, border and column count,
// the row colours, and the odd/even row counter that the colours alternate by.
struct THtmlTableState {
    // One letter per column: "C" centred, "R" right, anything else left.
    QString TableAlign;
    QString TableBorder;
    int TableColumns = 0;
    // The data cell of the row reached so far (the letter of TableAlign it takes).
    int TableCol = 0;
    // Spreadsheet output: the table's first row and the widest column it reached.
    int TableRow = 0, MaCol = 0;
    // The row's `bgcolor`, `oddcolor` and `evncolor`.
    QString trcolor, oddcolor, evncolor;
    // Rows with an odd or even colour so far; reset when a report starts.
    int oddevn = 0;

    // A table starts at the sheet row `row`: no alignment, border or columns, no column reached.
    void StartTable(int row);
    // The table's alignment and columns go with it.
    void EndTable();
    // A row starts with its colour attributes; one with an odd or even colour counts.
    void StartRow(const QString& bgcolor, const QString& odd, const QString& even);
    // A cell's colour: its own `bgcolor`, else the row's odd or even colour by the row count, else
    // the row's `bgcolor`.
    QString CellColor(const QString& bgcolor) const;
    // The `align` a data cell takes from TableAlign ("center", "right", or empty), moving on to the
    // next letter; header cells take none.
    QString CellAlign(bool header);
};

} // namespace Tarquil
