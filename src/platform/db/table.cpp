/*
 * Builds and runs the SELECT behind a dataset over one table. PrepareOpen loads the column list
 * into FColumns, and the WHERE and ORDER BY builders look names up there, so it has to run before
 * SelectStatement. A detail table goes through a prepared statement with the master's values
 * bound; otherwise RunSelect leaves the work to TDataSet. Both clauses are built anew from the
 * current properties whenever the statement is asked for.
 */
#include "table.h"

#include "connection.h"
#include "platform/rtl/exceptions.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace Tarquil {

void TTable::SetTableName(const QString& name)
{
    CheckInactive();
    FTableName = name;
}

void TTable::SetIndexName(const QString& name)
{
    CheckInactive();
    FIndexName = name;
}

void TTable::SetIndexFieldNames(const QString& names)
{
    CheckInactive();
    FIndexFieldNames = names;
}

void TTable::PrepareOpen()
{
    if (FTableName.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: Missing TableName property").arg(Name()));
    FColumns = DescribeTable(FTableName);
    // An empty column list is taken to mean that there is no such table, which also keeps the
    // later lookups from running against nothing.
    if (FColumns.Count() == 0)
        throw EDatabaseError(QStringLiteral("Table '%1' does not exist").arg(FTableName));
    SetUpdateTable(FTableName);
}

// Goes through the same checks as an open, so it throws for a missing table and also refreshes
// FColumns and the update table.
void TTable::ReadFieldDefs(TFieldDefs& defs)
{
    PrepareOpen();
    defs = FColumns;
}

// Asks the database which columns an index has. The list is empty when the query fails or finds
// nothing, and for dialects other than SQLite and MySQL; OrderClause then reads the name as a list
// of sort fields.
QStringList TTable::IndexColumns(const QString& index)
{
    QStringList columns;
    TConnection* connection = RequireConnection();
    QSqlQuery query(connection->Database());
    if (connection->Dialect() == TSqlDialect::SQLite) {
        if (connection->TryExecute(
                query, QStringLiteral("PRAGMA index_info(%1)").arg(connection->QuoteIdentifier(index))))
            while (query.next())
                columns << query.value(2).toString();
    } else if (connection->Dialect() == TSqlDialect::MySql) {
        const QVariantList values { index };
        // Column_name is the fifth column of SHOW INDEX, hence value 4. The table name is an
        // identifier and cannot be bound, so it is quoted.
        if (connection->TryExecute(query,
                QStringLiteral("SHOW INDEX FROM %1 WHERE Key_name = ?")
                    .arg(connection->QuoteIdentifier(FTableName)),
                &values))
            while (query.next())
                columns << query.value(4).toString();
    }
    return columns;
}

// IndexFieldNames takes precedence over IndexName. With columns name and id, "name DESC; id" gives
// ORDER BY name DESC, id, each name quoted for the dialect.
QString TTable::OrderClause()
{
    QStringList items;
    if (!FIndexFieldNames.trimmed().isEmpty()) {
        items = FIndexFieldNames.split(u';');
    } else if (!FIndexName.trimmed().isEmpty()) {
        items = IndexColumns(FIndexName.trimmed());
        if (items.isEmpty())
            items = FIndexName.split(QRegularExpression(QStringLiteral("[;,]")));
    }
    TConnection* connection = RequireConnection();
    QStringList terms;
    for (QString item : items) {
        item = item.trimmed();
        if (item.isEmpty())
            continue;
        QString direction;
        const QStringList words = item.split(u' ', Qt::SkipEmptyParts);
        // Only a two-word item ending in ASC or DESC is split. Other items are looked up whole, so
        // a column called "Unit Price" is still found.
        if (words.size() == 2
            && (words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0
                || words[1].compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0)) {
            item = words[0];
            direction = u' ' + words[1].toUpper();
        }
        // Only columns of the table reach the statement.
        const TFieldDef* column = FColumns.Find(item);
        if (!column)
            throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(Name(), item));
        terms << connection->QuoteIdentifier(column->Name) + direction;
    }
    return terms.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

QString TTable::DefaultDetailFields() const
{
    if (!FIndexFieldNames.trimmed().isEmpty())
        return FIndexFieldNames;
    QStringList names;
    // Directions are dropped here: "a DESC, b" becomes "a;b".
    for (const QString& item : FIndexName.split(QRegularExpression(QStringLiteral("[;,]")))) {
        const QString name = item.trimmed().section(u' ', 0, 0);
        if (!name.isEmpty())
            names << name;
    }
    return names.join(u';');
}

// Writes one placeholder for each detail field, in DetailFieldNames order. RunSelect fills them by
// position, so MasterValues must match that list in order and count.
QString TTable::MasterClause()
{
    if (!MasterBound())
        return QString();
    TConnection* connection = RequireConnection();
    QStringList terms;
    for (const QString& name : DetailFieldNames()) {
        const TFieldDef* column = FColumns.Find(name);
        if (!column)
            throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(Name(), name));
        terms << connection->QuoteIdentifier(column->Name) + QStringLiteral(" = ?");
    }
    return QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

namespace {

QVariant BindVariant(const Value& value)
{
    // Null and empty values are both bound as SQL NULL. A comparison with "= NULL" is not true for
    // any row, so such a master value selects no detail rows.
    if (value.IsNull() || value.IsEmpty())
        return QVariant(QMetaType::fromType<QString>());
    switch (value.Class()) {
    case ValueClass::Int:
    case ValueClass::I64:
        return QVariant(qlonglong(value.AsInt64()));
    case ValueClass::Bool:
        return QVariant(value.AsBoolean() ? 1 : 0);
    case ValueClass::Flt:
        return QVariant(value.AsDouble());
    default:
        return QVariant(value.AsString());
    }
}

} // namespace

void TTable::RunSelect(QSqlQuery& query)
{
    if (!MasterBound()) {
        TDataSet::RunSelect(query);
        return;
    }
    // The statement is ours (quoted names only); the master's values are bound.
    QVariantList values;
    for (const Value& value : MasterValues())
        values << BindVariant(value);
    RequireConnection()->ExecutePrepared(query, SelectStatement(), values, Name());
}

int TTable::ExpectedRowCount()
{
    // The count below has no WHERE clause, so for a detail table it would give the size of the
    // whole table. The result -1 stands for an unknown count, also when the query fails.
    if (MasterBound())
        return -1;
    // SQLite does not tell a result's size in advance, but counts a table's rows cheaply.
    TConnection* connection = RequireConnection();
    if (connection->Dialect() != TSqlDialect::SQLite)
        return -1;
    QSqlQuery query(connection->Database());
    if (!connection->TryExecute(
            query, QStringLiteral("SELECT COUNT(*) FROM ") + connection->QuoteIdentifier(FTableName))
        || !query.next())
        return -1;
    return query.value(0).toInt();
}

QString TTable::SelectStatement()
{
    return QStringLiteral("SELECT * FROM ") + RequireConnection()->QuoteIdentifier(FTableName)
        + MasterClause() + OrderClause();
}

} // namespace Tarquil
