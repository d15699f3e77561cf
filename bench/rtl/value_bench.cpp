// Value arithmetic against plain doubles, and number text against std::to_chars, on 1M values.
#include "benchfigures.h"
#include "platform/rtl/floattext.h"
#include "platform/rtl/value.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <vector>

namespace Tarquil {
namespace {

// Compares Value arithmetic and number formatting with their plain C++ counterparts. The inputs
// are generated once per seed and kept, and the Value sets are made from the same doubles, so both
// sides of a comparison work on equal numbers. Each loop adds up a count or a length and hands it
// to the benchmark library, which keeps the compiler from dropping the work.
constexpr size_t Count = 1000000;

// Business-like numbers: half amounts with two decimals, half arbitrary doubles.
const std::vector<double>& Numbers(unsigned seed)
{
    // The lowest bit of the seed picks the slot: seed 1 uses sets[1] and seed 2 uses sets[0]. A
    // further seed would return a set already filled by one of these, so it needs a larger array.
    static std::vector<double> sets[2];
    std::vector<double>& set = sets[seed & 1];
    if (set.empty()) {
        std::mt19937_64 random(seed);
        std::uniform_real_distribution<double> real(-1e6, 1e6);
        std::uniform_int_distribution<int64_t> cents(-100000000, 100000000);
        set.reserve(Count);
        // Even positions get whole cents divided by 100, such as 123456 giving 1234.56; odd
        // positions get arbitrary doubles from the same range of plus or minus a million.
        for (size_t i = 0; i < Count; ++i)
            set.push_back(i % 2 ? real(random) : double(cents(random)) / 100);
    }
    return set;
}

const std::vector<Value>& Values(unsigned seed)
{
    static std::vector<Value> sets[2];
    std::vector<Value>& set = sets[seed & 1];
    if (set.empty()) {
        set.reserve(Count);
        for (double x : Numbers(seed))
            set.emplace_back(x);
    }
    return set;
}

void DoubleAddCompare(benchmark::State& state)
{
    const std::vector<double>& a = Numbers(1);
    const std::vector<double>& b = Numbers(2);
    for (auto _ : state) {
        int64_t greater = 0;
        for (size_t i = 0; i < Count; ++i) {
            double sum = a[i] + b[i];
            greater += sum > a[i];
        }
        benchmark::DoNotOptimize(greater);
    }
}
BENCHMARK(DoubleAddCompare)->Unit(benchmark::kMillisecond);

void ValueAddCompare(benchmark::State& state)
{
    const std::vector<Value>& a = Values(1);
    const std::vector<Value>& b = Values(2);
    for (auto _ : state) {
        int64_t greater = 0;
        for (size_t i = 0; i < Count; ++i) {
            // Follows the double loop step by step: the sum is compared with its first operand,
            // and a positive result means greater.
            Value sum = ValueAdd(a[i], b[i]);
            greater += ValueCompare(sum, a[i]) > 0;
        }
        benchmark::DoNotOptimize(greater);
    }
}
BENCHMARK(ValueAddCompare)->Unit(benchmark::kMillisecond);

void ToChars(benchmark::State& state)
{
    const std::vector<double>& numbers = Numbers(1);
    for (auto _ : state) {
        size_t length = 0;
        // The shortest text of a double needs at most 24 characters, so 32 are enough. to_chars
        // writes no terminator; the length comes from the returned end pointer.
        char buffer[32];
        for (double x : numbers) {
            auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
            benchmark::DoNotOptimize(buffer);
            length += size_t(result.ptr - buffer);
        }
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(ToChars)->Unit(benchmark::kMillisecond);

void FloatToStrBench(benchmark::State& state)
{
    const std::vector<double>& numbers = Numbers(1);
    for (auto _ : state) {
        qsizetype length = 0;
        for (double x : numbers)
            length += FloatToStr(x).size();
        benchmark::DoNotOptimize(length);
    }
}
// Name() replaces the function's name in the results, and the figure below looks for "FloatToStr".
BENCHMARK(FloatToStrBench)->Name("FloatToStr")->Unit(benchmark::kMillisecond);

void FormatFloatBench(benchmark::State& state)
{
    const std::vector<double>& numbers = Numbers(1);
    // Built once outside the loop, so creating the pattern is not timed.
    const QString pattern = QStringLiteral("#,##0.00");
    for (auto _ : state) {
        qsizetype length = 0;
        for (double x : numbers)
            length += FormatFloat(pattern, x).size();
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(FormatFloatBench)->Name("FormatFloat")->Unit(benchmark::kMillisecond);

// AddFigure returns true, so && goes on to register the second figure as well.
const bool Registered = Bench::AddFigure("rtl.value_add_vs_double", "ValueAddCompare", "DoubleAddCompare", 5)
    && Bench::AddFigure("rtl.floattostr_vs_to_chars", "FloatToStr", "ToChars", 3);

} // namespace
} // namespace Tarquil
