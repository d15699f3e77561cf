// Loading a large document and interpolating attribute values, each beside its reference.
#include "benchfigures.h"
#include "expr/myexp.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace Tarquil {
namespace {

// About 2 MB: 1,000 cards of form elements, tables and text.
const QString& Document()
{
    // The lambda runs once, on the first call; later calls return the same string, so both
    // benchmarks read identical text.
    static const QString text = [] {
        QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<deck>\n");
        for (int c = 0; c < 1000; ++c) {
            QString n = QString::number(c);
            doc += QStringLiteral(
                "<card id=\"c%1\" title=\"Card %1\" type=\"SUB\" width=\"640\" height=\"480\">\n")
                       .arg(n);
            // Eight rounds per card, each with a comment, a label, an input and a one-row table,
            // give 8,000 inputs in the whole deck.
            for (int i = 0; i < 8; ++i) {
                QString k = QString::number(i);
                // Both arguments are filled in one call: %1 is the field and %2 the card, so field
                // 3 of card 7 gets the value $(a+3) and yy 7.
                doc += QStringLiteral(
                    "  <!-- field %1 -->\n  <label yy=\"%2\">Field number %1 of the card</label>\n"
                    "  <input name=\"f%1\" width=\"120\" value=\"$(a+%1)\" yy=\"%2\" "
                    "onexit=\"#check\" cnd=\"$x &gt; 0\"/>\n")
                           .arg(k, n);
                doc += QStringLiteral("  <table border=\"1\"><tr><td align=\"right\">$x</td>"
                                      "<td>text &amp; more text</td></tr></table>\n");
            }
            doc += QStringLiteral("  <![CDATA[<p>raw</p>]]>\n</card>\n");
        }
        doc += QStringLiteral("</deck>\n");
        return doc;
    }();
    return text;
}

void BM_LoadDeck(benchmark::State& state)
{
    QTemporaryDir logs;
    qputenv("XDG_STATE_HOME", logs.path().toUtf8());
    for (auto _ : state) {
        // A new runtime for every iteration keeps the cards of one load out of the next one's
        // count.
        TZib zib;
        zib.LoadFromString(Document());
        zib.Run();
        if (zib.Deck()->Count() != 1000)
            state.SkipWithError("deck incomplete");
    }
}
BENCHMARK(BM_LoadDeck)->Unit(benchmark::kMillisecond);

// The reference only walks the tokens and copies the attribute values and texts into strings; it
// builds no tree and keeps nothing.
void BM_XmlReaderAlone(benchmark::State& state)
{
    for (auto _ : state) {
        QXmlStreamReader reader(Document());
        qsizetype seen = 0;
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                seen += reader.name().size();
                for (const QXmlStreamAttribute& attribute : reader.attributes())
                    seen += attribute.value().toString().size();
                break;
            // CDATA sections and the white space between elements also arrive as Characters, so
            // they are copied and counted too.
            case QXmlStreamReader::Characters:
                seen += reader.text().toString().size();
                break;
            default:
                break;
            }
        }
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(BM_XmlReaderAlone)->Unit(benchmark::kMillisecond);

constexpr int Values = 100000;

// A runtime with the variables and the dataset the forms name.
struct TInterpolationSetup {
    // Connection is declared before Zib and so destroyed after it, which keeps it alive while the
    // runtime's table still refers to it. The in-memory database lasts only as long as this
    // connection.
    std::unique_ptr<TConnection> Connection = ConnectSqlite(QStringLiteral(":memory:"));
    std::unique_ptr<TZib> Zib = std::make_unique<TZib>();
    TCard* Card = nullptr;

    TInterpolationSetup()
    {
        Connection->ExecDirect(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, field VARCHAR(20))"));
        Connection->ExecDirect(QStringLiteral("INSERT INTO t VALUES (1, 'value')"));
        auto* table = new TTable(Zib->DM());
        table->SetName(QStringLiteral("ds"));
        table->SetConnection(Connection.get());
        table->SetTableName(QStringLiteral("t"));
        table->Open();
        Zib->DataSets.AddObject(QStringLiteral("ds"), table);
        Zib->Evaluator()->SetVar(QStringLiteral("x"), Value(QStringLiteral("text")));
        Zib->Evaluator()->SetVar(QStringLiteral("a"), Value(int32_t(41)));
        Card = Zib->Deck()->Add(QStringLiteral("bench"));
        Card->RunState.SetDevice(QStringLiteral("ZIB"));
    }
};

// Texts of their own (no shared buffers), as attribute values of a document are.
std::vector<QString> Texts(const char* const (&forms)[3])
{
    std::vector<QString> texts;
    texts.reserve(Values);
    for (int i = 0; i < Values; ++i) {
        // The three forms take turns, so texts 0, 3, 6 and so on use the first. 100,000 is not a
        // multiple of 3, so the first form occurs 33,334 times and the others 33,333 times.
        const char* form = forms[i % 3];
        texts.push_back(QString::fromUtf8(form, qsizetype(strlen(form))));
    }
    return texts;
}

void BM_Interpolate(benchmark::State& state)
{
    TInterpolationSetup setup;
    static const char* const forms[3] = { "$x", "$(a+1)", "$ds.field" };
    // The texts are made before the timed loop, so only the EV calls and the summing are measured.
    const std::vector<QString> texts = Texts(forms);
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString& text : texts)
            total += setup.Card->EV(text).size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_Interpolate)->Unit(benchmark::kMillisecond);

void BM_EvaluateAlone(benchmark::State& state)
{
    TInterpolationSetup setup;
    // The same three expressions in the same order as in BM_Interpolate, without the dollar sign
    // and outer brackets, so the difference between the two is the cost of finding and replacing
    // markers.
    static const char* const forms[3] = { "x", "a+1", "ds.field" };
    const std::vector<QString> texts = Texts(forms);
    TParser* parser = setup.Zib->Evaluator();
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString& text : texts) {
            parser->SetExpression(text);
            parser->SetNul(true);
            // Adding up the kinds gives each result a use, so the evaluation cannot be optimised
            // away.
            if (parser->AnalyzeExpression())
                total += parser->Value().Kind();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_EvaluateAlone)->Unit(benchmark::kMillisecond);

const bool LoadFigure
    = Bench::AddFigure("runtime.load_vs_xmlreader", "BM_LoadDeck", "BM_XmlReaderAlone", 1.5);
const bool InterpolateFigure
    = Bench::AddFigure("runtime.interpolate_vs_eval", "BM_Interpolate", "BM_EvaluateAlone", 1.5);

} // namespace
} // namespace Tarquil
