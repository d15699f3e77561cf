/*
 * Registers constants, null and type tests, IF, and some names that yield nothing. The handlers
 * keep no state and answer from their arguments alone, mostly by the kind or the null flag of a
 * Value. An empty Value() is distinct from Null, and Assigned tests for both.
 */
#include "expr/builtins_p.h"
#include "platform/rtl/exceptions.h"

namespace Tarquil::Builtins {

void AddValueBuiltins(TBuiltinTable& t)
{
    t.Add("TRUE", TStFunction0Param([] { return Value(true); }));
    t.Add("FALSE", TStFunction0Param([] { return Value(false); }));
    t.Add("NULL", TStFunction0Param([] { return Value::Null(); }));
    // This is the six-character HTML reference, not the single no-break space, so it counts as 6
    // in LEN.
    t.Add("NBSP", TStFunction0Param([] { return Value(QStringLiteral("&#160;")); }));
    t.Add("DBX", TStFunction0Param([] { return Value(false); }));
    t.Add("loCaseInsensitive", TStFunction0Param([] { return Byte(0); }));
    t.Add("loPartialKey", TStFunction0Param([] { return Byte(1); }));
    // a and b both arrive as finished values, so errors and side effects of the branch not chosen
    // still happen.
    t.Add("IF", TStFunction3Param([](const Value& c, const Value& a, const Value& b) {
        return c.AsBoolean() ? a : b;
    }));
    const TStFunction1Param isNull = [](const Value& v) { return Value(v.IsNull()); };
    t.Add("ISNULL", isNull);
    t.Add("VarIsNull", isNull);
    t.Add("DEFINE", TStFunction1Param([](const Value& v) { return Value(!v.IsNull()); }));
    t.Add("Assigned", TStFunction1Param([](const Value& v) { return Value(!v.IsNull() && !v.IsEmpty()); }));
    // Kinds are reported in groups: an integer of whatever width is "varInteger", and varOleStr
    // shares "varString" with varString. Null and other kinds outside the groups give an empty
    // Value.
    const TStFunction1Param type = [](const Value& v) {
        if (IsIntegerKind(v.Kind()))
            return Value(QStringLiteral("varInteger"));
        if (IsFloatKind(v.Kind()))
            return Value(QStringLiteral("varDouble"));
        if (v.Kind() == varOleStr || v.Kind() == varString)
            return Value(QStringLiteral("varString"));
        if (v.Kind() == varUString)
            return Value(QStringLiteral("varUString"));
        return Value();
    };
    t.Add("TYPE", type);
    t.Add("VARTYPE", type);
    t.AddList("COUNT", TStFunctionAParam([](const Value*, int high) {
        // An empty list arrives with high at -1. Otherwise the answer is the highest index itself,
        // 2 for three elements.
        if (high < 0)
            throw ERangeError(QStringLiteral("The list is empty"));
        return Value(int32_t(high));
    }));
    t.Add("VarArrayOf", TStFunction1Param([](const Value& v) {
        // The bounds 0 to 0 give an array with exactly one element.
        Value array = Value::Array(0, 0);
        array.Element(0) = v;
        return array;
    }));
    // Registered names that yield no value; their arguments are still evaluated.
    const TStFunction1Param none1 = [](const Value&) { return Value(); };
    t.Add("CODE", none1);
    t.Add("ISTEXT", none1);
    t.Add("LOG", none1);
    t.Add("FIX", none1);
    t.Add("REPT", TStFunction2Param([](const Value&, const Value&) { return Value(); }));
}

} // namespace Tarquil::Builtins
