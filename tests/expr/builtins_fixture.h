/*
 * Evaluates expressions in a parser and turns each outcome into short text, so a test can be a
 * table of expressions and expected strings. Run sets the expression, analyzes it and passes the
 * value to Describe, while Eval hands back the value itself for checks on kind or range. SetUp
 * fixes the clock and formats before a test and TearDown undoes both.
 */
#pragma once

#include "expr/builtins.h"
#include "expr/builtins_clock.h"
#include "expr/myexp.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/formatsettings.h"

#include <gtest/gtest.h>

#include <string>

namespace Tarquil::Test {

// One row of a table: an expression and its result as "<kind>:<text>", "<empty>", "<null>" or
// "error:<message>".
struct TBuiltinCase {
    const char* Expr;
    const char* Expected;
};

// GoogleTest finds this through the namespace of TBuiltinCase, so both must stay in the same one.
inline void PrintTo(const TBuiltinCase& c, std::ostream* os)
{
    *os << c.Expr;
}

// An evaluator with the library, a fixed clock (2014-07-30 13:45:10) and the default formats.
class TBuiltinsTest : public ::testing::Test {
protected:
    TParser P;

    void SetUp() override
    {
        ResetFormatSettings();
        SetBuiltinClock([] { return EncodeDate(2014, 7, 30) + EncodeTime(13, 45, 10, 0); });
        // The constructor registers the library.
        ASSERT_EQ(P.FindIdent(QStringLiteral("ENCRYPT")), 0);
    }
    void TearDown() override
    {
        SetBuiltinClock({});
        ResetFormatSettings();
    }

    static std::string Describe(const Value& v)
    {
        // Empty and null are tested ahead of the kind, so they print as words, also inside arrays.
        if (v.IsEmpty())
            return "<empty>";
        if (v.IsNull())
            return "<null>";
        if (v.IsArray()) {
            std::string s
                = "array[" + std::to_string(v.ArrayLow()) + ".." + std::to_string(v.ArrayHigh()) + "]";
            for (int i = v.ArrayLow(); i <= v.ArrayHigh(); ++i)
                s += " " + Describe(v.Element(i));
            return s;
        }
        return std::to_string(int(v.Kind())) + ":" + v.AsString().toStdString();
    }

    std::string Run(const QString& expr)
    {
        P.SetExpression(expr);
        // An exception gets its own prefix, so it can't pass for an expected "error:" result.
        try {
            if (!P.AnalyzeExpression())
                return "error:" + P.Error().toStdString();
        } catch (const std::exception& e) {
            return std::string("exception:") + e.what();
        }
        return Describe(P.Value());
    }
    std::string Run(const char* expr) { return Run(QString::fromUtf8(expr)); }

    Value Eval(const char* expr)
    {
        P.SetExpression(QString::fromUtf8(expr));
        // A failure here is recorded but doesn't stop the test.
        EXPECT_TRUE(P.AnalyzeExpression()) << expr << ": " << P.Error().toStdString();
        return P.Value();
    }

    template <size_t N> void RunTable(const TBuiltinCase (&cases)[N])
    {
        for (const TBuiltinCase& c : cases)
            EXPECT_EQ(Run(c.Expr), c.Expected) << c.Expr;
    }
};

} // namespace Tarquil::Test
