// Expanding an SQL template of 20 "$" markers beside concatenating the same values by hand.
#include "benchfigures.h"
#include "expr/myexp.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace Tarquil {
namespace {

constexpr int Markers = 20;
constexpr int Passes = 100000;

// Even markers are texts (quoted by the template), odd ones integers.
QString ValueText(int i)
{
    return i % 2 == 0 ? QStringLiteral("name %1").arg(i) : QString::number(1000 + i);
}

// The text that goes before value i: the opening of the statement for the first, a comma for the
// rest.
QString Piece(int i)
{
    if (i == 0)
        return QStringLiteral("INSERT INTO orders VALUES (");
    return QStringLiteral(", ");
}

// Gives INSERT INTO orders VALUES ('$v0', $v1, and so on to '$v18', $v19). The quotes belong to
// the template, not to the values.
QString Template()
{
    QString text;
    for (int i = 0; i < Markers; ++i) {
        const QString marker = QStringLiteral("$v%1").arg(i);
        text += Piece(i) + (i % 2 == 0 ? QLatin1Char('\'') + marker + QLatin1Char('\'') : marker);
    }
    return text + QLatin1Char(')');
}

void BM_TemplateExpand(benchmark::State& state)
{
    QTemporaryDir logs;
    qputenv("XDG_STATE_HOME", logs.path().toUtf8());
    TZib zib;
    TCard* card = zib.Deck()->Add(QStringLiteral("t"));
    card->RunState.SetDevice(QStringLiteral("SUB"));
    for (int i = 0; i < Markers; ++i) {
        const QString name = QStringLiteral("v%1").arg(i);
        if (i % 2 == 0)
            zib.Evaluator()->SetVar(name, Value(ValueText(i)));
        else
            zib.Evaluator()->SetVar(name, Value(int32_t(1000 + i)));
    }
    const QString text = Template();
    qsizetype total = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < Passes; ++pass) {
            const QString sql = card->MySQL(text, TSqlTextEscape::Backslash);
            total += sql.size();
        }
    }
    benchmark::DoNotOptimize(total);
    if (card->MySQL(text, TSqlTextEscape::Backslash).contains(QLatin1String("Null")))
        state.SkipWithError("a marker did not expand");
}
BENCHMARK(BM_TemplateExpand)->Unit(benchmark::kMillisecond);

void BM_ConcatSameValues(benchmark::State& state)
{
    QStringList pieces, values;
    for (int i = 0; i < Markers; ++i) {
        pieces << Piece(i);
        values << ValueText(i);
    }
    // Reading through const references picks the const operator[], which skips the check for
    // shared data that the non-const one makes on every access.
    const QStringList& p = pieces;
    const QStringList& v = values;
    qsizetype total = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < Passes; ++pass) {
            QString sql;
            // The finished statement is 191 characters: 27 for the opening, 38 for commas, 125 for
            // quoted and plain values, 1 for the bracket. It therefore fits without growing the
            // buffer.
            sql.reserve(256);
            for (int i = 0; i < Markers; ++i) {
                sql += p[i];
                if (i % 2 == 0) {
                    sql += QLatin1Char('\'');
                    sql += v[i];
                    sql += QLatin1Char('\'');
                } else {
                    sql += v[i];
                }
            }
            sql += QLatin1Char(')');
            total += sql.size();
        }
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_ConcatSameValues)->Unit(benchmark::kMillisecond);

const bool TemplateFigure
    = Bench::AddFigure("runtime.template_vs_concat", "BM_TemplateExpand", "BM_ConcatSameValues", 5);

} // namespace
} // namespace Tarquil
