#pragma once

#include "currency.h"

#include <QString>

#include <cstdint>
#include <type_traits>

namespace Tarquil {

// Kind codes of values: the OLE Automation VARIANT codes plus the platform's own.
enum VarKind : uint16_t {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2, // 16-bit integer
    varInteger = 3, // 32-bit integer
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,
    varDate = 7, // days from 1899-12-30
    varOleStr = 8,
    varBoolean = 11,
    varVariant = 12, // element kind of the evaluator's own arrays
    varShortInt = 16, // signed byte
    varByte = 17,
    varWord = 18,
    varLongWord = 19, // 32-bit unsigned
    varInt64 = 20,
    varString = 256, // 8-bit text in the ANSI code page (held decoded)
    varUString = 258, // UTF-16 text
    varSQLTimeStamp = 271,
    varSQLTimeStampOffset = 272,
    varFMTBcd = 273,
    varArray = 0x2000,
};

// The classes by which operators decide, in the order of the working-class table. Array stands
// outside the table: operators on arrays raise EInvalidOperation.
enum class ValueClass { Empty, Null, Int, Flt, Cur, Str, Bool, Date, I64, Array };

// The tagged variant of the expression language and of field values: 16 bytes, no heap for scalars.
// Copies are cheap: texts are shared and arrays are shared until written (copy on write).
//
// Classes of the kinds: Int 2 3 16 17, I64 18 19 20, Flt 4 5, Cur 6, Date 7, Str 8 256 258, Bool 11.
// The database kinds are held as doubles: 271 (time stamp, in days) is of class Date, 272 (time
// stamp with offset) and 273 (BCD) are numbers of class Flt.
//
// Texts convert by the process FormatSettings: to numbers by the StrToFloat syntax (to integers also
// by the StrToInt syntax, else the number rounded half to even), to currency exactly (StrToCurr),
// to dates by StrToDateTime, to Booleans from "true"/"false" in any letter case or a number.
class Value {
public:
    Value() = default; // empty (0)
    Value(int32_t value)
        : FKind(varInteger)
    {
        FInt = value;
    }
    Value(int64_t value)
        : FKind(varInt64)
    {
        FInt = value;
    }
    // qint64 (long long) where it is not int64_t
    template <typename T>
    requires(std::is_same_v<T, long long> && !std::is_same_v<long long, int64_t>) Value(T value)
        : FKind(varInt64)
    {
        FInt = value;
    }
    Value(double value)
        : FKind(varDouble)
    {
        FDouble = value;
    }
    Value(bool value)
        : FKind(varBoolean)
    {
        FInt = value ? 1 : 0;
    }
    Value(const QString& value); // UTF-16 text (258)
    Value(QString&& value);
    Value(const char* value) = delete; // say QStringLiteral or QString::fromUtf8
    Value(const Value& other)
        : FKind(other.FKind)
        , FInt(other.FInt)
    {
        if (HoldsShared())
            AddRef();
    }
    Value(Value&& other) noexcept
        : FKind(other.FKind)
        , FInt(other.FInt)
    {
        other.FKind = varEmpty;
    }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept
    {
        if (this != &other) {
            if (HoldsShared())
                Release();
            FKind = other.FKind;
            FInt = other.FInt;
            other.FKind = varEmpty;
        }
        return *this;
    }
    ~Value()
    {
        if (HoldsShared())
            Release();
    }

    static Value Null()
    {
        Value v;
        v.FKind = varNull;
        return v;
    }
    static Value FromCurrency(Currency value) // 6
    {
        Value v;
        v.FKind = varCurrency;
        v.FInt = value.Raw;
        return v;
    }
    static Value FromDate(double days) // 7
    {
        Value v(days);
        v.FKind = varDate;
        return v;
    }
    static Value FromText(const QString& value, VarKind kind); // 8, 256 or 258
    static Value FromText(QString&& value, VarKind kind);
    // An integer of kind 2, 3, 16, 17, 18, 19 or 20; EOverflow when it does not fit the kind.
    static Value FromInteger(int64_t value, VarKind kind);
    // A floating value of kind 4 (rounded to single precision), 5, 7, 271, 272 or 273.
    static Value FromFloat(double value, VarKind kind);
    // An array of kind 8204 with the given bounds, every element empty. ERangeError when high < low - 1
    // or when the array would hold more than MaxArrayLength elements.
    static Value Array(int low, int high);
    static constexpr int64_t MaxArrayLength = 1 << 22;

    VarKind Kind() const { return FKind; }
    ValueClass Class() const;
    bool IsEmpty() const { return FKind == varEmpty; }
    bool IsNull() const { return FKind == varNull; }
    bool IsArray() const { return (FKind & varArray) != 0; }
    bool IsText() const { return FKind == varOleStr || FKind == varString || FKind == varUString; }

    // Array access; ERangeError ("Variant or safe array index out of bounds") outside the bounds,
    // EInvalidOperation when the value is no array.
    int ArrayLow() const;
    int ArrayHigh() const;
    const Value& Element(int index) const;
    Value& Element(int index);

    // Conversions. Null raises EConvertError ("Could not convert variant of type (Null) into type
    // (...)"); texts convert by the process FormatSettings (EConvertError when they do not);
    // out-of-range results raise EOverflow. True is the number -1, False 0.
    QString AsString() const; // integers decimal, floats FloatToStr, currency CurrToStr,
                              // dates DateTimeToStr, Booleans "True"/"False", empty ""
    int32_t AsInteger() const; // floats, currency and dates round half to even
    int64_t AsInt64() const;
    double AsDouble() const;
    Currency AsCurrency() const;
    double AsDate() const;
    bool AsBoolean() const; // numbers: non-zero is true; texts "true"/"false" or numeric

    // Converts to the working class as operators do (Null and Empty stay as they are).
    Value ToClass(ValueClass cls) const;

    // The raw payloads, for code that has checked the kind.
    int64_t RawInt() const { return FInt; }
    double RawDouble() const { return FDouble; }
    const QString& RawText() const; // the empty text for kinds that are no text

    // Same kind and same payload (arrays element by element). Not the language's "=".
    bool Identical(const Value& other) const;

private:
    struct TTextData;
    struct TArrayData;

    VarKind FKind = varEmpty;
    union {
        int64_t FInt = 0; // integers, currency (raw), Boolean (0/1)
        double FDouble; // floats, dates, database kinds
        TTextData* FText; // kinds 8, 256, 258
        TArrayData* FArray; // arrays
    };

    // Kinds below 8 are all scalars: one test for the common numbers.
    bool HoldsShared() const { return FKind >= varOleStr && (IsText() || IsArray()); }
    void AddRef() const;
    void Release();
    void Detach();
    [[noreturn]] void CannotConvert(const char* target) const;
};

// The integer kinds: 2, 3, 16, 17, 18, 19 and 20.
inline bool IsIntegerKind(VarKind kind)
{
    switch (kind) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

// The working class of a binary operation (the 9x9 table); Array when either side is an array.
ValueClass WorkingClass(ValueClass left, ValueClass right);

// Operators by the value rules: both operands converted to the working class, Null makes Null,
// texts that do not convert raise EConvertError.
// Int results that leave 32 bits become 64-bit integers; I64 overflow, double overflow and currency
// overflow raise EOverflow; a zero divisor raises EZeroDivide; arrays raise EInvalidOperation.
Value ValueAdd(const Value& left, const Value& right); // Str: concatenation
Value ValueSubtract(const Value& left, const Value& right); // Date - Date gives a double
Value ValueMultiply(const Value& left, const Value& right);
Value ValueDivide(const Value& left, const Value& right); // real division; integers give a double
Value ValueIntDivide(const Value& left, const Value& right); // DIV, truncating
Value ValueModulus(const Value& left, const Value& right); // MOD, the sign of the dividend
Value ValueAnd(const Value& left, const Value& right); // logical on Bool, bitwise on the rest
Value ValueOr(const Value& left, const Value& right);
Value ValueNot(const Value& operand);
Value ValueNegate(const Value& operand);

// Comparison by the value rules: texts by UTF-16 code units, Null equal to Null only and lower than
// everything else. Returns <0, 0 or >0.
int ValueCompare(const Value& left, const Value& right);

// The general paths of ValueAdd and ValueCompare; the inline ones take doubles and 32-bit integers.
Value ValueAddGeneral(const Value& left, const Value& right);
Value ValueMultiplyGeneral(const Value& left, const Value& right);
int ValueCompareGeneral(const Value& left, const Value& right);

inline Value ValueAdd(const Value& left, const Value& right)
{
    if (left.Kind() == varDouble && right.Kind() == varDouble) {
        double sum = left.RawDouble() + right.RawDouble();
        if (sum - sum == 0) // finite
            return Value(sum);
    } else if (left.Kind() == varInteger && right.Kind() == varInteger) {
        int64_t sum = left.RawInt() + right.RawInt();
        if (sum == int32_t(sum))
            return Value(int32_t(sum));
    }
    return ValueAddGeneral(left, right);
}

inline Value ValueMultiply(const Value& left, const Value& right)
{
    if (left.Kind() == varInteger && right.Kind() == varInteger) {
        int64_t product = left.RawInt() * right.RawInt();
        if (product == int32_t(product))
            return Value(int32_t(product));
    }
    return ValueMultiplyGeneral(left, right);
}

inline int ValueCompare(const Value& left, const Value& right)
{
    if (left.Kind() == varDouble && right.Kind() == varDouble) {
        double a = left.RawDouble(), b = right.RawDouble();
        int order = int(a > b) - int(a < b);
        if (order != 0 || a == b) // else a NaN
            return order;
    } else if (left.Kind() == varInteger && right.Kind() == varInteger) {
        return int(left.RawInt() > right.RawInt()) - int(left.RawInt() < right.RawInt());
    }
    return ValueCompareGeneral(left, right);
}

// The kind's name as the language reports it ("Integer", "String", ...).
QString VarKindName(VarKind kind);

} // namespace Tarquil
