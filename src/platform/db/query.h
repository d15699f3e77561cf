#pragma once

#include "dataset.h"

#include <QList>

namespace Tarquil {

// The rows of a statement. The text is executed as it stands: ":" and "?" are ordinary characters.
// With ParamCheck on, "?" marks positional parameters whose values (Params) the driver binds;
// that path is for the system's own statements and never parses document text.
class TQuery : public TDataSet {
    Q_OBJECT
public:
    explicit TQuery(TComponent* owner = nullptr)
        : TDataSet(owner)
    {
    }

    QString SQL() const { return FSQL; }
    // Closes the query when open.
    void SetSQL(const QString& text);
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool value);
    const QList<Value>& Params() const { return FParams; }
    void SetParams(const QList<Value>& values) { FParams = values; }

    // Runs a statement that returns no rows; RowsAffected tells how many rows it changed.
    void ExecSQL();
    int RowsAffected() const { return FRowsAffected; }

    // The table that a single-table SELECT reads, or empty (the result is then read-only).
    static QString SingleTableOf(const QString& sql);

protected:
    QString SelectStatement() override { return FSQL; }
    void RunSelect(QSqlQuery& query) override;
    void PrepareOpen() override;

private:
    QString FSQL;
    QList<Value> FParams;
    bool FParamCheck = false;
    int FRowsAffected = -1;
    void Execute(QSqlQuery& query);
};

} // namespace Tarquil
