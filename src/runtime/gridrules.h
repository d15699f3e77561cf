#pragma once

#include "platform/ui/color.h"

#include <QString>

#include <optional>
#include <vector>

namespace Tarquil {

// One colour rule of a grid: a `column` child of its element that carries `color` or `bgcolor`.
// The texts stay as written; they are interpolated each time a cell is drawn.
struct TGridColorRule {
    QString Field, Color, BgColor, Cnd;
    // The rule's source line, for its log line.
    int Line = 0;
    // Set once the rule's first failure was logged; later failures are not.
    bool FailureLogged = false;
};

// What the rules give one cell: the font colour and the brush colour, each only when a rule set it.
struct TCellColors {
    std::optional<TColor> Font, Brush;
};

// The colour rules of one grid in document order: a later rule overrides an earlier one.
struct TGridColorRules {
    // The grid's name, for the log lines.
    QString Grid;
    std::vector<TGridColorRule> Rules;
};

} // namespace Tarquil
