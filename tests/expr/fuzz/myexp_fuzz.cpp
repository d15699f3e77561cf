// libFuzzer harness: random text through AnalyzeExpression, in the normal and the far-east scan.
// The first byte picks the mode and how the rest is read (UTF-8, or raw UTF-16 code units).
// Each text is read three times from the same names: interpreted, compiled and from the kept
// program; the three must end alike (value, first error, exception).
#include "../exproutcome.h"
#include "expr/myexp.h"
#include "platform/rtl/exceptions.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

using Tarquil::Value;

std::unique_ptr<Tarquil::TParser> MakeParser()
{
    auto p = std::make_unique<Tarquil::TParser>();
    p->AddFunction0Param(QStringLiteral("PI"), [] { return Value(3.0); });
    p->AddFunction1Param(
        QStringLiteral("LEN"), [](const Value& v) { return Value(int32_t(v.AsString().size())); });
    p->AddFunction2Param(QStringLiteral("MAX"),
        [](const Value& a, const Value& b) { return Tarquil::ValueCompare(a, b) >= 0 ? a : b; });
    p->AddFunction3Param(QStringLiteral("IF"),
        [](const Value& c, const Value& a, const Value& b) { return c.AsBoolean() ? a : b; });
    p->AddFunctionAParam(
        QStringLiteral("COUNT"), [](const Value*, int high) { return Value(int32_t(high)); });
    Value a = Value::Array(0, 2);
    a.Element(1) = Value(QStringLiteral("x"));
    p->SetVar(QStringLiteral("a"), a);
    p->SetVar(QStringLiteral("n"), Value(7));
    p->SetVar(QStringLiteral("s"), Value(QStringLiteral("text")));
    p->SetVar(QStringLiteral("d"), Value(1.5));
    p->SetVar(QStringLiteral("z"), Value::Null());
    Tarquil::ExprTest::AddChangingBuiltins(*p);
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<Tarquil::TParser> parser = MakeParser();
    if (size == 0 || size > 8192)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    QString text;
    if (mode & 2)
        text = QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    else
        text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    parser->SetFarEast(mode & 1);
    bool same = false;
    Tarquil::ExprTest::TOutcome cached;
    const Tarquil::ExprTest::TOutcome cold = Tarquil::ExprTest::ColdAndCached(*parser, text, same, &cached);
    if (!same) {
        std::fprintf(
            stderr, "interpreted: %s\ncompiled:    %s\n", qPrintable(cold.Text()), qPrintable(cached.Text()));
        __builtin_trap();
    }
    return 0;
}
