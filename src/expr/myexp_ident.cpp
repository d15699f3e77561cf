// The identifier list: variables, built-in registration and calls, and name resolution.

#include "expr/builtins.h"
#include "expr/myexp_p.h"
#include "platform/rtl/ansicodepage.h"
#include "platform/rtl/exceptions.h"

#include <utility>

namespace Tarquil {

// Keeps a parser's variables and built-ins and turns the names met in an expression into values.
// Records sit in a list, and a hash index maps each name to its slot; every addition or removal
// raises FIdentEpoch, which makes slots remembered on tokens be looked up again. During evaluation
// a listed name is read, called or indexed according to its record, and an unlisted one goes on to
// the runtime's data. Arguments and indexes are evaluated onto the value stack first, and the call
// or element access takes them from there. Records removed while an evaluation runs stay alive
// until the last one ends.
TParser::TParser(TComponent* owner)
    : TComponent(owner)
    , FFarEast(AnsiCodePage::System().FarEast())
{
    FStack.reserve(16);
    RegisterBuiltins(*this);
}

TParser::~TParser() = default;

namespace {

// Other letters, accented ones included, stay as they are. The stored names must be upper-cased by
// the same rule, or lookups would miss them.
char16_t UpperLetter(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

// FNV-1a over the code units, letters a to z as upper case.
uint32_t NameHash(QStringView name)
{
    // Names that differ only in the case of a to z hash alike, so "Total" finds TOTAL. The product
    // wraps modulo 2^32.
    uint32_t hash = 2166136261u;
    for (const QChar c : name)
        hash = (hash ^ UpperLetter(c.unicode())) * 16777619u;
    return hash;
}

// Only `name` is folded; `upper` must be upper case already.
bool SameName(const QString& upper, QStringView name)
{
    if (upper.size() != name.size())
        return false;
    const QChar* u = upper.constData();
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (u[i].unicode() != UpperLetter(name[i].unicode()))
            return false;
    }
    return true;
}

} // namespace

int TIdentIndex::Find(QStringView name, const TList& list) const
{
    if (FEntries.empty())
        return -1;
    const uint32_t hash = NameHash(name);
    const size_t mask = FEntries.size() - 1;
    // Linear probing. The walk ends because the table is at most half full, so a free entry
    // exists; the mask works because the size is a power of two.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const TEntry& entry = FEntries[i];
        if (entry.Slot < 0)
            return -1;
        if (entry.Hash == hash && SameName(list[size_t(entry.Slot)]->Name, name))
            return entry.Slot;
    }
}

void TIdentIndex::Insert(int slot, const TList& list)
{
    // Grows before inserting to keep the table at most half full: the first name allocates 64
    // entries, and the 33rd (2 * 33 > 64) doubles them to 128.
    if (2 * (FCount + 1) > int(FEntries.size())) {
        std::vector<TEntry> old(FEntries.empty() ? 64 : 2 * FEntries.size());
        old.swap(FEntries);
        const size_t mask = FEntries.size() - 1;
        for (const TEntry& entry : old) {
            if (entry.Slot < 0)
                continue;
            // The stored hash is enough to place an old entry again, and old entries have distinct
            // names, so none are compared.
            size_t i = entry.Hash & mask;
            while (FEntries[i].Slot >= 0)
                i = (i + 1) & mask;
            FEntries[i] = entry;
        }
    }
    const QString& name = list[size_t(slot)]->Name;
    const uint32_t hash = NameHash(name);
    const size_t mask = FEntries.size() - 1;
    size_t i = hash & mask;
    for (; FEntries[i].Slot >= 0; i = (i + 1) & mask) {
        // The earlier record keeps the name, and the count stays as it was.
        if (FEntries[i].Hash == hash && SameName(list[size_t(FEntries[i].Slot)]->Name, name))
            return;
    }
    FEntries[i] = TEntry { hash, slot };
    ++FCount;
}

void TIdentIndex::Clear()
{
    FEntries.clear();
    FCount = 0;
}

int TParser::FindIdent(const QString& name) const
{
    return FIdentIndex.Find(name, eIdentList);
}

void TParser::AppendIdent(std::unique_ptr<TStIdentRec> rec)
{
    eIdentList.push_back(std::move(rec));
    // The record must be in the list first, as Insert reads its name from there.
    FIdentIndex.Insert(int(eIdentList.size()) - 1, eIdentList);
    ++FIdentEpoch;
}

// Erasing a record shifts all later slots down by one, and freeing a single entry could cut a
// probe chain, so the whole index is made anew.
void TParser::RebuildIndex()
{
    FIdentIndex.Clear();
    for (size_t i = 0; i < eIdentList.size(); ++i)
        FIdentIndex.Insert(int(i), eIdentList);
    ++FIdentEpoch;
}

// A new name takes the type of its value, while an existing variable mostly keeps the type it
// holds: one holding the integer 5 that is set to the text "12" becomes the integer 12. Built-ins
// are left alone. An existing record stays in its slot, so the epoch does not change.
void TParser::SetVar(const QString& name, const Tarquil::Value& value)
{
    const int index = FindIdent(name);
    if (index < 0) {
        auto rec = std::make_unique<TStIdentRec>();
        rec->Name = UpperName(name);
        rec->Value = value;
        rec->Kind = value.IsArray() ? ikArray : ikConstant;
        AppendIdent(std::move(rec));
        return;
    }
    TStIdentRec& rec = *eIdentList[size_t(index)];
    if (rec.Kind == ikFunction)
        return;
    // Writes go to the host's own variable when the record has an address, else to the record.
    Tarquil::Value& current = rec.Kind == ikVariable && rec.VarAddr ? *rec.VarAddr : rec.Value;
    // An array is replaced as a whole, even by a plain value. Kind then no longer tells whether
    // the record holds an array, which is why readers ask the value itself.
    if (current.IsArray()) {
        current = value;
        return;
    }
    switch (current.Kind()) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        current = Tarquil::Value(value.AsInteger());
        break;
    case varSingle:
    case varDouble:
    case varCurrency:
    case varSQLTimeStampOffset:
    case varFMTBcd:
        current = Tarquil::Value(value.AsDouble());
        break;
    // Dates, texts, empty and Null take the new value together with its type.
    case varDate:
    case varOleStr:
    case varString:
    case varUString:
    case varEmpty:
    case varNull:
        current = value;
        break;
    case varBoolean:
        current = Tarquil::Value(value.AsBoolean());
        break;
    default:
        break; // the data layer's time stamp keeps its value
    }
}

// An unlisted name gives Null; names of data are not searched here.
Tarquil::Value TParser::GetVar(const QString& name) const
{
    const int index = FindIdent(name);
    if (index < 0)
        return Tarquil::Value::Null();
    const TStIdentRec& rec = *eIdentList[size_t(index)];
    if (rec.Kind == ikVariable && rec.VarAddr)
        return *rec.VarAddr;
    return rec.Value;
}

// Does not create the array: an unlisted name is ignored, so SetVar must have stored one first.
void TParser::SetAry(const QString& name, int index, const Tarquil::Value& value)
{
    const int slot = FindIdent(name);
    if (slot < 0)
        return;
    eIdentList[size_t(slot)]->Value.Element(index) = value;
}

void TParser::DelVar(const QString& name)
{
    const int index = FindIdent(name);
    if (index < 0)
        return;
    // A record in use by a running evaluation is freed when that evaluation ends.
    if (FActive > 0)
        FRetiredIdents.push_back(std::move(eIdentList[size_t(index)]));
    eIdentList.erase(eIdentList.begin() + index);
    RebuildIndex();
}

// Removes the built-ins as well as the variables.
void TParser::ClearIdentifiers()
{
    if (FActive > 0) {
        for (auto& rec : eIdentList)
            FRetiredIdents.push_back(std::move(rec));
    }
    eIdentList.clear();
    RebuildIndex();
}

bool TParser::AddFunction(const QString& name, int pCount, TStIdentRec&& handler)
{
    // Any listed name blocks the registration, a variable as much as a built-in. The error stays
    // readable until the next evaluation clears it.
    if (FindIdent(name) >= 0) {
        SetError(QStringLiteral("Duplicate identifier"));
        return false;
    }
    auto rec = std::make_unique<TStIdentRec>(std::move(handler));
    rec->Name = UpperName(name);
    rec->Kind = ikFunction;
    rec->PCount = pCount;
    AppendIdent(std::move(rec));
    return true;
}

void TParser::AddFunction0Param(const QString& name, TStFunction0Param handler)
{
    TStIdentRec rec;
    rec.Func0Addr = std::move(handler);
    AddFunction(name, 0, std::move(rec));
}

void TParser::AddFunction1Param(const QString& name, TStFunction1Param handler)
{
    TStIdentRec rec;
    rec.Func1Addr = std::move(handler);
    AddFunction(name, 1, std::move(rec));
}

void TParser::AddFunction2Param(const QString& name, TStFunction2Param handler)
{
    TStIdentRec rec;
    rec.Func2Addr = std::move(handler);
    AddFunction(name, 2, std::move(rec));
}

void TParser::AddFunction3Param(const QString& name, TStFunction3Param handler)
{
    TStIdentRec rec;
    rec.Func3Addr = std::move(handler);
    AddFunction(name, 3, std::move(rec));
}

void TParser::AddFunction4Param(const QString& name, TStFunction4Param handler)
{
    TStIdentRec rec;
    rec.Func4Addr = std::move(handler);
    AddFunction(name, 4, std::move(rec));
}

void TParser::AddFunctionAParam(const QString& name, TStFunctionAParam handler)
{
    TStIdentRec rec;
    rec.FuncAAddr = std::move(handler);
    // Registered with one parameter because the list is written as one array argument, as in F([3,
    // 8]). CallFunction tests FuncAAddr before it looks at PCount.
    AddFunction(name, 1, std::move(rec));
}

void TParser::TEvaluation::ParseArgs(int count, int site)
{
    // A built-in without parameters is written as a bare name; parentheses after it are not read
    // here.
    if (count < 1)
        return;
    if (FToken != tcLParen) {
        GrammarError(TGrammarError::LeftParenthesis);
        return;
    }
    ArgsFrom(0, count, site);
}

// The argument list from argument `index` on.
void TParser::TEvaluation::ArgsFrom(int index, int count, int site)
{
    for (; index < count; ++index) {
        // Steps over the opening parenthesis the first time and over the separating comma after
        // that.
        NextToken();
        Part<&TEvaluation::ParseExpr>(TExprFrameKind::Argument, tcEnd, index, count, site);
        if (!ArgsAfter(index, count))
            return;
    }
    ArgsClose();
}

// After argument `index`: false when the separator is missing.
bool TParser::TEvaluation::ArgsAfter(int index, int count)
{
    // The token after the last argument is left to ArgsClose, which expects the closing
    // parenthesis.
    if (index < count - 1 && FToken != tcComma) {
        GrammarError(TGrammarError::ListSeparator);
        return false;
    }
    return true;
}

void TParser::TEvaluation::ArgsClose()
{
    if (FToken != tcRParen) {
        GrammarError(TGrammarError::RightParenthesis);
        return;
    }
    NextToken();
}

// Takes the arguments off the stack and leaves one result in their place. A standard exception
// thrown inside, by the handler included, becomes a recorded error and goes no further.
void TParser::TEvaluation::CallFunction(const TStIdentRec& rec)
{
    try {
        Value result;
        if (rec.FuncAAddr) {
            const Value arg = Pop();
            if (!arg.IsArray())
                throw EInvalidOperation(QStringLiteral("Variant is not an array"));
            std::vector<Value> list;
            // The handler sees the elements from index 0 whatever the array's bounds: an array
            // over 3 to 5 arrives as three values with high 2.
            for (int i = arg.ArrayLow(); i <= arg.ArrayHigh(); ++i)
                list.push_back(arg.Element(i));
            result = rec.FuncAAddr(list.data(), int(list.size()) - 1);
        } else {
            const size_t n = eStack.size();
            const size_t count = size_t(rec.PCount);
            if (count >= 1 && count <= 4 && n >= count) {
                // The arguments are read where they stand: an evaluation run by the handler has a
                // stack of its own. They are dropped once the handler has returned.
                const Value* a = eStack.data() + (n - count);
                switch (count) {
                case 1:
                    result = rec.Func1Addr(a[0]);
                    break;
                case 2:
                    result = rec.Func2Addr(a[0], a[1]);
                    break;
                case 3:
                    result = rec.Func3Addr(a[0], a[1], a[2]);
                    break;
                default:
                    result = rec.Func4Addr(a[0], a[1], a[2], a[3]);
                    break;
                }
                // The result replaces the first argument: with 5 values and 2 arguments the stack
                // shrinks to 4 and the last slot takes the result.
                eStack.resize(n - count + 1);
                eStack.back() = std::move(result);
                return;
            }
            // Reached without parameters or with too few values stacked; Pop then records the
            // stack error and supplies an empty Value. Arguments come off last first.
            switch (rec.PCount) {
            case 0:
                result = rec.Func0Addr();
                break;
            case 1: {
                const Value v1 = Pop();
                result = rec.Func1Addr(v1);
                break;
            }
            case 2: {
                const Value v2 = Pop();
                const Value v1 = Pop();
                result = rec.Func2Addr(v1, v2);
                break;
            }
            case 3: {
                const Value v3 = Pop();
                const Value v2 = Pop();
                const Value v1 = Pop();
                result = rec.Func3Addr(v1, v2, v3);
                break;
            }
            case 4: {
                const Value v4 = Pop();
                const Value v3 = Pop();
                const Value v2 = Pop();
                const Value v1 = Pop();
                result = rec.Func4Addr(v1, v2, v3, v4);
                break;
            }
            default:
                throw EInvalidOperation(QStringLiteral("Too many arguments"));
            }
        }
        Push(std::move(result));
    } catch (const std::exception&) {
        SetError(QStringLiteral("Numeric error"));
    }
}

void TParser::TEvaluation::ResolveIdent(const TExprTok& tok) const
{
    // A miss is remembered too, as -1, so an unlisted name is not searched for again within the
    // same epoch.
    tok.Ident = P.FIdentIndex.Find(tok.Upper, P.eIdentList);
    tok.IdentEpoch = P.FIdentEpoch;
}

void TParser::TEvaluation::ParseIdentifier()
{
    const TExprTok& tok = Current();
    if (C) [[unlikely]] {
        CompileIdentifier(tok, FPos);
        return;
    }
    // The name's token is held by reference before moving on, because what follows it decides
    // between a plain value and an indexed element.
    NextToken();
    IdentifierAfterName(tok);
}

// A listed name holding a plain value is read here; calls, variables, indexed arrays and the
// names of data go the longer way.
void TParser::TEvaluation::IdentifierAfterName(const TExprTok& tok)
{
    if (tok.IdentEpoch != P.FIdentEpoch) [[unlikely]]
        ResolveIdent(tok);
    if (tok.Ident < 0) [[unlikely]] {
        ParseUnlisted(tok);
        return;
    }
    const TStIdentRec* rec = P.eIdentList[size_t(tok.Ident)].get();
    // An array without a following "[" is pushed whole, for instance as the argument of an
    // open-list built-in.
    if ((rec->Kind == ikConstant || rec->Kind == ikArray) && !(FToken == tcLArray && rec->Value.IsArray()))
        Push(rec->Value);
    else
        ParseListed(tok, rec);
}

void TParser::TEvaluation::ParseListed(const TExprTok& tok, const TStIdentRec* rec)
{
    switch (rec->Kind) {
    case ikFunction:
        ParseArgs(rec->PCount, -1);
        // An argument may run code that deletes this very record. `rec` stays valid because DelVar
        // and ClearIdentifiers retire records while an evaluation is active.
        CallFunction(*rec);
        return;
    case ikVariable:
        // Reads the host's variable at this moment; a record without an address gives an empty
        // Value.
        Push(rec->VarAddr ? *rec->VarAddr : Value());
        return;
    default:
        break;
    }
    // An array followed by "[": its element. Array-ness follows the value the variable holds now.
    NextToken();
    ParseExpr();
    IndexElement(tok, nullptr);
    NextToken(); // the closing bracket, taken unchecked
}

// The index is on the stack. The index expression may have run code that changed the list: the
// name is looked up again unless the list is the one `bound` was compiled against.
void TParser::TEvaluation::IndexElement(const TExprTok& tok, const TStIdentRec* bound)
{
    // An index that does not convert raises here, outside CallFunction, and so leaves the
    // evaluation as an exception.
    const int index = Pop().AsInteger();
    const TStIdentRec* rec = bound;
    if (!rec || !FProgram || FProgram->Epoch != P.FIdentEpoch) {
        const int slot = P.FIdentIndex.Find(tok.Upper, P.eIdentList);
        rec = slot >= 0 ? P.eIdentList[size_t(slot)].get() : nullptr;
    }
    // A name that its own index expression has deleted reads as Null.
    if (rec)
        Push(std::as_const(rec->Value).Element(index));
    else
        Push(Value::Null());
}

void TParser::TEvaluation::ParseUnlisted(const TExprTok& tok)
{
    if (ParseDataSetMember(tok))
        return;
    SetError(QStringLiteral("Unknown function identifier"), tok.Text);
}

} // namespace Tarquil
