#pragma once

#include "component.h"
#include "fielddef.h"
#include "fieldtypes.h"
#include "platform/rtl/value.h"
#include "recordcache.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>

#include <utility>
#include <vector>

class QSqlQuery;
class QSqlRecord;
class QVariant;

namespace Tarquil {

class TConnection;
class TDataSource;
class TField;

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
    TField* Fields(int index) const;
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
    // EDatabaseError "Record not found" when the record is gone.
    void GotoBookmark(const TBookmark& bookmark);
    bool BookmarkValid(const TBookmark& bookmark) const;
    // -1, 0 or 1 by the records' positions; an empty bookmark sorts first.
    int CompareBookmarks(const TBookmark& left, const TBookmark& right) const;
    void FreeBookmark(TBookmark& bookmark) const { bookmark.clear(); }
    TBookmark Bookmark() const { return GetBookmark(); }
    void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // A field's value in any row of the cache; calculated fields are computed for that row.
    Value RowValue(int row, const TField* field);
    // The current record's row in the cache; -1 when there is none or a new record is being inserted.
    int CurrentRow() const { return FState == dsInsert ? -1 : FCurrent; }
    // Bytes held by the record cache.
    size_t CacheBytes() const { return FCache.MemoryBytes(); }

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

private:
    friend class TField;
    friend class TDataSource;

    TConnection* FConnection = nullptr;
    TDataSetState FState = dsInactive;
    TRecordCache FCache;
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
    int FCalcRow = -1; // the row OnCalcFields works on when it is not the current one
    int FDisableCount = 0;
    TDataSetState FDisableState = dsInactive;
    TDataEvent FEnableEvent = deDataSetChange;
    QString FUpdateTable;
    std::vector<Value> FEditValues; // by column
    std::vector<bool> FEditModified; // by column
    std::vector<Value> FCalcValues; // by field index

    void SetState(TDataSetState state);
    void DoBeforeScroll();
    void DoAfterScroll();
    void Fire(const TDataSetNotifyEvent& event);
    void OpenCursor();
    void CloseCursor();
    void BindFields();
    void FetchRows(QSqlQuery& query);
    void CalculateFields();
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
    Value GetFieldValue(const TField* field) const;
    void SetFieldValue(TField* field, const Value& value);
    Value CellValue(int column, int row) const;
    void StoreCell(int column, int row, const Value& value);

    // Write path (dataset_sql.cpp).
    void WriteInsert();
    void WriteUpdate();
    void WriteDelete();
    void LockCurrentRow();
    void ReleaseLock(bool commit);
    void ReadBackRow(int row);
    using TBinds = std::vector<std::pair<int, Value>>; // column, value
    QString KeyCondition(int row, TBinds& binds) const;
    QString BaseColumnList(std::vector<int>& columns) const;
    void ExecWrite(const QString& sql, const TBinds& binds, bool checkOneRow, QVariant* insertId = nullptr);
    QVariant BindValue(int column, const Value& value) const;
    void StoreVariant(int column, int row, const QVariant& value);
};

} // namespace Tarquil
