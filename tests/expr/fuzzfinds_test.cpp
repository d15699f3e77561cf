#include "expr/myexp.h"
#include "exproutcome.h"
#include "platform/rtl/exceptions.h"
#include "qstringprint.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace Tarquil {
namespace {

// The kept inputs of the evaluator's fuzz target: a first byte (bit 0 the far-east scan, bit 1 raw
// UTF-16 code units) and the expression.
const QString FuzzDir = QStringLiteral(TARQUIL_TEST_DATA "/fuzz");

// The names the fuzz target sets.
struct TFuzzParser : TParser {
    TFuzzParser() { ExprTest::SetUpFuzzNames(*this); }
    ~TFuzzParser() override { SetBuiltinClock({}); }

    // "<kind>:<text>" of the value, "error:<first error>" or "exception:<message>".
    std::string Outcome()
    {
        try {
            if (!AnalyzeExpression())
                return "error:" + Error().toStdString();
            const Tarquil::Value& v = Value();
            if (v.IsNull())
                return "null";
            if (v.IsArray())
                return "array:" + std::to_string(v.ArrayLow()) + ".." + std::to_string(v.ArrayHigh());
            return std::to_string(int(v.Kind())) + ":" + v.AsString().toStdString();
        } catch (const Exception& e) {
            return "exception:" + e.Message().toStdString();
        }
    }
};

// Each kept input is a row: what it evaluates to, the same interpreted at first, compiled and
// from the kept program. A file of the folder without a row fails, so that every new find gets
// its expected outcome here.
TEST(ExprFuzzFinds, EachKeptInputHasItsOutcome)
{
    const std::map<std::string, std::string> rows = {
        // A far-east name cannot begin with "?": the scan once stood still there.
        { "regress_fareast_question", "error:Invalid character:?" },
        // "v" made a Boolean by one run must not reach the next: the names are reset by kind.
        { "regress_changed_kind", "error:Left parenthesis expected" },
        { "seed_arith", "error:Unknown function identifier:b" }, { "seed_call", "258:A" },
        { "seed_changing", "3:13" }, // names that change while the text runs
        { "seed_fareast", "error:Invalid end stoken" },
        { "seed_misc", "11:False" }, // a number equals no Null
    };
    const QStringList files = QDir(FuzzDir).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const auto row = rows.find(name.toStdString());
        ASSERT_NE(row, rows.end()) << "a kept input without its row";
        QFile file(QDir(FuzzDir).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        ASSERT_FALSE(data.isEmpty());
        const QByteArray rest = data.mid(1);
        TFuzzParser p;
        p.SetFarEast(data[0] & 1);
        const QString text = data[0] & 2
            ? QString(reinterpret_cast<const QChar*>(rest.constData()), rest.size() / 2)
            : QString::fromUtf8(rest);
        bool same = false;
        ExprTest::TOutcome cached;
        const ExprTest::TOutcome cold = ExprTest::ColdAndCached(p, text, same, &cached);
        EXPECT_TRUE(same) << cold.Text().toStdString() << " / " << cached.Text().toStdString();
        ExprTest::ResetChangingNames(p);
        p.SetExpression(text);
        EXPECT_EQ(p.Outcome(), row->second);
    }
    EXPECT_EQ(size_t(files.size()), rows.size()) << "a row without its file";
}

} // namespace
} // namespace Tarquil
