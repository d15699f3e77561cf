#pragma once

#include "coveredcells.h"

#include <QString>

#include <memory>

namespace Tarquil {

class TSheetOutput;

// The spreadsheet cell of the running td and the texts written into it so far.
struct TSheetCell {
    bool Open = false;
    int Row = 0, Col = 0;
    QString Text;
};

// Spreadsheet output of the runtime: the workbook of the last spreadsheet card (kept after its
// run until the next one starts), the cells the current table's spans cover, the running cell.
struct TSheetState {
    std::unique_ptr<TSheetOutput> Excelid;
    TCoveredCells XY;
    TSheetCell Cell;

    TSheetState();
    ~TSheetState();
    TSheetState(const TSheetState&) = delete;
    TSheetState& operator=(const TSheetState&) = delete;

    // A new worksheet starts empty: no spans of the last one reach into it, no cell is open.
    void NewSheet()
    {
        XY.Clear();
        Cell = {};
    }
};

} // namespace Tarquil
