#include "expr/builtins_p.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/floattext.h"
#include "platform/rtl/format.h"

namespace Tarquil::Builtins {

namespace {

// FORMAT passes integers as integers of their own width (the 64-bit kind as 64-bit, the others as
// 32-bit, so "%x" of -1 is FFFFFFFF), the floating kinds as doubles, and anything else as text.
Value FormatArgument(const Value& x)
{
    switch (x.Kind()) {
    case varSmallint:
    case varInteger:
    case varByte:
    case varWord:
        return Value(int32_t(x.RawInt()));
    case varInt64:
        return Value(x.RawInt());
    default:
        if (IsFloatKind(x.Kind()))
            return Value(x.AsDouble());
        return Value(x.AsString());
    }
}

} // namespace

void AddConversionBuiltins(TBuiltinTable& t)
{
    t.Add("IntToStr", TStFunction1Param([](const Value& v) { return Value(Value(Int64(v)).AsString()); }));
    t.Add("FloatToStr", TStFunction1Param([](const Value& v) { return Value(FloatToStr(Num(v))); }));
    t.Add("StrToInt", TStFunction1Param([](const Value& v) { return Value(StrToInt(Text(v))); }));
    t.Add("StrToFloat", TStFunction1Param([](const Value& v) { return Value(StrToFloat(Text(v))); }));
    // HEX and DEC2HEX are separate handlers of the same rule.
    t.Add("HEX", TStFunction2Param([](const Value& v, const Value& digits) {
        return Value(IntToHex(Int64(v), Int(digits)));
    }));
    t.Add("DEC2HEX", TStFunction2Param([](const Value& v, const Value& digits) {
        return Value(IntToHex(Int64(v), Int(digits)));
    }));
    t.Add("IntToHex", TStFunction2Param([](const Value& v, const Value& digits) {
        return Value(IntToHex(Int64(v), Int(digits)));
    }));
    const TStFunction1Param hexToDec = [](const Value& v) {
        // Every character that is no hexadecimal digit is skipped; 32-bit arithmetic wraps.
        uint32_t value = 0;
        bool any = false;
        for (QChar c : Text(v)) {
            const char16_t u = c.unicode();
            int digit = -1;
            if (u >= u'0' && u <= u'9')
                digit = u - u'0';
            else if (u >= u'A' && u <= u'F')
                digit = u - u'A' + 10;
            else if (u >= u'a' && u <= u'f')
                digit = u - u'a' + 10;
            if (digit < 0)
                continue;
            // "1F" gives 1, then 1 * 16 + 15 = 31. Only the last eight digits count, as older ones
            // are shifted out of the 32 bits.
            value = value * 16 + uint32_t(digit);
            any = true;
        }
        // The cast to signed makes "FFFFFFFF" come back as -1. A text without a single hexadecimal
        // digit gives a byte 0, which is another kind than the 32-bit integer of a real result.
        return any ? Value(int32_t(value)) : Byte(0);
    };
    t.Add("HEX2DEC", hexToDec);
    t.Add("HextToInt", hexToDec);
    t.Add("FormatFloat", TStFunction2Param([](const Value& pattern, const Value& x) {
        // A Null number stays Null, and the pattern is then not read at all.
        return x.IsNull() ? Value() : Value(FormatFloat(Text(pattern), Num(x)));
    }));
    t.Add("FORMAT", TStFunction2Param([](const Value& format, const Value& x) {
        // Null gives an empty text here, where FormatFloat gives Null.
        if (x.IsNull())
            return Value(QString());
        return Value(Format(Text(format), { FormatArgument(x) }));
    }));
    t.Add("TEXT", TStFunction2Param([](const Value& pattern, const Value& x) {
        if (IsIntegerKind(x.Kind()) || IsFloatKind(x.Kind()))
            return Value(FormatFloat(Text(pattern), x.AsDouble()));
        if (x.Kind() == varDate)
            return Value(FormatDateTime(Text(pattern), x.AsDouble()));
        return Value(QString());
    }));
}

} // namespace Tarquil::Builtins
