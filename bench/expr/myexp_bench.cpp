// Evaluation of typical attribute texts, first seen and repeated, against Lua 5.4 doing the same.
#include "benchfigures.h"
#include "expr/myexp.h"
#include "platform/db/connection.h"
#include "platform/db/datamod.h"
#include "platform/db/table.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <lua.hpp>

namespace Tarquil {
namespace {

// One expression in both languages. An entry's index also finds its text in TExprFixture::Texts
// and its compiled chunk in TLuaFixture::Refs.
struct TCase {
    const char* Expr;
    const char* Lua;
};

// The pairs must compute the same thing, or the ratios mean nothing. Joining strings is + on one
// side and .. on the other, equality is = and ==, inequality <> and ~=. With the fixtures' values
// "a * b + 1" is 6 * 4 + 1 = 25 in both. A new case needs its variables in both fixtures and a
// larger array size.
const std::array<TCase, 20> Cases = { {
    { "a * b + 1", "return a * b + 1" },
    { "orders.qty * orders.price", "return orders.qty * orders.price" },
    { "IF(x > 0, 'A', 'B')", "return IF(x > 0, 'A', 'B')" },
    { "first + ' ' + last", "return first .. ' ' .. last" },
    { "qty >= 10", "return qty >= 10" },
    { "(a + b) * (a - b)", "return (a + b) * (a - b)" },
    { "price * qty - discount", "return price * qty - discount" },
    { "total / items", "return total / items" },
    { "name = 'admin'", "return name == 'admin'" },
    { "a * 2 + b * 3 - 4", "return a * 2 + b * 3 - 4" },
    { "IF(qty > 100, price * 2, price)", "return IF(qty > 100, price * 2, price)" },
    { "'Order ' + ref", "return 'Order ' .. ref" },
    { "x <> 0", "return x ~= 0" },
    { "(x + 1) * 2", "return (x + 1) * 2" },
    { "a > b", "return a > b" },
    { "qty * price > 1000", "return qty * price > 1000" },
    { "ref + '-' + name", "return ref .. '-' .. name" },
    { "a MOD 7", "return a % 7" },
    { "NOT (x > 5)", "return not (x > 5)" },
    { "-a + b * c", "return -a + b * c" },
} };

// Ends the whole process, so a broken setup cannot go on to print figures for work that was not
// done.
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_expr: %s failed\n", what);
        std::abort();
    }
}

struct TExprFixture {
    // "orders" is a listed dataset on a SQLite table, as documents meet it.
    QTemporaryDir Dir;
    std::unique_ptr<TConnection> Connection;
    TDM DM;
    TStringList DataSets;
    // Declared after DM and DataSets, and so destroyed before them: the parser is given pointers
    // to both.
    TParser P;
    std::array<QString, Cases.size()> Texts;
    // Variants of the texts that differ by a trailing comment: more than the cache keeps, so that
    // every evaluation through them meets a text it has not kept.
    std::vector<QString> Fresh;
    // Carries on across calls and repetitions, so a new run does not start again with the texts
    // used last.
    size_t Next = 0;

    TExprFixture()
    {
        Check(Dir.isValid(), "temporary folder");
        Connection = ConnectSqlite(Dir.filePath(QStringLiteral("bench.db")));
        Connection->ExecDirect(
            QStringLiteral("CREATE TABLE orders (id INTEGER PRIMARY KEY, qty INTEGER, price INTEGER)"));
        Connection->ExecDirect(QStringLiteral("INSERT INTO orders VALUES (1, 3, 25)"));
        auto* orders = new TTable(&DM);
        orders->SetName(QStringLiteral("orders"));
        orders->SetConnection(Connection.get());
        orders->SetTableName(QStringLiteral("orders"));
        orders->Open();
        DataSets.AddObject(QStringLiteral("orders"), orders);
        P.SetDM(&DM);
        P.SetDataSets(&DataSets);
        // orders.qty and orders.price repeat the values of the table's single row, 3 and 25. All
        // these numbers must also match the Lua setup below.
        const std::pair<const char*, int> ints[] = { { "a", 6 }, { "b", 4 }, { "c", 3 }, { "x", 2 },
            { "qty", 12 }, { "price", 150 }, { "discount", 5 }, { "total", 10 }, { "items", 4 },
            { "orders.qty", 3 }, { "orders.price", 25 } };
        for (const auto& [name, value] : ints)
            P.SetVar(QString::fromUtf8(name), Value(int32_t(value)));
        P.SetVar(QStringLiteral("first"), Value(QStringLiteral("Ann")));
        P.SetVar(QStringLiteral("last"), Value(QStringLiteral("Lee")));
        P.SetVar(QStringLiteral("name"), Value(QStringLiteral("admin")));
        P.SetVar(QStringLiteral("ref"), Value(QStringLiteral("A001")));
        // Evaluating every text once stops the program on one that does not parse, and means
        // BM_ExprCached works on texts the parser has already met.
        for (size_t i = 0; i < Cases.size(); ++i) {
            Texts[i] = QString::fromUtf8(Cases[i].Expr);
            P.SetExpression(Texts[i]);
            Check(P.AnalyzeExpression(), Cases[i].Expr);
        }
        for (int k = 0; k < 300; ++k) {
            for (const QString& text : Texts)
                Fresh.push_back(text + QStringLiteral(" /*%1*/").arg(k));
        }
    }
};

struct TLuaFixture {
    lua_State* L = luaL_newstate();
    std::array<int, Cases.size()> Refs {};

    TLuaFixture()
    {
        luaL_openlibs(L);
        // IF is an ordinary Lua function here, so both of its branches are evaluated before the
        // call.
        const char* setup = "a, b, c, x = 6, 4, 3, 2\n"
                            "qty, price, discount, total, items = 12, 150, 5, 10, 4\n"
                            "orders = {qty = 3, price = 25}\n"
                            "first, last, name, ref = 'Ann', 'Lee', 'admin', 'A001'\n"
                            "function IF(c, a, b) if c then return a else return b end end\n";
        Check(luaL_dostring(L, setup) == LUA_OK, "lua setup");
        for (size_t i = 0; i < Cases.size(); ++i) {
            // Loading compiles the chunk and leaves it on the stack without running it. luaL_ref
            // then pops it into the registry and returns the integer key that finds it again.
            Check(luaL_loadstring(L, Cases[i].Lua) == LUA_OK, Cases[i].Lua);
            Refs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
        }
    }
    // Closing the state also frees the registered chunks, so the references need no release of
    // their own.
    ~TLuaFixture() { lua_close(L); }
};

// Built on the first call, which the benchmarks make before their timing loop, so opening the
// database is not measured.
TExprFixture& Expr()
{
    static TExprFixture fixture;
    return fixture;
}

TLuaFixture& Lua()
{
    static TLuaFixture fixture;
    return fixture;
}

// One iteration evaluates 20 texts, and so do the other three benchmarks here. The reported time
// is for the set, not for one expression.
void BM_ExprFirst(benchmark::State& state)
{
    TExprFixture& f = Expr();
    for (auto _ : state) {
        for (size_t i = 0; i < Cases.size(); ++i) {
            f.P.SetExpression(f.Fresh[f.Next]);
            // 6,000 is a multiple of 20, so the wrap to 0 falls between passes and each pass holds
            // every case once.
            f.Next = (f.Next + 1) % f.Fresh.size();
            benchmark::DoNotOptimize(f.P.AnalyzeExpression());
        }
    }
}
BENCHMARK(BM_ExprFirst);

void BM_ExprCached(benchmark::State& state)
{
    TExprFixture& f = Expr();
    for (auto _ : state) {
        for (const QString& text : f.Texts) {
            f.P.SetExpression(text);
            benchmark::DoNotOptimize(f.P.AnalyzeExpression());
        }
    }
}
BENCHMARK(BM_ExprCached);

// Compiles and runs each text, to match a first evaluation that has to parse.
void BM_LuaLoadCall(benchmark::State& state)
{
    lua_State* L = Lua().L;
    for (auto _ : state) {
        for (const TCase& c : Cases) {
            luaL_loadstring(L, c.Lua);
            // Called with no arguments, one result and no message handler. It removes the chunk
            // and leaves exactly one value, the result or an error message, so the single pop
            // keeps the stack level either way.
            benchmark::DoNotOptimize(lua_pcall(L, 0, 1, 0));
            lua_pop(L, 1);
        }
    }
}
BENCHMARK(BM_LuaLoadCall);

void BM_LuaCall(benchmark::State& state)
{
    TLuaFixture& f = Lua();
    for (auto _ : state) {
        for (int ref : f.Refs) {
            // Pushes the chunk compiled in the fixture, so only the call itself is timed, with no
            // parsing.
            lua_rawgeti(f.L, LUA_REGISTRYINDEX, ref);
            benchmark::DoNotOptimize(lua_pcall(f.L, 0, 1, 0));
            lua_pop(f.L, 1);
        }
    }
}
BENCHMARK(BM_LuaCall);

// Pairs like with like: parsing is included on both sides here and left out of the Lua side below.
// The second target asks for less than parity: 1.4 against 2.0 gives 0.700 and just passes.
const bool FirstFigure = Bench::AddFigure("expr.first_eval_vs_lua_load", "BM_ExprFirst", "BM_LuaLoadCall", 1);
const bool CachedFigure
    = Bench::AddFigure("expr.cached_eval_vs_lua_call", "BM_ExprCached", "BM_LuaCall", 0.7);

} // namespace
} // namespace Tarquil
