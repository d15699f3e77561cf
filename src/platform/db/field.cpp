/*
 * Gives a dataset column its behaviour: attaching to a dataset, bringing input to the column's
 * type and reading the result back as text, numbers, dates or bytes. The field holds no record
 * value itself. Typed getters start from GetValue and typed setters end in SetValue, which pass
 * the work to the dataset. Convert is the one place where input is parsed, rounded and range
 * checked, with the file-local helpers doing the parsing. Methods that change the dataset's field
 * list also refresh what the dataset derives from that list.
 */
#include "field.h"

#include "dataset.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"

#include <cmath>
#include <limits>

namespace Tarquil {

TField::TField(TComponent* owner, TFieldType type)
    : TComponent(owner)
    , FDataType(type)
{
}

// Takes the field out of its dataset's list, which would otherwise keep a pointer to a destroyed
// object.
TField::~TField()
{
    if (TDataSet* dataSet = FDataSet.data())
        dataSet->RemoveField(this);
}

TDataSet* TField::DataSet() const
{
    return FDataSet.data();
}

// Both CheckInactive calls come before the first change, so if either throws the field stays with
// its old dataset. Setting the same dataset again does nothing, even while that dataset is active.
void TField::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == FDataSet.data())
        return;
    if (dataSet)
        dataSet->CheckInactive();
    if (TDataSet* old = FDataSet.data()) {
        old->CheckInactive();
        old->RemoveField(this);
    }
    // The pointer is set first, so the field already refers to its new dataset when AddField runs.
    FDataSet = dataSet;
    if (dataSet)
        dataSet->AddField(this);
}

void TField::SetFieldKind(TFieldKind kind)
{
    // Stored before the recount, so that the dataset counts the field under its new kind.
    FFieldKind = kind;
    if (TDataSet* dataSet = FDataSet.data())
        dataSet->CountCalcFields();
}

TDataSet* TField::LookupDataSet() const
{
    return FLookupDataSet.data();
}

void TField::SetLookupDataSet(TDataSet* dataSet)
{
    FLookupDataSet = dataSet;
    // The cache was filled from the previous lookup dataset, so it has to go with it.
    FLookupCache = {};
}

void TField::SetKeyFields(const QString& fields)
{
    FKeyFields = fields;
    // Both caches depend on the key field list; keeping either would look up by the old keys.
    FKeyFieldCache.clear();
    FLookupCache = {};
}

void TField::SetFieldName(const QString& name)
{
    if (FDataSet)
        FDataSet->CheckInactive();
    FFieldName = name;
}

// Searches the dataset's list on each call, so the result stays right after other fields move.
// Gives -1 without a dataset or when the field is not listed.
int TField::Index() const
{
    if (!FDataSet)
        return -1;
    const auto& fields = FDataSet->FFields;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i] == this)
            return int(i);
    return -1;
}

void TField::SetIndex(int index)
{
    if (!FDataSet)
        return;
    auto& fields = FDataSet->FFields;
    const int current = Index();
    // An index out of range moves the field to the nearest end: among 3 fields, 10 becomes 2 and
    // -5 becomes 0.
    index = std::clamp(index, 0, int(fields.size()) - 1);
    if (current < 0 || current == index)
        return;
    // Erasing first makes the index the final position: moving A to 2 in A B C D leaves B C D,
    // then gives B C A D.
    fields.erase(fields.begin() + current);
    fields.insert(fields.begin() + index, this);
    // Calculated values are held one per field in list order, so after a move they would belong to
    // the wrong fields. They are blanked, computed again, and only then are the views told of the
    // new layout.
    FDataSet->FCalcValues.assign(fields.size(), Tarquil::Value::Null());
    FDataSet->CalculateFields();
    FDataSet->DataEvent(deLayoutChange);
}

int TField::DisplayWidth() const
{
    // A width of 0 or more was set explicitly and wins; a negative one means the width follows
    // from the type.
    if (FDisplayWidth >= 0)
        return FDisplayWidth;
    switch (FDataType) {
    case ftString:
    case ftWideString:
        // Text is as wide as its declared size, or 20 when no size is known.
        return FSize > 0 ? FSize : 20;
    case ftSmallint:
        return 6;
    case ftInteger:
        return 11;
    case ftWord:
        return 5;
    case ftLargeint:
        return 15;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return 10;
    case ftBoolean:
        return 5;
    case ftDate:
    case ftTime:
        return 10;
    case ftDateTime:
    case ftTimeStamp:
        return 18;
    default:
        return 10;
    }
}

// The value kind that belongs to the field type. For the types Convert handles by name, it must
// stay in step with the kind Convert produces.
VarKind TField::ValueKind() const
{
    switch (FDataType) {
    case ftSmallint:
        return varSmallint;
    case ftInteger:
        return varInteger;
    case ftLargeint:
        return varInt64;
    case ftWord:
        return varWord;
    case ftFloat:
        return varDouble;
    case ftCurrency:
    case ftBCD:
        return varCurrency;
    case ftFMTBcd:
        return varFMTBcd;
    case ftBoolean:
        return varBoolean;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return varDate;
    case ftTimeStamp:
        return varSQLTimeStamp;
    case ftBlob:
    case ftGraphic:
        return varString;
    default:
        return varUString;
    }
}

namespace {

// Fractions round to the nearest whole number, and in the default rounding mode halves go to the
// even one: 2.5 gives 2 and 3.5 gives 4. Text must be a whole number; blanks around it are
// ignored.
int64_t IntegerOf(const Value& value)
{
    if (value.IsText())
        return StrToInt64(value.RawText().trimmed());
    if (value.Kind() == varDouble || value.Kind() == varSingle || value.Kind() == varDate
        || value.Kind() == varFMTBcd || value.Kind() == varSQLTimeStamp) {
        const double d = value.AsDouble();
        // Casting a NaN, an infinity or a double outside the 64-bit range is undefined behaviour,
        // so these are refused first. The limit lies just under 2^63, about 9.223e18.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            throw EOverflow(QStringLiteral("Arithmetic overflow"));
        return int64_t(std::nearbyint(d));
    }
    return value.AsInt64();
}

double DateOf(const Value& value, TFieldType type)
{
    if (value.IsText()) {
        const QString text = value.RawText().trimmed();
        if (type == ftDate)
            return StrToDate(text);
        if (type == ftTime)
            return StrToTime(text);
        return StrToDateTime(text);
    }
    // The whole part of the number is the day and the fraction the time of day. From 45000.75 a
    // date field keeps 45000, a time field 0.75, and the combined types keep both.
    const double d = value.AsDate();
    if (type == ftDate)
        return std::trunc(d);
    if (type == ftTime)
        return std::fabs(d - std::trunc(d));
    return d;
}

bool BooleanOf(const Value& value)
{
    if (value.IsText()) {
        const QString text = value.RawText().trimmed();
        // A non-empty beginning of the four words is accepted in either case, such as "T", "ye" or
        // "N". The words start with different letters, so no beginning is ambiguous. Empty text
        // would match them all, hence this test.
        if (!text.isEmpty()) {
            if (QStringLiteral("true").startsWith(text, Qt::CaseInsensitive)
                || QStringLiteral("yes").startsWith(text, Qt::CaseInsensitive))
                return true;
            if (QStringLiteral("false").startsWith(text, Qt::CaseInsensitive)
                || QStringLiteral("no").startsWith(text, Qt::CaseInsensitive))
                return false;
        }
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    }
    return value.AsBoolean();
}

} // namespace

// Returns the value in the field's own type, or throws when it does not parse or fit. Null and
// empty values become null for all types.
Tarquil::Value TField::Convert(const Tarquil::Value& value) const
{
    using V = Tarquil::Value;
    if (value.IsNull() || value.IsEmpty())
        return V::Null();
    // Empty text clears a number, date or Boolean field, but stays an empty text in a text or blob
    // field. Text made only of blanks does not count as empty here and goes on to the parsers.
    if (value.IsText() && value.RawText().isEmpty() && !IsTextType(FDataType) && !IsBlobType(FDataType))
        return V::Null();
    // Both bounds are allowed values. 40000 fails for ftSmallint, for example, but passes for
    // ftWord.
    auto checkRange = [this](int64_t v, int64_t low, int64_t high) {
        if (v < low || v > high)
            throw ERangeError(
                QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                    .arg(QString::number(v), DisplayName(), QString::number(low), QString::number(high)));
        return v;
    };
    switch (FDataType) {
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo:
        return V::FromText(value.AsString(), varUString);
    case ftBlob:
    case ftGraphic:
        return V::FromText(value.AsString(), varString);
    case ftSmallint:
        return V::FromInteger(checkRange(IntegerOf(value), -32768, 32767), varSmallint);
    case ftWord:
        return V::FromInteger(checkRange(IntegerOf(value), 0, 65535), varWord);
    case ftInteger:
        return V::FromInteger(checkRange(IntegerOf(value), std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max()),
            varInteger);
    case ftLargeint:
        // No range check is needed, as IntegerOf already returns a 64-bit value or throws.
        return V::FromInteger(IntegerOf(value), varInt64);
    case ftFloat:
        return V(value.IsText() ? StrToFloat(value.RawText().trimmed()) : value.AsDouble());
    case ftCurrency:
    case ftBCD:
        return V::FromCurrency(value.IsText() ? StrToCurr(value.RawText().trimmed()) : value.AsCurrency());
    case ftFMTBcd:
        return V::FromFloat(
            value.IsText() ? StrToFloat(value.RawText().trimmed()) : value.AsDouble(), varFMTBcd);
    case ftBoolean:
        return V(BooleanOf(value));
    case ftDate:
    case ftTime:
    case ftDateTime:
        return V::FromDate(DateOf(value, FDataType));
    case ftTimeStamp:
        return V::FromFloat(DateOf(value, FDataType), varSQLTimeStamp);
    case ftUnknown:
        break;
    }
    // Types without a case of their own keep the value as it came.
    return value;
}

// A field without a dataset reads as null, so the typed getters need no check for it.
Tarquil::Value TField::GetValue() const
{
    const TDataSet* dataSet = FDataSet.data();
    if (!dataSet)
        return Tarquil::Value::Null();
    // The common read in place: a data field of the current record while browsing.
    if (FFieldNo >= 0 && FFieldKind == fkData) {
        // A negative row means the shortcut does not apply; the dataset's general read then takes
        // over.
        const int row = dataSet->BrowseRow();
        if (row >= 0)
            return dataSet->CellValue(FFieldNo, row);
    }
    return dataSet->GetFieldValue(this);
}

// Unlike reading, writing to a field without a dataset is an error, so that the value is not lost
// silently.
void TField::SetValue(const Tarquil::Value& value)
{
    if (!FDataSet)
        throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
    FDataSet->SetFieldValue(this, value);
}

bool TField::IsNull() const
{
    const Tarquil::Value v = GetValue();
    return v.IsNull() || v.IsEmpty();
}

// Date types are written according to the field type, so ftDate shows no time and ftTime no date.
// Null gives a null string.
QString TField::AsString() const
{
    const Tarquil::Value v = GetValue();
    if (v.IsNull() || v.IsEmpty())
        return QString();
    switch (FDataType) {
    case ftDate:
        return DateToStr(v.RawDouble());
    case ftTime:
        return TimeToStr(v.RawDouble());
    case ftDateTime:
    case ftTimeStamp:
        return DateTimeToStr(v.RawDouble());
    case ftFMTBcd:
        return FloatToStr(v.RawDouble());
    default:
        return v.AsString();
    }
}

void TField::SetAsString(const QString& text)
{
    SetValue(Tarquil::Value(text));
}

// Null reads as 0 here and as zero or false in the getters below; use IsNull where the difference
// matters.
int32_t TField::AsInteger() const
{
    const Tarquil::Value v = GetValue();
    if (v.IsNull() || v.IsEmpty())
        return 0;
    return v.AsInteger();
}

int64_t TField::AsLargeInt() const
{
    const Tarquil::Value v = GetValue();
    if (v.IsNull() || v.IsEmpty())
        return 0;
    return v.AsInt64();
}

double TField::AsFloat() const
{
    const Tarquil::Value v = GetValue();
    if (v.IsNull() || v.IsEmpty())
        return 0;
    return v.AsDouble();
}

Currency TField::AsCurrency() const
{
    const Tarquil::Value v = GetValue();
    if (v.IsNull() || v.IsEmpty())
        return Currency {};
    return v.AsCurrency();
}

double TField::AsDateTime() const
{
    const Tarquil::Value v = GetValue();
    if (v.IsNull() || v.IsEmpty())
        return 0;
    return v.AsDate();
}

bool TField::AsBoolean() const
{
    const Tarquil::Value v = GetValue();
    if (v.IsNull() || v.IsEmpty())
        return false;
    return v.AsBoolean();
}

QByteArray TField::AsBytes() const
{
    const Tarquil::Value v = GetValue();
    if (v.IsNull() || v.IsEmpty())
        return QByteArray();
    // Blob text holds one byte per character, and Latin-1 maps codes 0 to 255 one to one, so byte
    // E9 comes back as E9. UTF-8 would turn it into two bytes.
    if (FDataType == ftBlob || FDataType == ftGraphic)
        return v.RawText().toLatin1();
    return AsString().toUtf8();
}

// The reverse of AsBytes: the encodings of the two methods must match, or blobs change on a round
// trip.
void TField::SetAsBytes(const QByteArray& bytes)
{
    if (FDataType == ftBlob || FDataType == ftGraphic)
        SetValue(Tarquil::Value::FromText(QString::fromLatin1(bytes), varString));
    else
        SetAsString(QString::fromUtf8(bytes));
}

QString TField::FormatText(bool display) const
{
    const Tarquil::Value v = GetValue();
    // For display, blobs give a placeholder whose case tells whether there is content: "(Memo)"
    // when empty, "(MEMO)" when filled. Their edit text is the content itself.
    if (IsBlobType(FDataType) && display) {
        const bool empty = v.IsNull() || v.IsEmpty() || v.RawText().isEmpty();
        const QString name = FDataType == ftGraphic ? QStringLiteral("Graphic")
            : FDataType == ftBlob                   ? QStringLiteral("Blob")
            : FDataType == ftWideMemo               ? QStringLiteral("WideMemo")
                                                    : QStringLiteral("Memo");
        return u'(' + (empty ? name : name.toUpper()) + u')';
    }
    if (v.IsNull() || v.IsEmpty())
        return QString();
    const QString format = display ? FDisplayFormat : FEditFormat;
    // Formats apply to dates and numbers only; on a text or Boolean field a format has no effect.
    if (!format.isEmpty()) {
        if (IsDateType(FDataType))
            return FormatDateTime(format, v.RawDouble());
        if (FDataType == ftCurrency || FDataType == ftBCD)
            return FormatCurr(format, v.AsCurrency());
        if (IsIntegerType(FDataType) || FDataType == ftFloat || FDataType == ftFMTBcd)
            return FormatFloat(format, v.AsDouble());
    }
    // Without a format, currency is displayed as money, while its edit text stays the plain
    // number.
    if (display && FDataType == ftCurrency)
        return FloatToStrF(v.AsDouble(), TFloatFormat::ffCurrency, 15, FormatSettings().CurrencyDecimals);
    return AsString();
}

// Judges one typed character without its place, so "1-2" passes key by key; the whole text is
// judged in Convert.
bool TField::IsValidChar(QChar c) const
{
    const char16_t u = c.unicode();
    const bool digit = u >= u'0' && u <= u'9';
    if (IsIntegerType(FDataType))
        return digit || u == u'+' || u == u'-';
    if (FDataType == ftFloat || FDataType == ftCurrency || FDataType == ftBCD || FDataType == ftFMTBcd)
        return digit || u == u'+' || u == u'-' || u == u'E' || u == u'e'
            || c == FormatSettings().DecimalSeparator;
    return true;
}

bool TField::CanModify() const
{
    if (FReadOnly || !FDataSet)
        return false;
    if (FFieldKind == fkLookup)
        return false;
    // Fields that are neither data nor lookup can be written only while the dataset is calculating
    // them.
    if (FFieldKind != fkData)
        return FDataSet->State() == dsCalcFields;
    // The field number is tested before it is used as an index. A column that has no base column
    // behind it stays read-only.
    return FDataSet->CanModify() && FFieldNo >= 0
        && !FDataSet->FFieldDefs.ItemsRef()[size_t(FFieldNo)].BaseColumn.isEmpty();
}

} // namespace Tarquil
