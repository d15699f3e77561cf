/*
 * Implements a variant value: a kind tag beside a payload that is an inline number or a pointer to
 * a reference-counted text or array record. Copies share the record, and an array is duplicated
 * only when an element is requested for writing while others still hold it. Conversions first
 * reduce the kind to a class, then switch on it, and raise an exception for a class that has no
 * meaning in the target type. Text records are recycled through a pool per thread, because they
 * are made and dropped far more often than arrays.
 */
#include "value.h"

#include "datetimetext.h"
#include "exceptions.h"
#include "floattext.h"
#include "trim.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace Tarquil {

// The constructors fill this record by position, count first and text second, so the order of the
// two fields matters. The count starts at 1 for the value that creates it.
struct Value::TTextData {
    std::atomic<int> Ref { 1 };
    QString Text;

    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;
};

// Items[0] is the element with index Low; the upper bound is not stored but follows from the size.
// These records use the ordinary heap.
struct Value::TArrayData {
    std::atomic<int> Ref { 1 };
    int Low = 0;
    std::vector<Value> Items;
};

namespace {

// A walk over a dataset makes and drops a text value per cell: each thread keeps the text records
// it released for reuse, which costs a fraction of the heap's round trip. Sanitizer builds take
// every record from the heap, so that a use after release is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool PoolTexts = false;
#elif defined(__has_feature)
constexpr bool PoolTexts = !__has_feature(address_sanitizer);
#else
constexpr bool PoolTexts = true;
#endif

// Trivially destructible, so that a release after the thread's cleanup still finds it (Closed).
struct TTextPool {
    void* Free = nullptr; // linked through each record's first word
    int Count = 0;
    // Set once the drain object is registered, so later releases skip that step.
    bool Armed = false;
    bool Closed = false;
};
// Caps what a thread holds back; a record released beyond this number goes to the heap.
constexpr int TextPoolSize = 1024;
thread_local TTextPool textPool;

// Frees the thread's pool when the thread ends; armed by the first record the pool keeps.
struct TTextPoolDrain {
    // Empty on purpose: using the thread-local object is what makes the thread run its destructor
    // at exit. Without a use the pooled records would not be freed.
    void Arm() { }
    ~TTextPoolDrain()
    {
        // Set before the list is emptied: records released later in the thread's shutdown go
        // straight to the heap, since nobody would drain them any more.
        textPool.Closed = true;
        while (void* block = textPool.Free) {
            // The link lies inside the block, so it must be read before the block is freed.
            textPool.Free = *static_cast<void**>(block);
            ::operator delete(block);
        }
        textPool.Count = 0;
    }
};
thread_local TTextPoolDrain textPoolDrain;

} // namespace

// Takes the most recently released block. Pooled blocks all come from text records, so the size
// always fits. With pooling off nothing enters the list and each request reaches the heap.
void* Value::TTextData::operator new(size_t size)
{
    TTextPool& pool = textPool;
    if (void* block = pool.Free) {
        pool.Free = *static_cast<void**>(block);
        --pool.Count;
        return block;
    }
    return ::operator new(size);
}

// The record joins the pool of the thread that releases it, which need not be the one that made
// it. The text is already destroyed at this point, so the first word is free to hold the link.
void Value::TTextData::operator delete(void* block) noexcept
{
    TTextPool& pool = textPool;
    if (PoolTexts && pool.Count < TextPoolSize && !pool.Closed) {
        if (!pool.Armed) {
            pool.Armed = true;
            textPoolDrain.Arm();
        }
        *static_cast<void**>(block) = pool.Free;
        pool.Free = block;
        ++pool.Count;
        return;
    }
    ::operator delete(block);
}

namespace {

// Gives RawText something lasting to refer to when the value holds no text.
const QString& EmptyText()
{
    static const QString empty;
    return empty;
}

[[noreturn]] void Overflow()
{
    throw EOverflow(QStringLiteral("Arithmetic overflow"));
}

[[noreturn]] void InvalidOperation()
{
    throw EInvalidOperation(QStringLiteral("Invalid variant operation"));
}

// Round half to even of a finite double.
double RoundHalfEven(double x)
{
    // The fraction from floor is never negative, so one test serves both signs. 2.5 stays at 2 and
    // 3.5 goes to 4; -2.5 has whole -3, which is odd, and goes to -2.
    double whole = std::floor(x);
    double fraction = x - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0))
        whole += 1;
    return whole;
}

int64_t DoubleToInt64(double x)
{
    if (!std::isfinite(x))
        Overflow();
    double r = RoundHalfEven(x);
    // The largest int64_t has no exact double, so the upper test is against 2^63 and excludes it;
    // -2^63 itself fits.
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0)
        Overflow();
    return int64_t(r);
}

int64_t CurrencyToInt64(Currency c)
{
    // Division truncates toward zero and the remainder carries the sign, so rounding steps away
    // from zero. 2.5 has q = 2, even, and stays; -3.5 has q = -3, odd, and becomes -4.
    int64_t q = c.Raw / Currency::Scale;
    int64_t r = c.Raw % Currency::Scale;
    int64_t twice = 2 * (r < 0 ? -r : r);
    if (twice > Currency::Scale || (twice == Currency::Scale && (q & 1) != 0))
        q += r < 0 ? -1 : 1;
    return q;
}

// Text to a 64-bit integer: the integer syntax, else a number rounded half to even.
int64_t TextToInt64(const QString& text)
{
    QString trimmed = Trim(text);
    int64_t value = 0;
    // The integer reading comes first because a double holds only 53 bits and would lose the last
    // digits of a large number. "2.5" falls through and gives 2.
    if (TryStrToInt64(trimmed, value))
        return value;
    double number = 0;
    if (!TryStrToFloat(trimmed, number))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    // A readable number too large for 64 bits raises EOverflow, not EConvertError.
    return DoubleToInt64(number);
}

double TextToDouble(const QString& text)
{
    double value = 0;
    if (!TryStrToFloat(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

QString IntegerText(int64_t value)
{
    // The longest result is 20 characters, a sign and 19 digits, so to_chars cannot run out of
    // room. It writes no terminator; the length comes from the returned pointer.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

Value::Value(const QString& value)
    : FKind(varUString)
{
    FText = new TTextData { 1, value };
}

Value::Value(QString&& value)
    : FKind(varUString)
{
    FText = new TTextData { 1, std::move(value) };
}

Value& Value::operator=(const Value& other)
{
    if (this != &other) {
        if (other.HoldsShared())
            other.AddRef();
        if (HoldsShared())
            Release();
        FKind = other.FKind;
        // The payload members share storage, so copying the integer also carries a double or a
        // record pointer across.
        FInt = other.FInt;
    }
    return *this;
}

// Valid only for a value holding a text or an array. Relaxed order is enough, since the caller's
// own reference already keeps the record alive.
void Value::AddRef() const
{
    if (IsArray())
        FArray->Ref.fetch_add(1, std::memory_order_relaxed);
    else
        FText->Ref.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// True when the caller held the last reference. A count of 1 is the caller's own reference, which
// no other thread can be copying, so the common case needs no read-modify-write.
bool DropReference(std::atomic<int>& ref)
{
    // On the short path the count stays at 1, so a true result obliges the caller to delete the
    // record. The acquire makes other holders' earlier work visible before that.
    return ref.load(std::memory_order_acquire) == 1 || ref.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

} // namespace

// Requires a text or an array. Deleting an array releases its elements in turn, nested arrays
// included.
void Value::Release()
{
    if (IsArray()) {
        if (DropReference(FArray->Ref))
            delete FArray;
    } else if (DropReference(FText->Ref)) {
        delete FText;
    }
    // Marks the value as holding nothing, so that the reference is not dropped a second time.
    FKind = varEmpty;
}

// Gives this value an array of its own before a write; the value must be an array. Only the top
// level is copied: nested texts and arrays remain shared until they are written to themselves.
void Value::Detach()
{
    if (FArray->Ref.load(std::memory_order_acquire) == 1)
        return;
    auto* copy = new TArrayData;
    copy->Low = FArray->Low;
    copy->Items = FArray->Items;
    // The old reference is given up only after its items are copied. Other holders may have let go
    // since the first check, so this can turn out to be the last one.
    if (FArray->Ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete FArray;
    FArray = copy;
}

Value Value::FromText(const QString& value, VarKind kind)
{
    return FromText(QString(value), kind);
}

Value Value::FromText(QString&& value, VarKind kind)
{
    if (kind != varOleStr && kind != varString && kind != varUString)
        throw EInvalidOperation(QStringLiteral("Invalid variant type"));
    Value v(std::move(value));
    // The three text kinds use the same record, so changing the tag is all it takes.
    v.FKind = kind;
    return v;
}

// Picks the range of the requested kind, then stores the number in 64 bits whatever the kind. 255
// fits varByte, while 256 raises EOverflow; a kind that is not an integer raises
// EInvalidOperation.
Value Value::FromInteger(int64_t value, VarKind kind)
{
    int64_t low = 0, high = 0;
    switch (kind) {
    case varSmallint:
        low = INT16_MIN, high = INT16_MAX;
        break;
    case varInteger:
        low = INT32_MIN, high = INT32_MAX;
        break;
    case varShortInt:
        low = INT8_MIN, high = INT8_MAX;
        break;
    case varByte:
        low = 0, high = UINT8_MAX;
        break;
    case varWord:
        low = 0, high = UINT16_MAX;
        break;
    case varLongWord:
        low = 0, high = UINT32_MAX;
        break;
    case varInt64:
        low = INT64_MIN, high = INT64_MAX;
        break;
    default:
        throw EInvalidOperation(QStringLiteral("Invalid variant type"));
    }
    if (value < low || value > high)
        Overflow();
    Value v(value);
    v.FKind = kind;
    return v;
}

Value Value::FromFloat(double value, VarKind kind)
{
    switch (kind) {
    case varSingle:
        // Passing through float drops the digits a single cannot hold: 0.1 becomes about
        // 0.10000000149.
        value = double(float(value));
        break;
    case varDouble:
    case varDate:
    case varSQLTimeStamp:
    case varSQLTimeStampOffset:
    case varFMTBcd:
        break;
    default:
        throw EInvalidOperation(QStringLiteral("Invalid variant type"));
    }
    Value v(value);
    v.FKind = kind;
    return v;
}

Value Value::Array(int low, int high)
{
    // Computed in 64 bits, since the span of two ints can exceed an int. Bounds 0 and -1 give
    // length 0, an allowed empty array; 0 and -2 give -1 and throw.
    int64_t length = int64_t(high) - low + 1;
    if (length < 0 || length > MaxArrayLength)
        throw ERangeError(QStringLiteral("Error creating variant or safe array"));
    Value v;
    // The record is allocated before the kind says array: if the allocation throws, the value has
    // nothing to release. Once the kind is set, a failing resize is cleaned up by the value's
    // destructor.
    v.FArray = new TArrayData;
    v.FKind = VarKind(varArray | varVariant);
    v.FArray->Low = low;
    v.FArray->Items.resize(size_t(length));
    return v;
}

// Groups the kinds by how their payload is read and converted. varWord and varLongWord count as
// I64, since 32 signed bits do not hold every varLongWord.
ValueClass Value::Class() const
{
    switch (FKind) {
    case varEmpty:
        return ValueClass::Empty;
    case varNull:
        return ValueClass::Null;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
        return ValueClass::Int;
    case varWord:
    case varLongWord:
    case varInt64:
        return ValueClass::I64;
    case varSingle:
    case varDouble:
    case varSQLTimeStampOffset:
    case varFMTBcd:
        return ValueClass::Flt;
    case varCurrency:
        return ValueClass::Cur;
    case varDate:
    case varSQLTimeStamp:
        return ValueClass::Date;
    case varOleStr:
    case varString:
    case varUString:
        return ValueClass::Str;
    case varBoolean:
        return ValueClass::Bool;
    // Any kind not listed above lands here as well, so a new scalar kind needs its own case or the
    // conversions will reject it.
    default:
        return ValueClass::Array;
    }
}

int Value::ArrayLow() const
{
    if (!IsArray())
        throw EInvalidOperation(QStringLiteral("Variant is not an array"));
    return FArray->Low;
}

int Value::ArrayHigh() const
{
    // An empty array gives Low - 1, so a loop from low to high does not run.
    return ArrayLow() + int(FArray->Items.size()) - 1;
}

const Value& Value::Element(int index) const
{
    // The 64-bit difference cannot overflow even for extreme indexes. ArrayLow throws first when
    // the value is no array.
    int64_t at = int64_t(index) - ArrayLow();
    if (at < 0 || at >= int64_t(FArray->Items.size()))
        throw ERangeError(QStringLiteral("Variant or safe array index out of bounds"));
    return FArray->Items[size_t(at)];
}

// Reuses the bounds check of the const version, then makes the array unshared. A copy of the value
// made later shares the items again, so ask for the element anew before writing after a copy.
Value& Value::Element(int index)
{
    const Value& element = std::as_const(*this).Element(index);
    // The position is worked out before Detach, which may replace the array the reference points
    // into.
    size_t at = size_t(&element - FArray->Items.data());
    Detach();
    return FArray->Items[at];
}

// Does not convert: a number or Null gives an empty text here, where AsString would format or
// throw.
const QString& Value::RawText() const
{
    return IsText() ? FText->Text : EmptyText();
}

void Value::CannotConvert(const char* target) const
{
    throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(VarKindName(FKind), QLatin1String(target)));
}

// Empty gives an empty text, but Null and arrays throw. Numbers and dates follow the process
// format settings.
QString Value::AsString() const
{
    switch (Class()) {
    case ValueClass::Empty:
        return QString();
    case ValueClass::Int:
    case ValueClass::I64:
        return IntegerText(FInt);
    case ValueClass::Flt:
        return FloatToStr(FDouble);
    case ValueClass::Cur:
        return CurrToStr(Currency::FromRaw(FInt));
    case ValueClass::Date:
        // Only varDate takes the variant form of date text; a time stamp is written as a plain
        // date and time.
        return FKind == varDate ? VarDateToStr(FDouble) : DateTimeToStr(FDouble);
    case ValueClass::Str:
        return FText->Text;
    case ValueClass::Bool:
        return FInt ? QStringLiteral("True") : QStringLiteral("False");
    default:
        CannotConvert("UnicodeString");
    }
}

int32_t Value::AsInteger() const
{
    // Checked before AsInt64 so that the message names Integer as the target and not Int64.
    if (IsNull() || IsArray())
        CannotConvert("Integer");
    int64_t value = AsInt64();
    if (value < INT32_MIN || value > INT32_MAX)
        Overflow();
    return int32_t(value);
}

int64_t Value::AsInt64() const
{
    switch (Class()) {
    case ValueClass::Empty:
        return 0;
    case ValueClass::Int:
    case ValueClass::I64:
        return FInt;
    case ValueClass::Flt:
    case ValueClass::Date:
        return DoubleToInt64(FDouble);
    case ValueClass::Cur:
        return CurrencyToInt64(Currency::FromRaw(FInt));
    case ValueClass::Str:
        return TextToInt64(FText->Text);
    case ValueClass::Bool:
        // True converts to -1, all bits set, here as in AsDouble and AsCurrency.
        return FInt ? -1 : 0;
    default:
        CannotConvert("Int64");
    }
}

double Value::AsDouble() const
{
    switch (Class()) {
    case ValueClass::Empty:
        return 0;
    case ValueClass::Int:
    case ValueClass::I64:
        // Beyond 2^53 the nearest double is taken, so the last digits may change.
        return double(FInt);
    case ValueClass::Flt:
    case ValueClass::Date:
        return FDouble;
    case ValueClass::Cur:
        return Currency::FromRaw(FInt).ToDouble();
    case ValueClass::Str:
        return TextToDouble(FText->Text);
    case ValueClass::Bool:
        return FInt ? -1 : 0;
    default:
        CannotConvert("Double");
    }
}

Currency Value::AsCurrency() const
{
    switch (Class()) {
    case ValueClass::Empty:
        return Currency();
    case ValueClass::Int:
    case ValueClass::I64:
        // Tested before scaling, as the product could leave 64 bits. Both quotients truncate
        // toward zero, so a number equal to either limit still fits.
        if (FInt > INT64_MAX / Currency::Scale || FInt < INT64_MIN / Currency::Scale)
            Overflow();
        return Currency::FromInt(FInt);
    case ValueClass::Flt:
    case ValueClass::Date:
        return Currency::FromDouble(FDouble);
    case ValueClass::Cur:
        return Currency::FromRaw(FInt);
    case ValueClass::Str: {
        Currency value;
        if (!TryStrToCurr(FText->Text, value))
            throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(FText->Text));
        return value;
    }
    case ValueClass::Bool:
        return Currency::FromInt(FInt ? -1 : 0);
    default:
        CannotConvert("Currency");
    }
}

// Text is parsed as a date and not as a number; the remaining classes use their numeric value, so
// Empty gives 0. Null and arrays are refused here to have the message name Date.
double Value::AsDate() const
{
    switch (Class()) {
    case ValueClass::Str:
        return StrToDateTime(FText->Text);
    case ValueClass::Null:
    case ValueClass::Array:
        CannotConvert("Date");
    default:
        return AsDouble();
    }
}

bool Value::AsBoolean() const
{
    switch (Class()) {
    case ValueClass::Empty:
        return false;
    case ValueClass::Int:
    case ValueClass::I64:
    case ValueClass::Cur:
    case ValueClass::Bool:
        // Currency is tested on its raw integer, so the smallest fraction already counts as true.
        return FInt != 0;
    case ValueClass::Flt:
    case ValueClass::Date:
        return FDouble != 0;
    case ValueClass::Str: {
        QString text = Trim(FText->Text);
        // The two words are tried before the number, in any letter case; "0" is then false and "2"
        // true.
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        double number = 0;
        if (!TryStrToFloat(text, number))
            throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(FText->Text));
        return number != 0;
    }
    default:
        CannotConvert("Boolean");
    }
}

Value Value::ToClass(ValueClass cls) const
{
    // A value already in the class keeps its exact kind: a varByte asked for Int stays varByte.
    // Null passes through unchanged whatever the target, so callers must still expect it in the
    // result.
    if (Class() == cls || IsNull() || cls == ValueClass::Empty)
        return *this;
    switch (cls) {
    case ValueClass::Null:
        return Null();
    case ValueClass::Int:
        return Value(AsInteger());
    case ValueClass::I64:
        return Value(AsInt64());
    case ValueClass::Flt:
        return Value(AsDouble());
    case ValueClass::Cur:
        return FromCurrency(AsCurrency());
    case ValueClass::Str:
        return Value(AsString());
    case ValueClass::Bool:
        return Value(AsBoolean());
    case ValueClass::Date:
        return FromDate(AsDate());
    // Arrays cannot be made from other values.
    default:
        InvalidOperation();
    }
}

// Compares without converting: the integer 1 and the double 1 differ, and so do equal texts of
// different text kinds. Letter case counts.
bool Value::Identical(const Value& other) const
{
    if (FKind != other.FKind)
        return false;
    if (IsText())
        return FText->Text == other.FText->Text;
    if (IsArray()) {
        if (FArray == other.FArray)
            return true;
        // The bounds belong to the identity: equal items starting at 0 and at 1 are not identical.
        if (FArray->Low != other.FArray->Low || FArray->Items.size() != other.FArray->Items.size())
            return false;
        for (size_t i = 0; i < FArray->Items.size(); ++i)
            if (!FArray->Items[i].Identical(other.FArray->Items[i]))
                return false;
        return true;
    }
    switch (Class()) {
    case ValueClass::Flt:
    case ValueClass::Date:
        // Two NaNs count as identical, although == says otherwise; without this a NaN would differ
        // from its own copy.
        return FDouble == other.FDouble || (std::isnan(FDouble) && std::isnan(other.FDouble));
    case ValueClass::Empty:
    case ValueClass::Null:
        return true;
    default:
        return FInt == other.FInt;
    }
}

QString VarKindName(VarKind kind)
{
    // The array flag is cleared before the recursive call, so it ends after one step: an array of
    // variants gives "Array Variant".
    if (kind & varArray)
        return QStringLiteral("Array ") + VarKindName(VarKind(kind & ~varArray));
    switch (kind) {
    case varEmpty:
        return QStringLiteral("Empty");
    case varNull:
        return QStringLiteral("Null");
    case varSmallint:
        return QStringLiteral("Smallint");
    case varInteger:
        return QStringLiteral("Integer");
    case varSingle:
        return QStringLiteral("Single");
    case varDouble:
        return QStringLiteral("Double");
    case varCurrency:
        return QStringLiteral("Currency");
    case varDate:
        return QStringLiteral("Date");
    case varOleStr:
        return QStringLiteral("OleStr");
    case varBoolean:
        return QStringLiteral("Boolean");
    case varVariant:
        return QStringLiteral("Variant");
    case varShortInt:
        return QStringLiteral("ShortInt");
    case varByte:
        return QStringLiteral("Byte");
    case varWord:
        return QStringLiteral("Word");
    case varLongWord:
        return QStringLiteral("LongWord");
    case varInt64:
        return QStringLiteral("Int64");
    case varString:
        return QStringLiteral("String");
    case varUString:
        return QStringLiteral("UnicodeString");
    case varSQLTimeStamp:
        return QStringLiteral("SQLTimeStamp");
    case varSQLTimeStampOffset:
        return QStringLiteral("SQLTimeStampOffset");
    case varFMTBcd:
        return QStringLiteral("FMTBcd");
    default:
        return QStringLiteral("Unknown");
    }
}

} // namespace Tarquil
