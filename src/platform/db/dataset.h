#pragma once

#include "component.h"
#include "fielddef.h"
#include "fieldtypes.h"
#include "platform/rtl/value.h"
#include "recordcache.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>

#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class QSqlQuery;
class QSqlRecord;
class QVariant;

namespace Tarquil {

class TConnection;
class TDataSource;
class TField;
class TFilterExpression;
class TMasterLink;
struct TLookupIndex;

enum TFilterOption : unsigned;
using TFilterOptions = unsigned;

// Notifications from a dataset to its data sources and their links.
enum TDataEvent : uint8_t {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    deFocusControl,
};

// A bookmark: the identity of a record of the cache (empty: none).
using TBookmark = QByteArray;

// A dataset over a connection: the result rows are fetched completely on open into a record cache,
// so that counts, positions, bookmarks and searches work alike on every driver. Changes are written
// at Post/Delete by generated statements with bound values, by the key of the update table.
class TDataSet : public TComponent {
    Q_OBJECT
public:
    explicit TDataSet(TComponent* owner = nullptr);
    ~TDataSet() override;

    TConnection* Connection() const { return FConnection; }
    void SetConnection(TConnection* connection);

    bool Active() const { return FState != dsInactive; }
    void SetActive(bool value);
    void Open();
    // Closes without posting: a pending edit is discarded (CheckBrowseMode first to keep it).
    void Close();
    // Fetches the rows again and returns to the same record (by key, else by position).
    void Refresh();
    TDataSetState State() const { return FState; }

    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    // 1-based position of the current record; 0 when there is none.
    int RecNo() const;
    void SetRecNo(int recNo);
    int RecordCount() const;
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    bool IsEmpty() const;

    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // In edit or insert state: posts when modified, else cancels.
    void CheckBrowseMode();
    // Asks the data links to write their pending control values into the record.
    void UpdateRecord();
    bool CanModify() const;
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    bool Modified() const { return FModified; }

    int FieldCount() const { return int(FFields.size()); }
    TField* Fields(int index) const
    {
        if (size_t(index) >= FFields.size())
            FieldIndexError(index);
        return FFields[size_t(index)];
    }
    // EDatabaseError "Field 'X' not found".
    TField* FieldByName(const QString& name) const;
    TField* FindField(const QString& name) const;
    QStringList FieldNames() const;
    // The result's column definitions; read from the database when the dataset is closed.
    TFieldDefs& FieldDefs();

    // Searches the cache from the first record; moves to the record found. Key fields are separated
    // by ";"; several keys take an array value with one element per key field.
    bool Locate(const QString& keyFields, const Value& keyValues, TLocateOptions options = 0);
    // The result fields' values (an array for several) of the first matching record, or Null; the
    // cursor does not move.
    Value Lookup(const QString& keyFields, const Value& keyValues, const QString& resultFields);

    TBookmark GetBookmark() const;
    // The bookmark of the n-th visible record (0-based) without moving; empty outside the records.
    TBookmark BookmarkAt(int position) const;
    // EDatabaseError "Record not found" when the record is gone.
    void GotoBookmark(const TBookmark& bookmark);
    bool BookmarkValid(const TBookmark& bookmark) const;
    // -1, 0 or 1 by the records' positions; an empty bookmark sorts first.
    int CompareBookmarks(const TBookmark& left, const TBookmark& right) const;
    void FreeBookmark(TBookmark& bookmark) const { bookmark.clear(); }
    TBookmark Bookmark() const { return GetBookmark(); }
    void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }

    // Client-side filtering of the record cache (see TFilterExpression for the language). Setting
    // either on an open dataset applies it at once and moves to the first record; a filter that
    // does not compile raises EDatabaseError and leaves the dataset as it was.
    QString Filter() const { return FFilterText; }
    void SetFilter(const QString& text);
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool value);
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(TFilterOptions options);
    // Move to the first, last, next or prior record that satisfies Filter, whether or not Filtered is
    // on; false (and no move) when there is none.
    bool FindFirst();
    bool FindLast();
    bool FindNext();
    bool FindPrior();

    // Master-detail: the dataset shows the records whose DetailFields equal the MasterFields of the
    // master's current record (";"-separated lists, paired in order); none while the master has no
    // current record. Tables fetch again with the values bound; other datasets filter their cache.
    // Without DetailFields the detail fields are the table's index fields, or else the master fields.
    TDataSource* MasterSource() const;
    // EDatabaseError "Circular datalinks are not allowed" when the master depends on this dataset.
    void SetMasterSource(TDataSource* source);
    QString MasterFields() const { return FMasterFields; }
    void SetMasterFields(const QString& fields);
    QString DetailFields() const { return FDetailFields; }
    void SetDetailFields(const QString& fields);

    // The grid that shows this dataset, held weakly (nullptr once it is gone).
    QObject* Grid() const { return FGrid.data(); }
    void SetGrid(QObject* grid) { FGrid = grid; }

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // A field's value in any row of the cache; calculated fields are computed for that row.
    Value RowValue(int row, const TField* field);
    // The current record's row in the cache; -1 when there is none or a new record is being inserted.
    int CurrentRow() const { return FState == dsInsert ? -1 : FCurrent; }
    // In insert state: the position (0-based among the visible records) the new record shows at;
    // -1 in the other states.
    int InsertPosition() const;
    // Bytes held by the record cache.
    size_t CacheBytes() const { return FCache.MemoryBytes(); }
    // The record cache (every fetched row, filtered or not), for code that reads it directly.
    const TRecordCache& Cache() const { return FCache; }
    // Changes whenever the visible records or their values do, and at every open and close; unique
    // across datasets. Fields are fixed between two changes (unless one is freed).
    uint64_t Generation() const { return FGeneration; }
    // The cache row of the n-th visible record (0-based) and back (-1 when the row is not visible).
    int RowAt(int position) const { return FViewActive ? FView[size_t(position)] : position; }
    int PositionOf(int row) const;

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnPostError, OnDeleteError, OnEditError;
    bool AutoCalcFields = true;

protected:
    // The statement whose rows the dataset shows.
    virtual QString SelectStatement() = 0;
    // Runs the statement (the default executes it directly, nothing parsed in its text).
    virtual void RunSelect(QSqlQuery& query);
    // Called before the statement runs: the kind names its update table (SetUpdateTable).
    virtual void PrepareOpen() { }
    // Reads definitions without fetching rows (the default runs the statement and reads its columns).
    virtual void ReadFieldDefs(TFieldDefs& defs);
    virtual bool PessimisticLocking() const { return false; }
    // How many rows the statement will likely return (-1: unknown); it only sizes the cache.
    virtual int ExpectedRowCount() { return -1; }

    void InvalidateFieldDefs()
    {
        FFieldDefs.Clear();
        FFieldDefs.SetUpdated(false);
    }
    void SetUpdateTable(const QString& table) { FUpdateTable = table; }
    QString UpdateTable() const { return FUpdateTable; }
    // A table without a primary key is written by all its columns' old values.
    void SetKeylessWrites(bool value) { FKeylessWrites = value; }
    // Definitions of a result's columns, typed from the update table where a column comes from it.
    TFieldDefs BuildFieldDefs(const QSqlRecord& record);
    void CheckActive() const;
    void CheckInactive() const;
    TConnection* RequireConnection() const;
    // Column definitions of a table from the database (types, keys, defaults).
    TFieldDefs DescribeTable(const QString& table) const;
    void DataEvent(TDataEvent event, TField* field = nullptr);
    // Tables re-query when the master moves; the others filter their cache.
    virtual bool RequeryOnMasterChange() const { return false; }
    // The detail fields when DetailFields is empty.
    virtual QString DefaultDetailFields() const { return FMasterFields; }
    // The master link in force: the detail fields and the master's values (all null-free unless
    // MasterEmpty).
    bool MasterBound() const { return FMasterBound; }
    bool MasterEmpty() const { return FMasterEmpty; }
    QStringList DetailFieldNames() const;
    const std::vector<Value>& MasterValues() const { return FMasterValues; }

private:
    friend class TField;
    friend class TDataSource;
    friend class TFilterExpression;
    friend class TRowContext;
    friend class TMasterLink;

    TConnection* FConnection = nullptr;
    TDataSetState FState = dsInactive;
    TRecordCache FCache;
    std::vector<TFieldType> FColumnTypes; // by column: the types the cache was filled by
    TFieldDefs FFieldDefs;
    std::vector<TField*> FFields;
    std::vector<QPointer<TDataSource>> FDataSources;
    bool FDefaultFields = false;
    int FCurrent = -1;
    bool FBof = true;
    bool FEof = true;
    bool FReadOnly = false;
    bool FModified = false;
    bool FCanWrite = false;
    bool FLockHeld = false;
    bool FLockOwner = false;
    bool FKeylessWrites = false;
    bool FInsertAppend = false;
    int FInsertAt = -1;
    int FContextRow = -1; // the row field reads return when it is not the current one (-2: none)
    int FCalcBusyRow = -1; // the row OnCalcFields is computing when it is not the current one
    int FDisableCount = 0;
    TDataSetState FDisableState = dsInactive;
    TDataEvent FEnableEvent = deDataSetChange;
    QString FUpdateTable;
    std::vector<Value> FEditValues; // by column
    std::vector<bool> FEditModified; // by column
    std::vector<Value> FCalcValues; // by field index
    bool FHasCalcFields = false; // a field of FFields is calculated or a lookup
    std::unordered_map<int64_t, std::vector<Value>> FRowCalc; // other rows' calculated values, by row id
    QString FFilterText;
    bool FFiltered = false;
    TFilterOptions FFilterOptions = 0;
    std::unique_ptr<TFilterExpression> FFilter; // compiled while open and filtered
    std::unique_ptr<TFilterExpression> FFindFilter;
    std::vector<int> FView; // the visible cache rows, ascending, while FViewActive
    bool FViewActive = false;
    QString FMasterFields;
    QString FDetailFields;
    std::unique_ptr<TMasterLink> FMasterLink;
    std::vector<Value> FMasterValues;
    bool FMasterBound = false;
    bool FMasterEmpty = false;
    bool FMasterSyncing = false;
    QPointer<QObject> FGrid;
    uint64_t FGeneration = 0; // changes whenever the visible records or their values do
    std::vector<std::unique_ptr<TLookupIndex>> FIndexes;

    void SetState(TDataSetState state);
    void DoBeforeScroll() { Fire(BeforeScroll); }
    void DoAfterScroll() { Fire(AfterScroll); }
    void Fire(const TDataSetNotifyEvent& event)
    {
        if (event)
            event(this);
    }
    void OpenCursor();
    void CloseCursor();
    void BindFields();
    void FetchRows(QSqlQuery& query);
    bool FetchSqliteRows(QSqlQuery& query, int expected);
    void CalculateFields();
    void CountCalcFields();
    // Views, filters, master-detail and lookups (dataset_view.cpp).
    int VisibleCount() const { return FViewActive ? int(FView.size()) : FCache.RowCount(); }
    void RebuildView();
    void ViewInserted(int row);
    void ViewRemoved(int row);
    void ShowFirstVisible();
    void StartInsert(bool append);
    void SettleOnFirstVisible();
    void DataChanged();
    void CompileFilter();
    bool FindMatch(int from, int step);
    void ReadMasterValues(std::vector<Value>& values, bool& empty) const;
    void BindMaster();
    void MasterChanged(bool force);
    void FillFromMaster();
    void RefetchRows();
    const std::vector<Value>& RowCalcValues(int row);
    Value LookupFieldValue(const TField* field);
    TLookupIndex& KeyIndex(const QString& keyFields);
    void LoadEditBuffer();
    void ClearBuffers();
    void CheckRequiredFields();
    void RunWithErrorHandler(const TDataSetErrorEvent& handler, const std::function<void()>& action);
    std::vector<Value> CurrentKeyValues() const;
    int FindRowByKey(const std::vector<Value>& keys) const;
    int FindRecord(
        const std::vector<TField*>& fields, const std::vector<Value>& values, TLocateOptions options) const;
    std::vector<TField*> ResolveFields(const QString& names) const;
    void AddField(TField* field);
    void RemoveField(TField* field);
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    [[noreturn]] static void FieldIndexError(int index);
    Value GetFieldValue(const TField* field) const;
    void SetFieldValue(TField* field, const Value& value);
    Value CellValue(int column, int row) const;
    // The current record's cache row while browsing outside any row context; -1 otherwise.
    int BrowseRow() const
    {
        return FState == dsBrowse && FContextRow == -1 && FCurrent >= 0 && FCurrent < FCache.RowCount()
            ? FCurrent
            : -1;
    }
    void StoreCell(int column, int row, const Value& value);

    // Write path (dataset_sql.cpp).
    // The INSERT statement last built, with what it was built from; built again when the
    // connection, the table, a field definition's base column or the set of columns given differs.
    struct TInsertText {
        enum class TReadBack { Nothing, Returned, ByKey };
        const TConnection* Connection = nullptr;
        int Dialect = -1;
        QString Table;
        QStringList BaseColumns; // of every field definition
        std::vector<int> Given; // the columns given, in order
        QString Sql;
        TReadBack ReadBack = TReadBack::ByKey;
        std::vector<int> Returned; // the columns RETURNING hands back, in order
    };
    TInsertText FInsertText;
    void WriteInsert();
    void WriteUpdate();
    void WriteDelete();
    void LockCurrentRow();
    void ReleaseLock(bool commit);
    void ReadBackRow(int row);
    // The first row of `query` into the cache row `row`, column by column (`columns`: the query's
    // columns in order); then the query is finished.
    void StoreReadBack(QSqlQuery& query, const std::vector<int>& columns, int row);
    using TBinds = std::vector<std::pair<int, Value>>; // column, value
    QString KeyCondition(int row, TBinds& binds) const;
    QString BaseColumnList(std::vector<int>& columns) const;
    void ExecWrite(const QString& sql, const TBinds& binds, bool checkOneRow);
    QVariant BindValue(int column, const Value& value) const;
    QVariantList BindValues(const TBinds& binds) const;
    void StoreVariant(int column, int row, const QVariant& value);
};

// Always inlined: field reads and searches call it once a cell, and a read is little more.
[[gnu::always_inline]] inline Value TDataSet::CellValue(int column, int row) const
{
    if (FCache.IsNull(column, row))
        return Value::Null();
    const TFieldType type = FColumnTypes[size_t(column)];
    auto integer = [](int64_t v, VarKind kind, int64_t low, int64_t high) {
        return v >= low && v <= high ? Value::FromInteger(v, kind) : Value::FromInteger(v, varInt64);
    };
    switch (type) {
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo:
        return Value(FCache.TextString(column, row));
    case ftBlob:
    case ftGraphic:
        return Value::FromText(QString::fromLatin1(FCache.Bytes(column, row)), varString);
    case ftSmallint:
        return integer(FCache.Int(column, row), varSmallint, -32768, 32767);
    case ftWord:
        return integer(FCache.Int(column, row), varWord, 0, 65535);
    case ftInteger: {
        const int64_t v = FCache.Int(column, row);
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
            return Value(int32_t(v));
        return Value(v);
    }
    case ftLargeint:
        return Value(FCache.Int(column, row));
    case ftCurrency:
    case ftBCD:
        return Value::FromCurrency(Currency::FromRaw(FCache.Int(column, row)));
    case ftBoolean:
        return Value(FCache.Int(column, row) != 0);
    case ftFloat:
        return Value(FCache.Real(column, row));
    case ftFMTBcd:
        return Value::FromFloat(FCache.Real(column, row), varFMTBcd);
    case ftDate:
    case ftTime:
    case ftDateTime:
        return Value::FromDate(FCache.Real(column, row));
    case ftTimeStamp:
        return Value::FromFloat(FCache.Real(column, row), varSQLTimeStamp);
    case ftUnknown:
        break;
    }
    return Value::Null();
}

// While it lives, the dataset's field reads (and so expressions naming them) return the values of
// one record, without moving the cursor or raising any event; nested contexts restore the outer one.
// The current record in edit state reads its edit buffer; a position outside the records reads null.
class TRowContext {
public:
    // `position`: 0-based among the visible records.
    TRowContext(TDataSet* dataSet, int position);
    ~TRowContext();
    TRowContext(const TRowContext&) = delete;
    TRowContext& operator=(const TRowContext&) = delete;

private:
    QPointer<TDataSet> FDataSet;
    int FSaved = -1;
};

} // namespace Tarquil
