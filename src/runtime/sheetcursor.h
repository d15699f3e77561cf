#pragma once

#include <QString>

namespace Tarquil {

// The card's table cursor: the 0-based row and column of the next cell (in spreadsheet output the
// worksheet's cell), and the cell range the table and picture handlers last spanned. The form
// layout keeps a cursor of its own.
struct TSheetCursor {
    int Row = 0, Col = 0;
    QString Range;

    // Back to the first cell (a new worksheet).
    void Home()
    {
        Row = 0;
        Col = 0;
    }
    // The first cell of the next row.
    void NextRow()
    {
        Row += 1;
        Col = 0;
    }
};

} // namespace Tarquil
