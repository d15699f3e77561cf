#include "coveredcells.h"

#include <algorithm>

namespace Tarquil {

void TCoveredCells::Cover(const TCellRange& range)
{
    FSpans.push_back(range);
}

int TCoveredCells::NextFree(int row, int col, int limit) const
{
    // Each pass jumps past one span, so the loop ends after at most one pass per span.
    bool moved = true;
    while (moved && col < limit) {
        moved = false;
        for (const TCellRange& span : FSpans) {
            if (span.Contains(row, col)) {
                col = std::min(span.Right + 1, limit);
                moved = true;
                break;
            }
        }
    }
    return col;
}

void TCoveredCells::ForgetAbove(int row)
{
    std::erase_if(FSpans, [row](const TCellRange& span) { return span.Bottom < row; });
}

} // namespace Tarquil
