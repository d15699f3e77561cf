// Built-in calls evaluated from the cache against Lua 5.4 calling its nearest equivalents.
#include "benchfigures.h"
#include "expr/builtins.h"
#include "expr/myexp.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <lua.hpp>

namespace Tarquil {
namespace {

// Pairs each built-in call with a Lua chunk and times both on the same variable values. Two
// fixtures, one holding a parser and one a Lua state, prepare and check every case on first use,
// so the timed loops start with working expressions. The position of a case in the table is the
// benchmark argument that selects its text or its compiled chunk, and it also ends up in the names
// the figures look up.
struct TBuiltinCase {
    const char* Name;
    const char* Expr;
    const char* Lua;
};

// MID takes a start and a length where string.sub takes two inclusive positions, so both pick
// "rde" from "Order 2014-07-30". Lua has no rounding function, hence the floor: 1234.5678 becomes
// 123457 / 100 = 1234.57.
const TBuiltinCase BuiltinCases[] = {
    { "len", "LEN(s)", "return string.len(s)" },
    { "mid", "MID(s, 2, 3)", "return string.sub(s, 2, 4)" },
    { "formatfloat", "FormatFloat('#,##0.00', x)", "return string.format('%.2f', x)" },
    { "if", "IF(n > 0, 'A', 'B')", "return IF(n > 0, 'A', 'B')" },
    { "round", "ROUND(x, 2)", "return math.floor(x * 100 + 0.5) / 100" },
};
constexpr int CaseCount = int(std::size(BuiltinCases));

// Works in release builds too, unlike assert, so a case that cannot be evaluated stops the run
// before it is timed.
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "builtins bench: %s failed\n", what);
        std::abort();
    }
}

struct TBuiltinExpr {
    TParser P;
    QString Texts[CaseCount];

    TBuiltinExpr()
    {
        P.SetVar(QStringLiteral("s"), Value(QStringLiteral("Order 2014-07-30")));
        P.SetVar(QStringLiteral("x"), Value(1234.5678));
        P.SetVar(QStringLiteral("n"), Value(int32_t(5)));
        for (int i = 0; i < CaseCount; ++i) {
            // Converted to QString once here, which keeps the UTF-8 decoding out of the timed
            // loop.
            Texts[i] = QString::fromUtf8(BuiltinCases[i].Expr);
            P.SetExpression(Texts[i]);
            Check(P.AnalyzeExpression(), BuiltinCases[i].Expr);
        }
    }
};

struct TBuiltinLua {
    lua_State* L = luaL_newstate();
    int Refs[CaseCount] = {};

    TBuiltinLua()
    {
        luaL_openlibs(L);
        Check(luaL_dostring(L,
                  "s, x, n = 'Order 2014-07-30', 1234.5678, 5\n"
                  "function IF(c, a, b) if c then return a else return b end end\n")
                == LUA_OK,
            "lua setup");
        for (int i = 0; i < CaseCount; ++i) {
            Check(luaL_loadstring(L, BuiltinCases[i].Lua) == LUA_OK, BuiltinCases[i].Lua);
            // luaL_ref pops the compiled chunk and returns its registry key, which leaves the
            // stack empty for the next case.
            Refs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
        }
    }
    ~TBuiltinLua() { lua_close(L); }
};

TBuiltinExpr& Expr()
{
    static TBuiltinExpr fixture;
    return fixture;
}

TBuiltinLua& Lua()
{
    static TBuiltinLua fixture;
    return fixture;
}

void BM_Builtin(benchmark::State& state)
{
    TBuiltinExpr& f = Expr();
    const QString& text = f.Texts[state.range(0)];
    for (auto _ : state) {
        f.P.SetExpression(text);
        benchmark::DoNotOptimize(f.P.AnalyzeExpression());
    }
}

void BM_BuiltinLua(benchmark::State& state)
{
    TBuiltinLua& f = Lua();
    const int ref = f.Refs[state.range(0)];
    for (auto _ : state) {
        // lua_pcall consumes the function, so it is pushed again for each call. One value is left
        // on success and on error alike, and the pop removes it.
        lua_rawgeti(f.L, LUA_REGISTRYINDEX, ref);
        benchmark::DoNotOptimize(lua_pcall(f.L, 0, 1, 0));
        lua_pop(f.L, 1);
    }
}

bool RegisterBuiltinBenchmarks()
{
    for (int i = 0; i < CaseCount; ++i) {
        const std::string name = BuiltinCases[i].Name;
        const std::string measured = "BM_Builtin_" + name;
        const std::string reference = "BM_BuiltinLua_" + name;
        // Arg(i) appends "/i" to the name: the mid case is reported as "BM_Builtin_mid/1", which
        // is why the figure adds the index too.
        benchmark::RegisterBenchmark(measured.c_str(), BM_Builtin)->Arg(i);
        benchmark::RegisterBenchmark(reference.c_str(), BM_BuiltinLua)->Arg(i);
        Bench::AddFigure("expr.builtin_" + name + "_vs_lua", measured + "/" + std::to_string(i),
            reference + "/" + std::to_string(i), 3);
    }
    return true;
}

const bool Registered = RegisterBuiltinBenchmarks();

} // namespace
} // namespace Tarquil
