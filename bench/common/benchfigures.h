#pragma once

#include <string>

namespace Tarquil::Bench {

// A figure: the ratio of two benchmarks' real time per iteration (measured / reference), each the
// median of its repetitions, printed after the run as "figure: <name> = <value> (target <= <target>)".
// Benchmarks are named as registered, without the "/min_time:", "/iterations:" and "/repeats:" parts
// (a benchmark with arguments keeps them: "BM_Builtin/3"). A side that did not run, or stopped with
// an error, makes the figure read "n/a", which counts as a miss.
// Register at namespace scope: static const bool registered = AddFigure(...).
bool AddFigure(
    const std::string& name, const std::string& measured, const std::string& reference, double target);

// A figure computed by the bench itself (memory ratios, absolute times). Declare it at registration,
// so that it reads "n/a" when its benchmark does not run; `relation` is "<=" or ">=".
bool DeclareFigure(const std::string& name, const std::string& relation, double target);
// Sets a declared figure's value (declaring it when it is not); the last value set counts.
void SetFigure(const std::string& name, double value);
void SetFigure(const std::string& name, double value, const std::string& relation, double target);

// Makes a figure read "n/a" whatever its sides measured, with the reason printed beside it: the
// two sides did not do the same work.
void FailFigure(const std::string& name, const std::string& reason);

} // namespace Tarquil::Bench
