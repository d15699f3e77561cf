// Searches on the record cache: Locate, Lookup, bookmarks, keys.
#include "dataset.h"
#include "field.h"
#include "platform/rtl/exceptions.h"

#include <QtEndian>

#include <cstring>

namespace Tarquil {

// Turns a list such as "A; B" into fields in the order given, trimming blanks and skipping empty
// parts, so "A;;B" gives two fields. A list without any name throws, so callers can count on at
// least one field.
std::vector<TField*> TDataSet::ResolveFields(const QString& names) const
{
    std::vector<TField*> fields;
    for (const QString& part : names.split(u';')) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        fields.push_back(FieldByName(name));
    }
    if (fields.empty())
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(names));
    return fields;
}

// Returns the cache row, not the visible position, of a visible record that matches all keys, or
// -1. There must be one value per field, which KeyList ensures for Locate and Lookup. The partial
// option applies to every text key, not just to the last one.
int TDataSet::FindRecord(
    const std::vector<TField*>& fields, const std::vector<Value>& values, TLocateOptions options) const
{
    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool partial = (options & loPartialKey) != 0;
    struct Key {
        int Column;
        bool Text;
        bool Null;
        QString TextValue;
        Value Converted;
    };
    std::vector<Key> keys;
    for (size_t i = 0; i < fields.size(); ++i) {
        TField* field = fields[i];
        if (field->FieldKind() != fkData || field->FieldNo() < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' cannot be searched").arg(field->FieldName()));
        // A null or empty value becomes a null key, which matches null cells and nothing else.
        Key key { field->FieldNo(), IsTextType(field->DataType()), values[i].IsNull() || values[i].IsEmpty(),
            {}, {} };
        if (!key.Null) {
            if (key.Text) {
                key.TextValue = values[i].AsString();
            } else {
                try {
                    key.Converted = field->Convert(values[i]);
                } catch (const Exception&) {
                    return -1; // a key of the wrong kind matches nothing
                }
                key.Null = key.Converted.IsNull();
            }
        }
        keys.push_back(std::move(key));
    }
    // One text key: the cache scans its own buffer.
    if (keys.size() == 1 && keys.front().Text && !keys.front().Null) {
        // A hit may lie on a row that is not visible now. It is passed over and the scan resumes
        // one row further: with hits at row 3 (hidden) and row 7, the result is 7.
        for (int from = 0;;) {
            const int row = FCache.FindText(keys.front().Column, keys.front().TextValue, from, cs, partial);
            if (row < 0 || PositionOf(row) >= 0)
                return row;
            from = row + 1;
        }
    }
    const int rows = VisibleCount();
    for (int position = 0; position < rows; ++position) {
        const int row = RowAt(position);
        bool match = true;
        for (const Key& key : keys) {
            const bool cellNull = FCache.IsNull(key.Column, row);
            // Null matches null and no other value, so the comparisons below see two real values.
            if (key.Null || cellNull) {
                match = key.Null && cellNull;
            } else if (key.Text) {
                const TCellText cell = FCache.Text(key.Column, row);
                match = partial ? cell.StartsWith(key.TextValue, cs) : cell.Compare(key.TextValue, cs) == 0;
            } else {
                match = ValueCompare(CellValue(key.Column, row), key.Converted) == 0;
            }
            if (!match)
                break;
        }
        if (match)
            return row;
    }
    return -1;
}

namespace {

// Makes one key per field out of a single value or an array with any lower bound. A count that
// differs from the fields throws here, because FindRecord indexes the values by field.
std::vector<Value> KeyList(const Value& values, size_t count)
{
    std::vector<Value> list;
    if (values.IsArray()) {
        for (int i = values.ArrayLow(); i <= values.ArrayHigh(); ++i)
            list.push_back(values.Element(i));
    } else {
        list.push_back(values);
    }
    if (list.size() != count)
        throw EDatabaseError(
            QStringLiteral("%1 key values given for %2 key fields").arg(list.size()).arg(count));
    return list;
}

} // namespace

bool TDataSet::Locate(const QString& keyFields, const Value& keyValues, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    const std::vector<TField*> fields = ResolveFields(keyFields);
    const int row = FindRecord(fields, KeyList(keyValues, fields.size()), options);
    // A miss returns before the scroll events, so the current record stays where it is.
    if (row < 0)
        return false;
    DoBeforeScroll();
    // The cursor moves between the two scroll events, and the calculated fields are refreshed for
    // the new record before listeners are told of it.
    FCurrent = row;
    FBof = FEof = false;
    CalculateFields();
    DataEvent(deDataSetChange);
    DoAfterScroll();
    return true;
}

// Reads from a matching record without moving the cursor or raising events. Text must match whole
// and in case, as no options are passed. One result field gives a plain value, several give a
// zero-based array in the order of resultFields, and a miss gives null.
Value TDataSet::Lookup(const QString& keyFields, const Value& keyValues, const QString& resultFields)
{
    CheckActive();
    const std::vector<TField*> fields = ResolveFields(keyFields);
    const std::vector<TField*> results = ResolveFields(resultFields);
    const int row = FindRecord(fields, KeyList(keyValues, fields.size()), 0);
    if (row < 0)
        return Value::Null();
    if (results.size() == 1)
        return RowValue(row, results.front());
    Value array = Value::Array(0, int(results.size()) - 1);
    for (size_t i = 0; i < results.size(); ++i)
        array.Element(int(i)) = RowValue(row, results[i]);
    return array;
}

// A bookmark holds the row's identity and, as a hint, its position when it was taken.
namespace {

// Packs twelve bytes, low byte first: the id in bytes 0 to 7, the row in bytes 8 to 11.
// DecodeBookmark depends on this layout and refuses any other length.
TBookmark EncodeBookmark(int64_t id, int row)
{
    TBookmark bookmark(12, '\0');
    qToLittleEndian<qint64>(id, bookmark.data());
    qToLittleEndian<qint32>(row, bookmark.data() + 8);
    return bookmark;
}

} // namespace

TBookmark TDataSet::GetBookmark() const
{
    // A record still being inserted has no row identity yet, so it gets an empty bookmark.
    if (!Active() || FCurrent < 0 || FState == dsInsert)
        return TBookmark();
    return EncodeBookmark(FCache.RowId(FCurrent), FCurrent);
}

TBookmark TDataSet::BookmarkAt(int position) const
{
    if (!Active() || position < 0 || position >= VisibleCount())
        return TBookmark();
    const int row = RowAt(position);
    return EncodeBookmark(FCache.RowId(row), row);
}

namespace {

bool DecodeBookmark(const TBookmark& bookmark, int64_t& id, int& hint)
{
    if (bookmark.size() != 12)
        return false;
    id = qFromLittleEndian<qint64>(bookmark.constData());
    hint = qFromLittleEndian<qint32>(bookmark.constData() + 8);
    return true;
}

} // namespace

// The row must still be in the cache and also be visible; a row hidden from view makes the
// bookmark invalid.
bool TDataSet::BookmarkValid(const TBookmark& bookmark) const
{
    int64_t id = 0;
    int hint = 0;
    return Active() && DecodeBookmark(bookmark, id, hint) && PositionOf(FCache.FindRow(id, hint)) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    CheckActive();
    int64_t id = 0;
    int hint = 0;
    const int row = DecodeBookmark(bookmark, id, hint) ? FCache.FindRow(id, hint) : -1;
    if (PositionOf(row) < 0)
        throw EDatabaseError(QStringLiteral("Record not found"));
    CheckBrowseMode();
    DoBeforeScroll();
    FCurrent = row;
    FBof = FEof = false;
    CalculateFields();
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

// Orders by cache row, not by visible position. A bookmark that cannot be resolved counts as -1
// and so sorts before every row found; two of them compare equal.
int TDataSet::CompareBookmarks(const TBookmark& left, const TBookmark& right) const
{
    int64_t id = 0;
    int hint = 0;
    const int a = DecodeBookmark(left, id, hint) ? FCache.FindRow(id, hint) : -1;
    const int b = DecodeBookmark(right, id, hint) ? FCache.FindRow(id, hint) : -1;
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Gives the key cells in the order of the field definitions, the order in which FindRowByKey
// expects them.
std::vector<Value> TDataSet::CurrentKeyValues() const
{
    std::vector<Value> keys;
    if (FCurrent < 0)
        return keys;
    const std::vector<TFieldDef>& defs = FFieldDefs.ItemsRef();
    for (size_t c = 0; c < defs.size(); ++c)
        if (defs[c].IsKey)
            keys.push_back(CellValue(int(c), FCurrent));
    return keys;
}

int TDataSet::FindRowByKey(const std::vector<Value>& keys) const
{
    std::vector<int> columns;
    const std::vector<TFieldDef>& defs = FFieldDefs.ItemsRef();
    for (size_t c = 0; c < defs.size(); ++c)
        if (defs[c].IsKey)
            columns.push_back(int(c));
    // Without key columns the loop below would accept the first row, as there would be nothing to
    // compare.
    if (columns.size() != keys.size() || columns.empty())
        return -1;
    // Goes through the whole cache, so the row returned need not be visible.
    for (int row = 0; row < FCache.RowCount(); ++row) {
        bool match = true;
        for (size_t i = 0; i < columns.size() && match; ++i)
            match = ValueCompare(CellValue(columns[i], row), keys[i]) == 0;
        if (match)
            return row;
    }
    return -1;
}

} // namespace Tarquil
