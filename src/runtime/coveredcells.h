#pragma once

#include "platform/sheet/cellrange.h"

#include <vector>

namespace Tarquil {

// The spreadsheet cells that the spans of the current table cover, kept as rectangles so that
// spans of any size within the sheet's limits cost one entry each.
class TCoveredCells {
public:
    void Clear() { FSpans.clear(); }
    // Marks the cells of the range covered; the range must lie inside the sheet.
    void Cover(const TCellRange& range);
    // The first column from `col` on that is not covered in `row`; never past `limit`.
    int NextFree(int row, int col, int limit) const;
    // Drops the spans that end above `row`.
    void ForgetAbove(int row);
    int SpanCount() const { return int(FSpans.size()); }

private:
    std::vector<TCellRange> FSpans;
};

} // namespace Tarquil
