// What the dataset shows of its cache: filters, master-detail, lookup fields and row contexts.
#include "datalink.h"
#include "dataset.h"
#include "datasource.h"
#include "field.h"
#include "filter.h"
#include "lookupindex.h"
#include "masterlink_p.h"
#include "platform/rtl/exceptions.h"

#include <algorithm>

namespace Tarquil {

namespace {

// Cuts a semicolon list into trimmed names and drops the blanks, so " A; ;B " gives A and B, and
// an empty string gives an empty list. Callers rely on that when they compare the number of master
// and detail names.
QStringList SplitNames(const QString& names)
{
    QStringList list;
    for (const QString& part : names.split(u';')) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            list << name;
    }
    return list;
}

// Serves both to match detail rows against the master values and to tell whether those values have
// changed. Null and empty count as one state, equal to each other and different from anything
// filled.
bool SameValue(const Value& a, const Value& b)
{
    const bool aNull = a.IsNull() || a.IsEmpty();
    const bool bNull = b.IsNull() || b.IsEmpty();
    if (aNull || bNull)
        return aNull == bNull;
    // Values must be of the same kind before ValueCompare is asked at all.
    if (a.Kind() != b.Kind())
        return false;
    // Two values that cannot be compared are reported as different instead of passing the
    // exception up to a caller that is halfway through a loop over the rows.
    try {
        return ValueCompare(a, b) == 0;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

// The visible records

int TDataSet::PositionOf(int row) const
{
    // Turns a cache row into its position among the visible records, or -1 if the row is out of
    // range or hidden. With FView holding 2, 5, 7, row 5 is at position 1 and row 6 gives -1.
    if (row < 0 || row >= FCache.RowCount())
        return -1;
    if (!FViewActive)
        return row;
    // The binary search relies on FView being in ascending row order, which RebuildView,
    // ViewInserted and ViewRemoved all keep.
    const auto it = std::lower_bound(FView.begin(), FView.end(), row);
    return it != FView.end() && *it == row ? int(it - FView.begin()) : -1;
}

int TDataSet::InsertPosition() const
{
    // Gives the visible position at which the record being inserted appears, or -1 when no insert
    // is going on. An appended record comes after the last visible one.
    if (FState != dsInsert)
        return -1;
    if (FInsertAppend)
        return VisibleCount();
    // PositionOf answers -1 when the row inserted at is hidden, and the new record is then shown
    // at the top.
    return std::max(PositionOf(FInsertAt), 0);
}

void TDataSet::RebuildView()
{
    // When the detail is requeried on a master change, the fetch does the selecting, so rows are
    // compared with the master values here only in the other case.
    const bool masterFilter = FMasterBound && !RequeryOnMasterChange();
    const bool masterEmpty = FMasterBound && FMasterEmpty;
    FView.clear();
    // With nothing to hide no list is kept: FViewActive false means that position and row are the
    // same number, and the memory of the old list is given back.
    if (!FFilter && !masterFilter && !masterEmpty) {
        FViewActive = false;
        FView.shrink_to_fit();
        return;
    }
    FViewActive = true;
    // An active but empty view shows no records, which is what a master without a usable key calls
    // for.
    if (masterEmpty)
        return;
    std::vector<int> columns;
    if (masterFilter) {
        for (const QString& name : DetailFieldNames()) {
            TField* field = FieldByName(name);
            // The loop below reads cells by cache column, so a detail field has to be a data field
            // with a column of its own.
            if (field->FieldKind() != fkData || field->FieldNo() < 0)
                throw EDatabaseError(QStringLiteral("Field '%1' cannot be searched").arg(name));
            columns.push_back(field->FieldNo());
        }
    }
    const int rows = FCache.RowCount();
    FView.reserve(size_t(rows));
    // Going through the rows in ascending order leaves FView sorted, as the binary searches need.
    for (int row = 0; row < rows; ++row) {
        bool visible = true;
        // The first column that differs ends the check. A null cell never matches, whatever the
        // master holds.
        for (size_t i = 0; i < columns.size() && visible; ++i)
            visible
                = !FCache.IsNull(columns[i], row) && SameValue(CellValue(columns[i], row), FMasterValues[i]);
        if (visible)
            FView.push_back(row);
    }
    // The filter expression is given only the rows that passed the master condition.
    if (FFilter)
        FFilter->Select(FView);
    // The reserve above was for every row. With 10000 rows and 100 visible, 10000 is more than 2 *
    // 100 + 1024 = 1224 and the spare memory is released; a list reserved for 1000 rows is below
    // the limit and stays as it is.
    if (FView.capacity() > 2 * FView.size() + 1024)
        FView.shrink_to_fit();
}

void TDataSet::ViewInserted(int row)
{
    // Without an active view there is no list to keep in step, as positions are the row numbers
    // themselves.
    if (!FViewActive || row < 0)
        return;
    // Rows from the new one on have moved up by one. Inserting row 2 into 0, 2, 5 first gives 0,
    // 3, 6 and then 0, 2, 3, 6. The shift has to come first, or the new entry would be moved as
    // well.
    for (int& r : FView)
        if (r >= row)
            ++r;
    FView.insert(std::lower_bound(FView.begin(), FView.end(), row), row);
}

void TDataSet::ViewRemoved(int row)
{
    if (!FViewActive)
        return;
    // The entry is taken out before the shift, while the list still holds the old numbers.
    // Removing row 2 from 0, 2, 3, 6 leaves 0, 3, 6 and then 0, 2, 5. A hidden row has no entry,
    // but the rows after it still move down.
    const auto it = std::lower_bound(FView.begin(), FView.end(), row);
    if (it != FView.end() && *it == row)
        FView.erase(it);
    for (int& r : FView)
        if (r > row)
            --r;
}

namespace {

uint64_t LastGeneration = 0; // unique across datasets, so that a cached index names its dataset's state

} // namespace

void TDataSet::DataChanged()
{
    // Lookup fields keep raw pointers into FIndexes and compare this number before they follow
    // them. Clearing the indexes without taking a new number would leave those pointers dangling
    // but apparently current.
    FGeneration = ++LastGeneration;
    FIndexes.clear();
    FRowCalc.clear();
}

void TDataSet::ShowFirstVisible()
{
    // The order matters: the scroll is announced while the old view still stands, then the view is
    // rebuilt, then indexes built over the old visible rows are dropped, and only then is a record
    // chosen from the new view.
    DoBeforeScroll();
    RebuildView();
    DataChanged();
    SettleOnFirstVisible();
}

// Filters

void TDataSet::CompileFilter()
{
    // Both expressions are dropped first, so a text that fails to compile leaves no filter from
    // earlier settings behind. The find expression is compiled again when FindMatch next needs it.
    FFilter.reset();
    FFindFilter.reset();
    if (FFiltered && !FFilterText.trimmed().isEmpty())
        FFilter = std::make_unique<TFilterExpression>(this, FFilterText, FFilterOptions);
}

void TDataSet::SetFilter(const QString& text)
{
    if (text == FFilterText)
        return;
    if (Active() && FFiltered) {
        // Compiled first: a bad text changes nothing.
        std::unique_ptr<TFilterExpression> compiled;
        if (!text.trimmed().isEmpty())
            compiled = std::make_unique<TFilterExpression>(this, text, FFilterOptions);
        // This runs before any member is changed, so an exception here also leaves the text, the
        // filter and the view as they were.
        CheckBrowseMode();
        FFilterText = text;
        FFilter = std::move(compiled);
        // The find expression was compiled from the old text, so it cannot be kept.
        FFindFilter.reset();
        ShowFirstVisible();
        return;
    }
    // While filtering is off or the dataset is closed the text is only stored, and a mistake in it
    // shows up when it is compiled later.
    FFilterText = text;
    FFindFilter.reset();
}

void TDataSet::SetFiltered(bool value)
{
    if (value == FFiltered)
        return;
    if (Active()) {
        // An empty pointer is a valid outcome: switching off, or switching on with a blank text,
        // removes the filter. The find expression stays, since it depends on the text and options
        // and not on this switch.
        std::unique_ptr<TFilterExpression> compiled;
        if (value && !FFilterText.trimmed().isEmpty())
            compiled = std::make_unique<TFilterExpression>(this, FFilterText, FFilterOptions);
        CheckBrowseMode();
        FFiltered = value;
        FFilter = std::move(compiled);
        ShowFirstVisible();
        return;
    }
    FFiltered = value;
}

void TDataSet::SetFilterOptions(TFilterOptions options)
{
    if (options == FFilterOptions)
        return;
    if (Active() && FFiltered && !FFilterText.trimmed().isEmpty()) {
        // Compiled with the new options before they are stored, so a failure keeps the old options
        // together with the old filter.
        auto compiled = std::make_unique<TFilterExpression>(this, FFilterText, options);
        CheckBrowseMode();
        FFilterOptions = options;
        FFilter = std::move(compiled);
        FFindFilter.reset();
        ShowFirstVisible();
        return;
    }
    FFilterOptions = options;
    FFindFilter.reset();
}

// Steps through visible positions from the given one, by 1 or -1, until a record matches the
// filter text. It works with FFiltered off too, because it has its own expression; rows the view
// hides are not searched.
bool TDataSet::FindMatch(int from, int step)
{
    CheckActive();
    CheckBrowseMode();
    if (!FFindFilter)
        FFindFilter = std::make_unique<TFilterExpression>(this, FFilterText, FFilterOptions);
    for (int position = from; position >= 0 && position < VisibleCount(); position += step) {
        const int row = RowAt(position);
        if (!FFindFilter->Matches(row))
            continue;
        // The scroll starts only once a match is known, so a search that finds nothing leaves the
        // current record and the BOF and EOF flags alone.
        DoBeforeScroll();
        FCurrent = row;
        FBof = FEof = false;
        CalculateFields();
        DataEvent(deDataSetChange);
        DoAfterScroll();
        return true;
    }
    return false;
}

bool TDataSet::FindFirst()
{
    return FindMatch(0, 1);
}

bool TDataSet::FindLast()
{
    return FindMatch(RecordCount() - 1, -1);
}

bool TDataSet::FindNext()
{
    // A hidden current row has position -1, so the search then starts at 0, the first visible
    // record.
    return FindMatch(Active() ? PositionOf(FCurrent) + 1 : 0, 1);
}

bool TDataSet::FindPrior()
{
    const int position = Active() ? PositionOf(FCurrent) : -1;
    // From the first record, or from a hidden one, the start is -1 and the loop in FindMatch ends
    // before its first step.
    return FindMatch(position < 0 ? -1 : position - 1, -1);
}

// Master-detail

TDataSource* TDataSet::MasterSource() const
{
    return FMasterLink ? FMasterLink->DataSource() : nullptr;
}

void TDataSet::SetMasterSource(TDataSource* source)
{
    if (source == MasterSource())
        return;
    // Follows the chain of masters from the new source; meeting this dataset again would make it
    // its own master. The check comes before the link is touched. The step limit ends the walk if
    // the chain loops without passing through this dataset.
    int steps = 0;
    for (TDataSource* s = source; s && s->DataSet() && steps < 10000; ++steps) {
        if (s->DataSet() == this)
            throw EDatabaseError(QStringLiteral("Circular datalinks are not allowed"));
        s = s->DataSet()->MasterSource();
    }
    if (!FMasterLink)
        FMasterLink = std::make_unique<TMasterLink>(this);
    FMasterLink->SetDataSource(source);
    // Forced, because another source may hold equal key values and would otherwise be taken for no
    // change.
    MasterChanged(true);
}

void TDataSet::SetMasterFields(const QString& fields)
{
    if (fields == FMasterFields)
        return;
    FMasterFields = fields;
    MasterChanged(true);
}

void TDataSet::SetDetailFields(const QString& fields)
{
    if (fields == FDetailFields)
        return;
    FDetailFields = fields;
    MasterChanged(true);
}

QStringList TDataSet::DetailFieldNames() const
{
    if (!FDetailFields.trimmed().isEmpty())
        return SplitNames(FDetailFields);
    // The leading fields of the default list, one per master field.
    QStringList names = SplitNames(DefaultDetailFields());
    // With one master field and a default list of X;Y only X is used. A default list that is too
    // short stays short, and the callers report the difference in number.
    const qsizetype count = SplitNames(FMasterFields).size();
    if (names.size() > count)
        names = names.mid(0, count);
    return names;
}

void TDataSet::ReadMasterValues(std::vector<Value>& values, bool& empty) const
{
    const QStringList names = SplitNames(FMasterFields);
    // The list has one entry per master field even when there is no master record, so its size can
    // be compared with an earlier reading.
    values.assign(size_t(names.size()), Value::Null());
    empty = true;
    TDataSource* source = MasterSource();
    TDataSet* master = source ? source->DataSet() : nullptr;
    if (!master || !master->Active() || master->IsEmpty())
        return;
    // Cleared here and set again by a single null key in the loop, so a key of several fields
    // counts only when all of them are filled.
    empty = false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        TField* field = master->FieldByName(names[i]);
        values[size_t(i)] = field->Value();
        if (values[size_t(i)].IsNull() || values[size_t(i)].IsEmpty())
            empty = true; // a null key has no detail records
    }
}

void TDataSet::BindMaster()
{
    // Takes over the master's present state without moving or reloading anything; MasterChanged
    // does the same reading for an open dataset and then acts on it.
    FMasterBound = MasterSource() && !SplitNames(FMasterFields).isEmpty();
    FMasterValues.clear();
    FMasterEmpty = false;
    if (!FMasterBound)
        return;
    if (SplitNames(FMasterFields).size() != DetailFieldNames().size())
        throw EDatabaseError(
            QStringLiteral("%1: MasterFields and DetailFields differ in number").arg(Name()));
    ReadMasterValues(FMasterValues, FMasterEmpty);
}

void TDataSet::MasterChanged(bool force)
{
    // FMasterSyncing stops a second run started by events that the first one raises, before the
    // members are consistent again.
    if (!Active() || FState == dsOpening || FMasterSyncing)
        return;
    const bool bound = MasterSource() && !SplitNames(FMasterFields).isEmpty();
    std::vector<Value> values;
    bool empty = false;
    if (bound) {
        if (SplitNames(FMasterFields).size() != DetailFieldNames().size())
            throw EDatabaseError(
                QStringLiteral("%1: MasterFields and DetailFields differ in number").arg(Name()));
        ReadMasterValues(values, empty);
    }
    // A master that moves between two records with the same key, say 7 and 7, causes no reload.
    // The sizes are compared first because this form of std::equal reads as many elements from the
    // second list as the first one has.
    if (!force && bound == FMasterBound && empty == FMasterEmpty && values.size() == FMasterValues.size()
        && std::equal(values.begin(), values.end(), FMasterValues.begin(), SameValue))
        return;
    FMasterSyncing = true;
    try {
        // Both calls run while the old master values are still in place; the new ones are stored
        // only if neither throws.
        CheckBrowseMode();
        DoBeforeScroll();
        FMasterBound = bound;
        FMasterValues = values;
        FMasterEmpty = empty;
        // Either the rows are fetched again for the new key, or the cached rows stay and only the
        // choice of visible ones changes.
        if (RequeryOnMasterChange()) {
            RefetchRows();
        } else {
            RebuildView();
            DataChanged();
        }
    } catch (...) {
        // Without this reset one failed sync would make the dataset ignore its master from then
        // on.
        FMasterSyncing = false;
        throw;
    }
    FMasterSyncing = false;
    // Done after the flag is cleared, so a master change that arises while the dataset settles is
    // handled and not skipped.
    SettleOnFirstVisible();
}

// Copies the master key into the edit buffer, so that a new detail record belongs to the current
// master record. Fields that are missing, or have no place in the buffer, are passed over.
void TDataSet::FillFromMaster()
{
    if (!FMasterBound || FMasterEmpty)
        return;
    const QStringList names = DetailFieldNames();
    for (qsizetype i = 0; i < names.size() && size_t(i) < FMasterValues.size(); ++i) {
        TField* field = FindField(names[i]);
        if (!field || field->FieldKind() != fkData || field->FieldNo() < 0
            || size_t(field->FieldNo()) >= FEditValues.size())
            continue;
        try {
            // The flag is set only after the conversion succeeds, and each field has its own try,
            // so one bad value does not stop the rest.
            FEditValues[size_t(field->FieldNo())] = field->Convert(FMasterValues[size_t(i)]);
            FEditModified[size_t(field->FieldNo())] = true;
        } catch (const Exception&) {
            // a master value the detail field cannot hold is left for the user to enter
        }
    }
}

// Lookup fields

bool TLookupIndex::KeyText(const std::vector<Value>& values, QString& text)
{
    // Builds the text under which a key is filed and looked up. A false result means that part of
    // the key is null or empty, and such a key is neither filed nor searched for.
    text.clear();
    // A single text key is used without a type letter, so LookupFieldValue can search with the
    // cell's text directly.
    if (values.size() == 1 && values.front().IsText()) {
        text = values.front().RawText();
        return true;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        const Value& v = values[i];
        if (v.IsNull() || v.IsEmpty())
            return false;
        // The separator keeps the parts apart: "a" with "bc" must not give the same text as "ab"
        // with "c".
        if (i > 0)
            text += QChar(0x1F);
        // The letter in front keeps kinds apart, so that the integer 1 becomes i1 and the text 1
        // becomes s1.
        switch (v.Class()) {
        case ValueClass::Int:
        case ValueClass::I64:
            text += u'i' + QString::number(v.AsInt64());
            break;
        case ValueClass::Cur:
            text += u'c' + QString::number(v.AsCurrency().Raw);
            break;
        case ValueClass::Flt:
        case ValueClass::Date:
            // Seventeen significant digits are enough to give different doubles different texts.
            text += u'f' + QString::number(v.AsDouble(), 'g', 17);
            break;
        case ValueClass::Bool:
            text += v.AsBoolean() ? QStringLiteral("b1") : QStringLiteral("b0");
            break;
        default:
            text += u's' + v.AsString();
        }
    }
    return true;
}

TLookupIndex& TDataSet::KeyIndex(const QString& keyFields)
{
    // Finds or builds the index for one list of key fields. The list is compared as written, so
    // A;B and A; B get an index each. The vector holds pointers, so a returned reference survives
    // the adding of further indexes, until DataChanged clears them all.
    for (const std::unique_ptr<TLookupIndex>& index : FIndexes)
        if (index->KeyFields == keyFields)
            return *index;
    auto index = std::make_unique<TLookupIndex>();
    index->KeyFields = keyFields;
    index->Keys = ResolveFields(keyFields);
    // Only visible records are indexed, so a lookup does not find records that the lookup
    // dataset's own filter or master hides.
    const int count = VisibleCount();
    TField* single = index->Keys.size() == 1 ? index->Keys.front() : nullptr;
    // One integer data column is filed by number, which avoids building a text for every row and
    // every search.
    if (single && single->FieldKind() == fkData && single->FieldNo() >= 0
        && IsIntegerType(single->DataType())) {
        const int column = single->FieldNo();
        index->IntColumn = column;
        index->Ints.reserve(size_t(count));
        for (int position = 0; position < count; ++position) {
            const int row = RowAt(position);
            if (!FCache.IsNull(column, row))
                index->Ints.emplace(FCache.Int(column, row), row); // the first record of a key wins
        }
    } else {
        index->Texts.reserve(size_t(count));
        std::vector<Value> values(index->Keys.size());
        QString text;
        for (int position = 0; position < count; ++position) {
            const int row = RowAt(position);
            for (size_t k = 0; k < index->Keys.size(); ++k)
                values[k] = RowValue(row, index->Keys[k]);
            // As with integers, emplace leaves an existing entry alone, so the first visible
            // record with a key is the one found.
            if (TLookupIndex::KeyText(values, text))
                index->Texts.emplace(text, row);
        }
    }
    FIndexes.push_back(std::move(index));
    return *FIndexes.back();
}

Value TDataSet::LookupFieldValue(const TField* field)
{
    TDataSet* lookup = field->FLookupDataSet.data();
    if (!lookup || !lookup->Active())
        return Value::Null();
    TField::TLookupCache& cache = field->FLookupCache;
    // The direct path: a single integer key read from a cached row, the index as last used.
    const int context = FContextRow >= 0 && FContextRow == FCurrent && FState == dsEdit ? -1 : FContextRow;
    // The cached row whose key cells may be read directly: the context row if there is one,
    // otherwise the current record while browsing. The row being edited gives -1, so its key comes
    // through GetValue and not from the stored cell.
    const int cell = context >= 0 ? context : (FState == dsBrowse ? FCurrent : -1);
    // Both generations must match before anything in the cache is followed: the lookup dataset's
    // covers the index and the results, this dataset's covers the key column.
    if (cell >= 0 && cache.KeyColumn >= 0 && cache.DataSet == lookup
        && cache.Generation == lookup->FGeneration && cache.OwnGeneration == FGeneration) {
        if (FCache.IsNull(cache.KeyColumn, cell))
            return Value::Null();
        const auto found = cache.Index->Ints.find(FCache.Int(cache.KeyColumn, cell));
        if (found == cache.Index->Ints.end())
            return Value::Null();
        // Results are kept by lookup row and filled at first use, so a thousand records with the
        // same key read the lookup record once. An empty slot means not read yet.
        Value& slot = (*cache.Results)[size_t(found->second)];
        if (slot.IsEmpty())
            slot = lookup->RowValue(found->second, cache.Result);
        return slot;
    }
    std::vector<QPointer<TField>>& keys = field->FKeyFieldCache;
    // The key fields are resolved once and again when one of them has been destroyed or moved to
    // another dataset; the QPointer turns null in the first case.
    if (keys.empty() || std::any_of(keys.begin(), keys.end(), [this](const QPointer<TField>& k) {
            return !k || k->DataSet() != this;
        })) {
        keys.clear();
        for (const QString& name : SplitNames(field->KeyFields())) {
            TField* key = FieldByName(name);
            // Finding the field's value would need the field's value first.
            if (key == field)
                throw EDatabaseError(
                    QStringLiteral("Field '%1' cannot be its own key").arg(field->FieldName()));
            keys.emplace_back(key);
        }
    }
    if (cache.DataSet != lookup || cache.Generation != lookup->FGeneration || !cache.Index
        || cache.OwnGeneration != FGeneration) {
        TLookupIndex& index = lookup->KeyIndex(field->LookupKeyFields());
        if (index.Keys.size() != keys.size())
            throw EDatabaseError(QStringLiteral("Field '%1': KeyFields and LookupKeyFields differ in number")
                                     .arg(field->FieldName()));
        TField* result = lookup->FieldByName(field->LookupResultField());
        std::vector<Value>& results = index.Results[result];
        // Sized for all cached rows, not just the visible ones, because slots are addressed by row
        // number. Values already read for this result field are kept.
        results.resize(size_t(lookup->FCache.RowCount()));
        TField* key = keys.front().data();
        // The direct path needs integers on both sides. Otherwise KeyColumn becomes -1, which
        // keeps later calls off that path.
        const bool direct = index.IntColumn >= 0 && key->FieldKind() == fkData && key->FieldNo() >= 0
            && IsIntegerType(key->DataType());
        cache = { lookup, lookup->FGeneration, FGeneration, direct ? key->FieldNo() : -1, &index, result,
            &results };
    }
    const TLookupIndex& index = *cache.Index;
    int row = -1;
    if (index.IntColumn >= 0) {
        TField* key = keys.front().data();
        int64_t value = 0;
        if (cell >= 0 && cache.KeyColumn >= 0) {
            if (FCache.IsNull(key->FieldNo(), cell))
                return Value::Null();
            value = FCache.Int(key->FieldNo(), cell);
        } else {
            const Value v = key->GetValue();
            if (v.IsNull() || v.IsEmpty())
                return Value::Null();
            const ValueClass cls = v.Class();
            // Integers are used as they are; other kinds go through the lookup key field's own
            // conversion, so they are compared in its type.
            if (cls == ValueClass::Int || cls == ValueClass::I64) {
                value = v.AsInt64();
            } else {
                try {
                    value = index.Keys.front()->Convert(v).AsInt64();
                } catch (const Exception&) {
                    return Value::Null(); // a key of the wrong kind matches nothing
                }
            }
        }
        const auto found = index.Ints.find(value);
        row = found == index.Ints.end() ? -1 : found->second;
    } else if (TField* key = keys.front().data(); cell >= 0 && keys.size() == 1 && key->FieldKind() == fkData
               && key->FieldNo() >= 0 && IsTextType(key->DataType())
               && FCache.Store(key->FieldNo()) == TCellStore::Text
               && IsTextType(index.Keys.front()->DataType())) {
        // A single text key read from a cached row is filed under its text as it stands.
        if (FCache.IsNull(key->FieldNo(), cell))
            return Value::Null();
        const auto found = index.Texts.find(FCache.TextString(key->FieldNo(), cell));
        row = found == index.Texts.end() ? -1 : found->second;
    } else {
        std::vector<Value> values;
        values.reserve(keys.size());
        try {
            // The values are converted to the types of the lookup keys first, so both sides get
            // the same type letter. Without it an integer 5 would be searched as i5 while a float
            // key is filed as f5.
            for (size_t k = 0; k < keys.size(); ++k)
                values.push_back(index.Keys[k]->Convert(keys[k]->GetValue()));
        } catch (const Exception&) {
            return Value::Null();
        }
        QString text;
        if (!TLookupIndex::KeyText(values, text))
            return Value::Null();
        const auto found = index.Texts.find(text);
        row = found == index.Texts.end() ? -1 : found->second;
    }
    if (row < 0)
        return Value::Null();
    Value& slot = (*cache.Results)[size_t(row)];
    if (slot.IsEmpty())
        slot = lookup->RowValue(row, cache.Result);
    return slot;
}

// Row contexts

TRowContext::TRowContext(TDataSet* dataSet, int position)
    : FDataSet(dataSet)
{
    // Makes one visible record the context row for the lifetime of this object. Without a dataset
    // both constructor and destructor do nothing.
    if (!dataSet)
        return;
    // The previous context is saved, so contexts can be nested.
    FSaved = dataSet->FContextRow;
    const bool valid = dataSet->Active() && position >= 0 && position < dataSet->VisibleCount();
    // A position is turned into a cache row here. A closed dataset or a position out of range
    // stores -2, which cannot be mistaken for a row.
    dataSet->FContextRow = valid ? dataSet->RowAt(position) : -2;
}

TRowContext::~TRowContext()
{
    // Nested contexts have to end in reverse order, as local objects do, or an older row would be
    // put back over a newer one.
    if (FDataSet)
        FDataSet->FContextRow = FSaved;
}

} // namespace Tarquil
