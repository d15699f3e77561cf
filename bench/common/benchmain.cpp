// Runs every registered benchmark, then prints one line per figure and exits non-zero when a figure
// misses its target or reads "n/a".
#include "benchfigures.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace Tarquil::Bench {
namespace {

// Holds benchmark names only, not results. The names are looked up in the reporter after the run,
// so a figure can be registered before its benchmarks are, and in another file.
struct RatioFigure {
    std::string Name, Measured, Reference;
    double Target;
};
// HasValue tells a figure that was set to 0 from one that was declared and not set; the second
// prints as n/a.
struct FixedFigure {
    std::string Name;
    std::string Relation;
    double Target;
    bool HasValue = false;
    double Value = 0;
};

// The list is a local static, built on first call, because figures are registered while
// namespace-scope constants are initialised, and the order of that between files is unspecified. A
// plain global vector could still be unbuilt at that moment.
std::vector<RatioFigure>& Ratios()
{
    static std::vector<RatioFigure> figures;
    return figures;
}
std::vector<FixedFigure>& Fixed()
{
    static std::vector<FixedFigure> figures;
    return figures;
}
std::map<std::string, std::string>& Failures()
{
    static std::map<std::string, std::string> failures;
    return failures;
}

// A benchmark's name without the run settings the library appends to it.
std::string BaseName(const std::string& name)
{
    static const char* const settings[]
        = { "/min_time:", "/min_warmup_time:", "/iterations:", "/repeats:", "/real_time", "/manual_time",
              "/threads:" };
    std::string base;
    size_t start = 0;
    while (start < name.size()) {
        // The search starts one past `start`, so it skips the slash that opens the current part
        // and each part keeps its leading slash. "BM_Builtin/3/min_time:0.5/repeats:5" splits into
        // "BM_Builtin", "/3", "/min_time:0.5" and "/repeats:5"; the last two match a setting as a
        // prefix and are dropped, which leaves "BM_Builtin/3".
        size_t end = name.find('/', start + 1);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        bool setting = false;
        for (const char* s : settings)
            setting = setting || part.rfind(s, 0) == 0;
        if (!setting)
            base += part;
        start = end;
    }
    return base;
}

// Keeps each repetition's real time per iteration by benchmark, and still prints the usual table.
// No colours: the figure lines that follow the table must start at the beginning of their line.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    CollectingReporter()
        : ConsoleReporter(OO_Tabular)
    {
    }
    // Times are in the unit each benchmark was registered with, so both sides of a ratio must use
    // the same Unit.
    std::map<std::string, std::vector<double>> Times;
    std::map<std::string, bool> Failed;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregates such as mean and stddev as
            // runs. Counting them as samples would distort the median.
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = BaseName(run.benchmark_name());
            // One failed repetition marks the whole benchmark: Median then ignores the times its
            // other repetitions gave.
            if (run.error_occurred)
                Failed[name] = true;
            else
                Times[name].push_back(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The median of the repetitions; negative when the benchmark did not run or failed.
    double Median(const std::string& name) const
    {
        const std::string base = BaseName(name);
        if (Failed.count(base))
            return -1;
        auto it = Times.find(base);
        if (it == Times.end() || it->second.empty())
            return -1;
        // Sorted in a copy, since the method is const and the samples keep the order they ran in.
        std::vector<double> times = it->second;
        std::sort(times.begin(), times.end());
        const size_t n = times.size();
        // Five samples give times[2]. An even count averages the middle two: 2, 4, 6, 8 gives (4 +
        // 6) / 2 = 5.
        return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }
};

// Finds a figure or adds it. One that exists keeps its relation and target, and the arguments are
// then ignored. The reference is good only until the next figure is added, which may move the
// vector's elements.
FixedFigure& FixedByName(const std::string& name, const std::string& relation, double target)
{
    for (FixedFigure& f : Fixed())
        if (f.Name == name)
            return f;
    Fixed().push_back({ name, relation, target });
    return Fixed().back();
}

// Judged as printed, to three decimals.
bool Meets(double value, const std::string& relation, double target)
{
    // With a target of 3, a value of 3.0004 prints as 3.000 and passes, while 3.0006 becomes 3.001
    // and misses.
    value = std::round(value * 1000) / 1000;
    return relation == ">=" ? value >= target : value <= target;
}

} // namespace

bool AddFigure(
    const std::string& name, const std::string& measured, const std::string& reference, double target)
{
    Ratios().push_back({ name, measured, reference, target });
    return true;
}

bool DeclareFigure(const std::string& name, const std::string& relation, double target)
{
    FixedByName(name, relation, target);
    return true;
}

void SetFigure(const std::string& name, double value)
{
    // The "<=" and 0 apply only to a figure not declared before; a declared one keeps its own.
    FixedFigure& f = FixedByName(name, "<=", 0);
    f.HasValue = true;
    f.Value = value;
}

void SetFigure(const std::string& name, double value, const std::string& relation, double target)
{
    // Unlike the overload above, this one also replaces the relation and target of a figure that
    // exists.
    FixedFigure& f = FixedByName(name, relation, target);
    f.Relation = relation;
    f.Target = target;
    f.HasValue = true;
    f.Value = value;
}

void FailFigure(const std::string& name, const std::string& reason)
{
    // A later reason replaces an earlier one. It must not be empty, as main takes an empty reason
    // to mean no failure.
    Failures()[name] = reason;
}

} // namespace Tarquil::Bench

int main(int argc, char** argv)
{
    using namespace Tarquil::Bench;
    // Layout and printing need a GUI application; the offscreen platform unless one is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin here, so the variable has to be set before this line. The
    // constructor also removes Qt's own options from argv, which is why the argument list is
    // copied afterwards.
    QApplication app(argc, argv);
    // Five repetitions unless asked otherwise: each figure takes the median of its runs. Benchmarks
    // that take seconds set fewer themselves.
    std::vector<char*> args(argv, argv + argc);
    bool repetitions = false;
    // 23 is the length of "--benchmark_repetitions", so the option matches whatever value follows
    // it.
    for (char* arg : args)
        repetitions = repetitions || std::strncmp(arg, "--benchmark_repetitions", 23) == 0;
    static char defaultRepetitions[] = "--benchmark_repetitions=5";
    if (!repetitions)
        args.insert(args.begin() + 1, defaultRepetitions);
    // Counted before the closing null is added, so that argc does not include it. Initialize then
    // takes its own flags out of the array and lowers the count.
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    int misses = 0;
    // An empty string stands for a figure without a recorded failure.
    auto failure = [](const std::string& name) {
        auto it = Failures().find(name);
        return it == Failures().end() ? std::string() : it->second;
    };
    for (const RatioFigure& f : Ratios()) {
        const double m = reporter.Median(f.Measured);
        const double r = reporter.Median(f.Reference);
        const std::string why = failure(f.Name);
        // Median gives -1 for a side without a result. A reference of exactly 0 is refused as
        // well, as it would be the divisor.
        if (m < 0 || r <= 0 || !why.empty()) {
            if (!why.empty())
                std::printf("# %s: %s\n", f.Name.c_str(), why.c_str());
            std::printf("figure: %s = n/a (target <= %g)\n", f.Name.c_str(), f.Target);
            ++misses;
            continue;
        }
        const double value = m / r;
        std::printf("figure: %s = %.3f (target <= %g)\n", f.Name.c_str(), value, f.Target);
        misses += Meets(value, "<=", f.Target) ? 0 : 1;
    }
    for (const FixedFigure& f : Fixed()) {
        const std::string why = failure(f.Name);
        if (!f.HasValue || !why.empty()) {
            if (!why.empty())
                std::printf("# %s: %s\n", f.Name.c_str(), why.c_str());
            std::printf("figure: %s = n/a (target %s %g)\n", f.Name.c_str(), f.Relation.c_str(), f.Target);
            ++misses;
            continue;
        }
        std::printf(
            "figure: %s = %.3f (target %s %g)\n", f.Name.c_str(), f.Value, f.Relation.c_str(), f.Target);
        misses += Meets(f.Value, f.Relation, f.Target) ? 0 : 1;
    }
    // A single miss is enough for exit code 1, but only after the whole list has been printed.
    return misses == 0 ? 0 : 1;
}
