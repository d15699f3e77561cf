// A loop of a million passes run by the card beside the evaluator doing the loop's evaluations
// alone: the condition, the new value and its assignment in each pass.
#include "benchfigures.h"
#include "expr/myexp.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace Tarquil {
namespace {

constexpr int Passes = 1000000;

void BM_WhileSetVar(benchmark::State& state)
{
    QTemporaryDir logs;
    qputenv("XDG_STATE_HOME", logs.path().toUtf8());
    // The condition is written with &lt; because it stands in an XML attribute; the parsed value
    // is i < 1000000.
    const QString document = QStringLiteral("<deck><card id='a' type='SUB'><setvar name='i' value='0'/>"
                                            "<while cnd='i &lt; %1'><setvar name='i' value='i + 1'/></while>"
                                            "</card></deck>")
                                 .arg(Passes);
    for (auto _ : state) {
        // A new TZib each pass, so loading the document counts too. The card sets i to 0 before
        // the loop.
        TZib zib;
        zib.LoadFromString(document);
        zib.Run();
        // The loop ends with i at exactly 1,000,000, after 1,000,001 tests of the condition.
        if (zib.Evaluator()->GetVar(QStringLiteral("i")).AsInteger() != Passes)
            state.SkipWithError("loop incomplete");
    }
}
BENCHMARK(BM_WhileSetVar)->Unit(benchmark::kMillisecond);

void BM_EvalSetVarAlone(benchmark::State& state)
{
    const QString name = QStringLiteral("i");
    const QString condition = QStringLiteral("i < %1").arg(Passes);
    const QString expression = QStringLiteral("i + 1");
    for (auto _ : state) {
        TParser parser;
        parser.SetVar(name, Value(int32_t(0)));
        for (;;) {
            // Both expressions are set and analyzed again in every pass, in the order the card's
            // loop needs them: condition, new value, assignment.
            parser.SetExpression(condition);
            // A failed analysis also ends the loop; the check of i after it then reports the short
            // count.
            if (!parser.AnalyzeExpression() || !parser.Value().AsBoolean())
                break;
            parser.SetExpression(expression);
            parser.AnalyzeExpression();
            parser.SetVar(name, parser.Value());
        }
        if (parser.GetVar(name).AsInteger() != Passes)
            state.SkipWithError("loop incomplete");
    }
}
BENCHMARK(BM_EvalSetVarAlone)->Unit(benchmark::kMillisecond);

const bool WhileFigure
    = Bench::AddFigure("runtime.while_setvar_vs_eval", "BM_WhileSetVar", "BM_EvalSetVarAlone", 2);

} // namespace
} // namespace Tarquil
