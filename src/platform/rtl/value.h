#pragma once

#include "currency.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarquil {

// Kind codes of values: the OLE Automation VARIANT codes plus the platform's own.
enum VarKind : uint16_t {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,   // 16-bit integer
    varInteger = 3,    // 32-bit integer
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,
    varDate = 7,       // days from 1899-12-30
    varOleStr = 8,
    varBoolean = 11,
    varVariant = 12,   // element kind of the evaluator's own arrays
    varShortInt = 16,  // signed byte
    varByte = 17,
    varWord = 18,
    varLongWord = 19,  // 32-bit unsigned
    varInt64 = 20,
    varString = 256,   // 8-bit text in the ANSI code page (held decoded)
    varUString = 258,  // UTF-16 text
    varSQLTimeStamp = 271,
    varSQLTimeStampOffset = 272,
    varFMTBcd = 273,
    varArray = 0x2000,
};

// The classes by which operators decide, in the order of the working-class table.
enum class ValueClass { Empty, Null, Int, Flt, Cur, Str, Bool, Date, I64 };

// The tagged variant of the expression language and of field values.
// Copies are cheap: texts are implicitly shared and arrays are shared until written (copy on write).
class Value {
public:
    Value() = default;                          // empty (0)
    Value(int32_t value);                       // 32-bit integer (3)
    Value(int64_t value);                       // 64-bit integer (20)
    Value(double value);                        // double (5)
    Value(bool value);                          // Boolean (11)
    Value(const QString& value);                // UTF-16 text (258)
    Value(const char* value) = delete;          // say QStringLiteral or QString::fromUtf8

    static Value Null();
    static Value FromCurrency(Currency value);                 // 6
    static Value FromDate(double days);                        // 7
    static Value FromText(const QString& value, VarKind kind); // 8, 256 or 258
    // An integer of kind 2, 3, 16, 17, 18, 19 or 20; EOverflow when it does not fit the kind.
    static Value FromInteger(int64_t value, VarKind kind);
    // A floating value of kind 4, 5, 7, 271, 272 or 273 (the custom kinds are held as doubles:
    // time stamps as days, BCD as its number).
    static Value FromFloat(double value, VarKind kind);
    // An array of kind 8204 with the given bounds, every element empty. ERangeError when high < low - 1.
    static Value Array(int low, int high);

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
    // out-of-range results raise EOverflow.
    QString AsString() const;       // integers decimal, floats FloatToStr, currency CurrToStr,
                                    // dates DateTimeToStr, Booleans "True"/"False", empty ""
    int32_t AsInteger() const;      // floats, currency and dates round half to even
    int64_t AsInt64() const;
    double AsDouble() const;
    Currency AsCurrency() const;
    double AsDate() const;
    bool AsBoolean() const;         // numbers: non-zero is true; texts "true"/"false" or numeric

    // Converts to the working class (not Null, not Empty) as operators do.
    Value ToClass(ValueClass cls) const;

    // The raw payloads, for code that has checked the kind.
    int64_t RawInt() const { return FInt; }
    double RawDouble() const { return FDouble; }
    const QString& RawText() const { return FText; }

    // Same kind and same payload (arrays element by element). Not the language's "=".
    bool Identical(const Value& other) const;

private:
    VarKind FKind = varEmpty;
    union {
        int64_t FInt = 0;  // integers, currency (raw), Boolean (0/1)
        double FDouble;    // floats, dates, custom kinds
    };
    QString FText;
    struct ArrayData {
        int Low = 0;
        std::vector<Value> Items;
    };
    std::shared_ptr<ArrayData> FArray;
    void Detach();
};

// The working class of a binary operation (the 9x9 table).
ValueClass WorkingClass(ValueClass left, ValueClass right);

// Operators by the value rules: both operands converted to the working class, Null makes Null,
// texts that do not convert raise EConvertError.
Value ValueAdd(const Value& left, const Value& right);       // Str: concatenation
Value ValueSubtract(const Value& left, const Value& right);  // Date - Date gives a double
Value ValueMultiply(const Value& left, const Value& right);
Value ValueDivide(const Value& left, const Value& right);    // real division; integers give a double
Value ValueIntDivide(const Value& left, const Value& right); // DIV
Value ValueModulus(const Value& left, const Value& right);   // MOD
Value ValueAnd(const Value& left, const Value& right);       // logical on Bool, bitwise on Int/I64
Value ValueOr(const Value& left, const Value& right);
Value ValueNot(const Value& operand);
Value ValueNegate(const Value& operand);

// Comparison by the value rules: texts by UTF-16 code units, Null equal to Null only and lower than
// everything else. Returns <0, 0 or >0.
int ValueCompare(const Value& left, const Value& right);

// The kind's name as the language reports it ("Integer", "String", ...).
QString VarKindName(VarKind kind);

} // namespace Tarquil
