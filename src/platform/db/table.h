#pragma once

#include "dataset.h"

namespace Tarquil {

enum TLockMode : uint8_t { lmOptimistic, lmPessimistic };

// All rows of one table, in the order of its index or sort fields; written by primary key.
class TTable : public TDataSet {
    Q_OBJECT
public:
    explicit TTable(TComponent* owner = nullptr)
        : TDataSet(owner)
    {
        SetKeylessWrites(true);
    }

    QString TableName() const { return FTableName; }
    void SetTableName(const QString& name);
    // An index of the table whose columns give the order, or a list of sort fields.
    QString IndexName() const { return FIndexName; }
    void SetIndexName(const QString& name);
    // The sort fields of the generated statement (";" or "," separated, each may end in DESC).
    QString OrderFields() const { return FIndexName; }
    void SetOrderFields(const QString& fields) { SetIndexName(fields); }
    QString IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const QString& names);
    // Pessimistic: Edit takes a row lock in a transaction; Post or Cancel releases it.
    TLockMode LockMode() const { return FLockMode; }
    void SetLockMode(TLockMode mode) { FLockMode = mode; }
    // The fields of the table's index, ";"-separated: IndexFieldNames, else the fields IndexName lists.
    QString IndexFields() const { return FIndexName.isEmpty() ? FIndexFieldNames : DefaultDetailFields(); }

protected:
    QString SelectStatement() override;
    void PrepareOpen() override;
    void ReadFieldDefs(TFieldDefs& defs) override;
    bool PessimisticLocking() const override { return FLockMode == lmPessimistic; }
    int ExpectedRowCount() override;
    void RunSelect(QSqlQuery& query) override;
    bool RequeryOnMasterChange() const override { return true; }
    // The index's fields: IndexFieldNames, else the sort fields of IndexName.
    QString DefaultDetailFields() const override;

private:
    QString FTableName;
    QString FIndexName;
    QString FIndexFieldNames;
    TLockMode FLockMode = lmOptimistic;
    TFieldDefs FColumns;
    QString OrderClause();
    QString MasterClause();
    QStringList IndexColumns(const QString& index);
};

} // namespace Tarquil
