#pragma once

#include <string>

namespace Tarquil::Bench {

// A figure: the ratio of two benchmarks' real time per iteration (measured / reference),
// printed after the run as "figure: <name> = <value> (target <= <target>)".
// Register at namespace scope: static const bool registered = AddFigure(...).
bool AddFigure(const std::string& name, const std::string& measured, const std::string& reference,
               double target);

// A figure computed by the bench itself (memory ratios, absolute times).
void SetFigure(const std::string& name, double value, const std::string& relation, double target);

} // namespace Tarquil::Bench
