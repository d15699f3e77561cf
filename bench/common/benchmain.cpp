// Runs every registered benchmark, then prints one line per figure.
#include "benchfigures.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <map>
#include <vector>

namespace Tarquil::Bench {
namespace {

struct RatioFigure {
    std::string Name, Measured, Reference;
    double Target;
};
struct FixedFigure {
    std::string Name;
    double Value;
    std::string Relation;
    double Target;
};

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

// Keeps each benchmark's real time per iteration, and still prints the usual table.
// No colours: the figure lines that follow the table must start at the beginning of their line.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    CollectingReporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> Times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                Times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

bool AddFigure(const std::string& name, const std::string& measured, const std::string& reference,
               double target)
{
    Ratios().push_back({name, measured, reference, target});
    return true;
}

void SetFigure(const std::string& name, double value, const std::string& relation, double target)
{
    Fixed().push_back({name, value, relation, target});
}

} // namespace Tarquil::Bench

int main(int argc, char** argv)
{
    using namespace Tarquil::Bench;
    // Layout and printing need a GUI application; the offscreen platform unless one is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const RatioFigure& f : Ratios()) {
        auto m = reporter.Times.find(f.Measured);
        auto r = reporter.Times.find(f.Reference);
        if (m == reporter.Times.end() || r == reporter.Times.end() || r->second <= 0) {
            std::printf("figure: %s = n/a (target <= %g)\n", f.Name.c_str(), f.Target);
            continue;
        }
        std::printf("figure: %s = %.3f (target <= %g)\n", f.Name.c_str(), m->second / r->second, f.Target);
    }
    for (const FixedFigure& f : Fixed())
        std::printf("figure: %s = %.3f (target %s %g)\n", f.Name.c_str(), f.Value, f.Relation.c_str(), f.Target);
    return 0;
}
