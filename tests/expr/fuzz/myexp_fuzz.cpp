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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<Tarquil::TParser> parser = [] {
        auto p = std::make_unique<Tarquil::TParser>();
        Tarquil::ExprTest::SetUpFuzzNames(*p);
        return p;
    }();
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
