#pragma once

// What an evaluation ends with, to compare a text's first (interpreted) evaluation with its
// compiled ones; and built-ins that change the evaluator's names while an evaluation runs.

#include "expr/builtins_clock.h"
#include "expr/myexp.h"
#include "platform/rtl/exceptions.h"

#include <QString>

#include <typeinfo>

namespace Tarquil::ExprTest {

inline QString Describe(const Value& v)
{
    if (v.IsNull())
        return QStringLiteral("Null");
    if (v.IsArray()) {
        QString text = QStringLiteral("[%1..%2:").arg(v.ArrayLow()).arg(v.ArrayHigh());
        for (int i = v.ArrayLow(); i <= v.ArrayHigh(); ++i)
            text += (i > v.ArrayLow() ? QStringLiteral(",") : QString()) + Describe(v.Element(i));
        return text + u']';
    }
    return v.AsString();
}

struct TOutcome {
    bool Ok = false;
    QString Error;
    QString Value; // kind and text of the value the evaluator holds afterwards
    QString Thrown; // the exception's type and message, if one left the evaluation

    bool operator==(const TOutcome&) const = default;
    QString Text() const
    {
        return QStringLiteral("ok=%1 error=\"%2\" value=%3 thrown=\"%4\"").arg(Ok).arg(Error, Value, Thrown);
    }
};

// Evaluates `text` after setting the value to a mark, so that a value left unchanged shows.
inline TOutcome Evaluate(TParser& parser, const QString& text)
{
    parser.SetExpression(QStringLiteral("'mark'"));
    parser.AnalyzeExpression();
    parser.SetExpression(text);
    TOutcome outcome;
    try {
        outcome.Ok = parser.AnalyzeExpression();
    } catch (const Exception& e) {
        outcome.Thrown = QString::fromLatin1(typeid(e).name()) + u':' + e.Message();
    }
    outcome.Error = parser.Error();
    outcome.Value = QString::number(int(parser.Value().Kind())) + u':' + Describe(parser.Value());
    return outcome;
}

// Built-ins that change the names while an evaluation runs; each returns its argument:
// FLIP makes "arr" a plain number or an array again, ADDV sets "v" (adding it when missing),
// DELV removes "v", SETX sets "x", KEEP sets "x" to 99, NEWF adds the built-in LATE (twice its
// argument), AGAIN evaluates the running text once more from inside itself.
inline void AddChangingBuiltins(TParser& p)
{
    p.AddFunction1Param(QStringLiteral("FLIP"), [&p](const Value& v) {
        if (p.GetVar(QStringLiteral("arr")).IsArray()) {
            p.SetVar(QStringLiteral("arr"), Value(5));
        } else {
            Value array = Value::Array(0, 2);
            array.Element(1) = Value(20);
            p.SetVar(QStringLiteral("arr"), array);
        }
        return v;
    });
    p.AddFunction1Param(QStringLiteral("ADDV"), [&p](const Value& v) {
        p.SetVar(QStringLiteral("v"), v);
        return v;
    });
    p.AddFunction1Param(QStringLiteral("DELV"), [&p](const Value& v) {
        p.DelVar(QStringLiteral("v"));
        return v;
    });
    p.AddFunction1Param(QStringLiteral("SETX"), [&p](const Value& v) {
        p.SetVar(QStringLiteral("x"), v);
        return v;
    });
    p.AddFunction1Param(QStringLiteral("KEEP"), [&p](const Value& v) {
        p.SetVar(QStringLiteral("x"), Value(99));
        return v;
    });
    p.AddFunction1Param(QStringLiteral("NEWF"), [&p](const Value& v) {
        if (p.FindIdent(QStringLiteral("LATE")) < 0)
            p.AddFunction1Param(
                QStringLiteral("LATE"), [](const Value& w) { return Value(w.AsInteger() * 2); });
        return v;
    });
    p.AddFunction1Param(QStringLiteral("AGAIN"), [&p](const Value& v) {
        static int depth = 0;
        if (depth > 0)
            return v;
        ++depth;
        const QString saved = p.Expression();
        try {
            p.AnalyzeExpression();
        } catch (...) {
        }
        p.ClearCache();
        p.SetExpression(saved);
        --depth;
        return v;
    });
}

// The names as every evaluation of a comparison starts with them.
inline void ResetChangingNames(TParser& p)
{
    Value array = Value::Array(0, 2);
    array.Element(0) = Value(10);
    array.Element(1) = Value(20);
    array.Element(2) = Value(QStringLiteral("t"));
    // Names are removed only when a run changed what they are, so that kept programs stay bound.
    // (SetVar converts by the kind a variable holds: "v" may have become a Boolean or a date.)
    if (!p.GetVar(QStringLiteral("arr")).IsArray())
        p.DelVar(QStringLiteral("arr"));
    p.SetVar(QStringLiteral("arr"), array);
    if (p.GetVar(QStringLiteral("v")).Kind() != varInteger)
        p.DelVar(QStringLiteral("v"));
    p.SetVar(QStringLiteral("v"), Value(2));
    p.SetVar(QStringLiteral("x"), Value(1));
    p.DelVar(QStringLiteral("LATE"));
}

// The names of the evaluator's fuzz target: the library, COUNT, the variables a, n, s, d and z,
// and the built-ins above. The runs of a text are compared: built-ins whose results change from
// run to run are fixed (the clock) or left out.
inline void SetUpFuzzNames(TParser& p)
{
    SetBuiltinClock([] { return 45000.25; });
    for (const char* name : { "RAND", "GetFreeRes", "GetPhysMem", "GetUrlContent", "Beep" })
        p.DelVar(QString::fromLatin1(name));
    p.AddFunctionAParam(QStringLiteral("COUNT"), [](const Value*, int high) { return Value(int32_t(high)); });
    Value a = Value::Array(0, 2);
    a.Element(1) = Value(QStringLiteral("x"));
    p.SetVar(QStringLiteral("a"), a);
    p.SetVar(QStringLiteral("n"), Value(7));
    p.SetVar(QStringLiteral("s"), Value(QStringLiteral("text")));
    p.SetVar(QStringLiteral("d"), Value(1.5));
    p.SetVar(QStringLiteral("z"), Value::Null());
    AddChangingBuiltins(p);
}

// The first evaluation of `text` (interpreted) and two more (compiled, then kept), each from the
// same names; returns the first outcome, and sets `same` when all three agree.
inline TOutcome ColdAndCached(TParser& p, const QString& text, bool& same, TOutcome* differing = nullptr)
{
    p.ClearCache();
    ResetChangingNames(p);
    const TOutcome cold = Evaluate(p, text);
    same = true;
    for (int pass = 0; pass < 2; ++pass) {
        ResetChangingNames(p);
        const TOutcome cached = Evaluate(p, text);
        if (!(cached == cold)) {
            same = false;
            if (differing)
                *differing = cached;
        }
    }
    return cold;
}

} // namespace Tarquil::ExprTest
