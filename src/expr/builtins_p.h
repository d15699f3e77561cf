#pragma once

#include "expr/myexp.h"
#include "platform/rtl/value.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace Tarquil::Builtins {

// One handler of the library; PCount -1 marks the open-list handler.
struct TBuiltin {
    int PCount = 0;
    TStFunction0Param F0;
    TStFunction1Param F1;
    TStFunction2Param F2;
    TStFunction3Param F3;
    TStFunctionAParam FA;
};

// Handlers by upper-case name; several names may share one.
class TBuiltinTable {
public:
    void Add(const char* name, TStFunction0Param f);
    void Add(const char* name, TStFunction1Param f);
    void Add(const char* name, TStFunction2Param f);
    void Add(const char* name, TStFunction3Param f);
    void AddList(const char* name, TStFunctionAParam f);
    const TBuiltin* Find(const QString& upperName) const;

private:
    QHash<QString, TBuiltin> FItems;
};

void AddDateBuiltins(TBuiltinTable& table);
void AddTextBuiltins(TBuiltinTable& table);
void AddAnsiBuiltins(TBuiltinTable& table);
void AddNumberBuiltins(TBuiltinTable& table);
void AddConversionBuiltins(TBuiltinTable& table);
void AddValueBuiltins(TBuiltinTable& table);
void AddFileBuiltins(TBuiltinTable& table);
void AddServiceBuiltins(TBuiltinTable& table);

// Argument conversions; each raises on a value that does not convert (Null included).
inline QString Text(const Value& v)
{
    return v.AsString();
}
inline double Num(const Value& v)
{
    return v.AsDouble();
}
inline int32_t Int(const Value& v)
{
    return v.AsInteger();
}
inline int64_t Int64(const Value& v)
{
    return v.AsInt64();
}
// Numbers as they are; a text as a number, else as a date and time.
double DateArg(const Value& v);
QByteArray Ansi(const Value& v);
// Bytes of the ANSI code page as 8-bit text.
Value AnsiResult(const QByteArray& bytes);
Value Word(int value);
Value Byte(int value);
// True for a character whose code is a lead byte of the ANSI code page.
bool IsLeadChar(QChar c);
// Kinds that the text and type built-ins treat as floating numbers (IsIntegerKind: value.h).
bool IsFloatKind(VarKind kind);
// Raises on a result that is not finite, as the floating-point unit would.
double Finite(double value);

} // namespace Tarquil::Builtins
