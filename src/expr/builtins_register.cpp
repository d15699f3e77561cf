/*
 * Collects the built-in handlers in one table and puts them on a parser in the sequence given by
 * Order. Each name in Order is looked up in the table, its parameter count is compared with the
 * stored one, and the handler of that count goes to the parser. A new built-in therefore needs
 * both an Add call in its group and an entry in Order. The clock behind the date built-ins and the
 * converters shared by the groups are here too.
 */
#include "expr/builtins.h"
#include "expr/builtins_clock.h"
#include "expr/builtins_p.h"
#include "platform/rtl/ansicodepage.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"

#include <cmath>

namespace Tarquil {

namespace {

// Holds the one clock shared by SetBuiltinClock and BuiltinNow. It is created at first use, so it
// can be set during static initialisation, and it starts out empty, which means the system clock.
TBuiltinClock& Clock()
{
    static TBuiltinClock clock;
    return clock;
}

// PCount has to equal the count that Add stored for the name; RegisterBuiltins compares the two
// and uses it to choose the handler field.
struct TEntry {
    const char* Name;
    int PCount; // -1: open list
};

// The registration order of the library.
const TEntry Order[] = {
    { "ENCRYPT", 2 },
    { "DECRYPT", 2 },
    { "DATE", 0 },
    { "DAY", 1 },
    { "DAYOFMONTH", 1 },
    { "DAYOFWEEK", 1 },
    { "DAYOFYEAR", 1 },
    { "DaysInAMonth", 2 },
    { "HOUR", 1 },
    { "MINUTE", 1 },
    { "MONTH", 1 },
    { "NOW", 0 },
    { "SECOND", 1 },
    { "TIME", 0 },
    { "TODAY", 0 },
    { "WEEK", 1 },
    { "YEAR", 1 },
    { "ASC", 1 },
    { "ANSI", 1 },
    { "AnsiDelete", 3 },
    { "AnsiInsert", 3 },
    { "AnsiLength", 1 },
    { "AnsiMid", 3 },
    { "AnsiPos", 2 },
    { "CHR", 1 },
    { "CHAR", 1 },
    { "CODE", 1 },
    { "DELETE", 3 },
    { "DEL", 3 },
    { "DELB", 3 },
    { "FIND", 2 },
    { "FINDB", 2 },
    { "FORMAT", 2 },
    { "FormatDateTime", 2 },
    { "FormatFloat", 2 },
    { "HEX", 2 },
    { "INSERT", 3 },
    { "INS", 3 },
    { "INSB", 3 },
    { "LEN", 1 },
    { "LENB", 1 },
    { "LENGTH", 1 },
    { "LOWER", 1 },
    { "LTRIM", 1 },
    { "MID", 3 },
    { "MIDB", 3 },
    { "POS", 2 },
    { "REPLACE", 3 },
    { "REPLACEB", 3 },
    { "REPT", 2 },
    { "RTRIM", 1 },
    { "TEXT", 2 },
    { "TRIM", 1 },
    { "UPPER", 1 },
    { "VALUE", 1 },
    { "ABS", 1 },
    { "ACOS", 1 },
    { "ASIN", 1 },
    { "ATAN", 1 },
    { "CEIL", 1 },
    { "COS", 1 },
    { "EXP", 1 },
    { "FIX", 1 },
    { "FLOOR", 1 },
    { "INT", 1 },
    { "LN", 1 },
    { "LOG", 1 },
    { "MAX", 2 },
    { "MIN", 2 },
    { "PI", 0 },
    { "POWER", 2 },
    { "RAND", 1 },
    { "ROUND", 2 },
    { "SIN", 1 },
    { "SQRT", 1 },
    { "TAN", 1 },
    { "TRUNC", 1 },
    { "DateTimeToStr", 1 },
    { "DATE2STR", 1 },
    { "DateToStr", 1 },
    { "DEC2HEX", 2 },
    { "FloatToStr", 1 },
    { "HEX2DEC", 1 },
    { "HextToInt", 1 },
    { "IntToHex", 2 },
    { "IntToStr", 1 },
    { "STR2DATE", 1 },
    { "StrToDate", 1 },
    { "STR2DATETIME", 1 },
    { "StrToDateTime", 1 },
    { "StrToFloat", 1 },
    { "StrToInt", 1 },
    { "STR2TIME", 1 },
    { "StrToTime", 1 },
    { "TIME2STR", 1 },
    { "TimeToStr", 1 },
    { "STR", 1 },
    { "VAL", 1 },
    { "IsLeapYear", 1 },
    { "LEADBYTE", 2 },
    { "ISEVEN", 1 },
    { "ISNULL", 1 },
    { "ISNUMBER", 1 },
    { "ISODD", 1 },
    { "ISTEXT", 1 },
    { "TYPE", 1 },
    { "FALSE", 0 },
    { "IF", 3 },
    { "TRUE", 0 },
    { "Beep", 0 },
    { "ExtractFileDir", 1 },
    { "ExtractFileDrive", 1 },
    { "ExtractFileExt", 1 },
    { "ExtractFileName", 1 },
    { "ExtractFilePath", 1 },
    { "IMG", 2 },
    { "loCaseInsensitive", 0 },
    { "loPartialKey", 0 },
    { "MD5", 1 },
    { "VARTYPE", 1 },
    { "AnsiCompareStr", 2 },
    { "AnsiCompareText", 2 },
    { "AnsiLowerCase", 1 },
    { "AnsiUpperCase", 1 },
    { "Assigned", 1 },
    { "CompareStr", 2 },
    { "CompareText", 2 },
    { "COUNT", -1 },
    { "DBX", 0 },
    { "DEFINE", 1 },
    { "FRAC", 1 },
    { "INSTR", 2 },
    { "LIKE", 2 },
    { "NBSP", 0 },
    { "NULL", 0 },
    { "Odd", 1 },
    { "Ord", 1 },
    { "SQR", 1 },
    { "TDATE", 0 },
    { "VarIsNull", 1 },
    { "VarArrayOf", 1 },
    { "VarToStr", 1 },
    { "HTML", 1 },
    { "MyDate", 1 },
    { "MyDateTime", 1 },
    { "GetFreeRes", 0 },
    { "GetUrlContent", 1 },
    { "GetMacPhysicalAddress", 0 },
    { "GetPhysMem", 0 },
};

// Filled by the first call and constant from then on, so every parser gets its handlers from the
// same table and the pointers that Find returns stay valid.
const Builtins::TBuiltinTable& Table()
{
    static const Builtins::TBuiltinTable table = [] {
        Builtins::TBuiltinTable t;
        Builtins::AddDateBuiltins(t);
        Builtins::AddTextBuiltins(t);
        Builtins::AddAnsiBuiltins(t);
        Builtins::AddNumberBuiltins(t);
        Builtins::AddConversionBuiltins(t);
        Builtins::AddValueBuiltins(t);
        Builtins::AddFileBuiltins(t);
        Builtins::AddServiceBuiltins(t);
        return t;
    }();
    return table;
}

} // namespace

// Handlers read the clock when they are called, so a replacement also reaches parsers that were
// registered before it.
void SetBuiltinClock(TBuiltinClock clock)
{
    Clock() = std::move(clock);
}

double BuiltinNow()
{
    // The first pair of parentheses fetches the stored function and the second calls it; an empty
    // one is never called.
    return Clock() ? Clock()() : Now();
}

void RegisterBuiltins(TParser& parser)
{
    const Builtins::TBuiltinTable& table = Table();
    for (const TEntry& entry : Order) {
        const QString name = QString::fromLatin1(entry.Name);
        // The table is keyed by upper-case names, while the parser receives the spelling used in
        // Order.
        const Builtins::TBuiltin* b = table.Find(TParser::UpperName(name));
        // A missing handler or a different count raises at once, with the earlier entries already
        // on the parser. The check runs from Order to the table only: a handler without an entry
        // in Order is passed over silently.
        if (!b || b->PCount != entry.PCount)
            throw EInvalidOperation(QStringLiteral("Built-in %1 is missing").arg(name));
        switch (entry.PCount) {
        case 0:
            parser.AddFunction0Param(name, b->F0);
            break;
        case 1:
            parser.AddFunction1Param(name, b->F1);
            break;
        case 2:
            parser.AddFunction2Param(name, b->F2);
            break;
        case 3:
            parser.AddFunction3Param(name, b->F3);
            break;
        // Reached with -1, the open list, which only COUNT uses.
        default:
            parser.AddFunctionAParam(name, b->FA);
            break;
        }
    }
}

namespace Builtins {

// The type of the function picks the overload and with it the parameter count. Names that differ
// only in case share one entry, and since PCount follows the last call, a later Add decides which
// handler is used.
void TBuiltinTable::Add(const char* name, TStFunction0Param f)
{
    TBuiltin& b = FItems[TParser::UpperName(QString::fromLatin1(name))];
    b.PCount = 0;
    b.F0 = std::move(f);
}

void TBuiltinTable::Add(const char* name, TStFunction1Param f)
{
    TBuiltin& b = FItems[TParser::UpperName(QString::fromLatin1(name))];
    b.PCount = 1;
    b.F1 = std::move(f);
}

void TBuiltinTable::Add(const char* name, TStFunction2Param f)
{
    TBuiltin& b = FItems[TParser::UpperName(QString::fromLatin1(name))];
    b.PCount = 2;
    b.F2 = std::move(f);
}

void TBuiltinTable::Add(const char* name, TStFunction3Param f)
{
    TBuiltin& b = FItems[TParser::UpperName(QString::fromLatin1(name))];
    b.PCount = 3;
    b.F3 = std::move(f);
}

// Stores -1 as the count, the mark that RegisterBuiltins sends to its default branch.
void TBuiltinTable::AddList(const char* name, TStFunctionAParam f)
{
    TBuiltin& b = FItems[TParser::UpperName(QString::fromLatin1(name))];
    b.PCount = -1;
    b.FA = std::move(f);
}

// Expects the name already in upper case and does not convert it. The result points into the hash,
// so it holds only until the table changes; an unknown name gives nullptr.
const TBuiltin* TBuiltinTable::Find(const QString& upperName) const
{
    auto it = FItems.constFind(upperName);
    return it == FItems.constEnd() ? nullptr : &it.value();
}

double DateArg(const Value& v)
{
    if (v.IsText()) {
        double d = 0;
        // The number is tried first, without raising, so the text "45000" is a day count. Only a
        // text that is no number is read as a date, and that step raises if it fails too.
        if (TryStrToFloat(v.RawText(), d))
            return d;
        return v.AsDate();
    }
    return v.AsDouble();
}

// Text runs first, so Null raises before anything is encoded.
QByteArray Ansi(const Value& v)
{
    return AnsiCodePage::System().Encode(Text(v));
}

Value AnsiResult(const QByteArray& bytes)
{
    // The bytes are decoded to characters, and varString marks the value as 8-bit text.
    return Value::FromText(AnsiCodePage::System().Decode(bytes), varString);
}

Value Word(int value)
{
    return Value::FromInteger(value, varWord);
}

Value Byte(int value)
{
    return Value::FromInteger(value, varByte);
}

bool IsLeadChar(QChar c)
{
    // The range test has to come first: the cast alone would cut U+0181 to 0x81 and could take it
    // for a lead byte.
    return c.unicode() < 256 && AnsiCodePage::System().IsLeadByte(static_cast<unsigned char>(c.unicode()));
}

// Dates are left out, so TEXT can go on to its own test for varDate and FORMAT passes them as
// text.
bool IsFloatKind(VarKind kind)
{
    return kind == varDouble || kind == varCurrency || kind == varSQLTimeStampOffset || kind == varFMTBcd;
}

// Catches infinities as well as NaN: LN of 0 gives minus infinity and LN of -1 gives NaN, and both
// raise here. A finite value passes unchanged, so the call can wrap an expression.
double Finite(double value)
{
    if (!std::isfinite(value))
        throw EInvalidOperation(QStringLiteral("Invalid floating point operation"));
    return value;
}

} // namespace Builtins

} // namespace Tarquil
