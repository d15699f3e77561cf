/*
 * Gives nested elements a current data source, and adds a row to a table unless an equal one is
 * already there. A data source element finds its dataset in the registry of FZib, links it to the
 * enclosing source when master fields are given and the driver allows it, then keeps its own
 * source on the RunState.Sources stack while its children run. The insert pairs two ";" lists into
 * fields and parameters, counts equal rows and writes only when the count is zero. Neither method
 * catches exceptions, so they reach the caller.
 */
#include "platform/db/datasource.h"

#include "expr/mysys.h"
#include "platform/db/connection.h"
#include "platform/db/datamod.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/rtl/exceptions.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QScopeGuard>

// Data sources and inserts.

namespace Tarquil {

void TCard::_datasource(TXmlNode* node)
{
    ReadLine(node);
    QString name, dataSetName, masterFields, onStateChange;
    ReadAttributes(node,
        { TAttribute::Text("name", name), TAttribute::Text("dataset", dataSetName),
            TAttribute::Text("masterfields", masterFields),
            TAttribute::Text("onstatechange", onStateChange) });

    const int index = FZib->DataSets.IndexOf(dataSetName);
    TDataSet* dataSet = index >= 0 ? qobject_cast<TDataSet*>(FZib->DataSets.Objects(index)) : nullptr;
    if (dataSet == nullptr) {
        const QString text = QStringLiteral("dataset not found: ") + dataSetName;
        FZib->SetError(text);
        ReportError(text);
        RunState.IsExit = true;
        return;
    }
    // Slot 0 is the level outside every data source, so 99 levels fit.
    if (RunState.SL >= Slots - 1) {
        ReportError(FZib->AtLine(QStringLiteral("Too many nested data sources")));
        RunState.IsExit = true;
        return;
    }

    if (!masterFields.isEmpty() && FZib->FDriver != QLatin1String("DBX")) {
        // Read before this element's own source is pushed below, so the slot still holds the
        // enclosing data source. After the push it would name the dataset's own source.
        TDataSource* master = RunState.Sources[size_t(RunState.SL)].data();
        dataSet->SetMasterSource(master);
        if (ServerDriver()) {
            // The same names on both sides; the detail side first, so that the two lists never
            // differ in number on the way.
            if (!dataSet->MasterFields().isEmpty() && dataSet->MasterFields() != masterFields)
                dataSet->SetMasterFields(QString());
            dataSet->SetDetailFields(masterFields);
        }
        // The local engine's tables take their detail fields from their index.
        dataSet->SetMasterFields(masterFields);
    }

    // Owned by the data module, so that the card's CloseTables frees it with its registry line.
    auto* source = new TDataSource(FZib->DM());
    source->SetDataSet(dataSet);
    if (!onStateChange.isEmpty())
        AttachEvents(source);
    FZib->DataSources.AddObject(name, source);

    // The first nested source takes slot 1. Later siblings of this element must find SL and the
    // slots as they were before it.
    RunState.Sources[size_t(++RunState.SL)] = source;
    // Pops the level also when a child throws. The slot is cleared before SL drops, since SL is
    // its index.
    const auto level = qScopeGuard([this] {
        RunState.Sources[size_t(RunState.SL)] = nullptr;
        --RunState.SL;
    });
    // Straight to dispatch: a child's exit does not stop its later siblings.
    const QList<TXmlNode*> children = node->ChildNodes();
    for (TXmlNode* child : children)
        ParseStatement(child);
}

void TCard::_insert(TXmlNode* node)
{
    ReadLine(node);
    QString table, into, values;
    ReadAttributes(node,
        { TAttribute::Text("name", table), TAttribute::Text("into", into),
            TAttribute::Text("values", values) });

    QStringList fields;
    QList<Value> params;
    int fieldPos = 1, valuePos = 1;
    for (;;) {
        const QString field = GetToken(into, QStringLiteral(";"), fieldPos);
        if (field.isEmpty())
            break;
        fields.append(field);
        // A missing value is empty text, never Null.
        const QString value = GetToken(values, QStringLiteral(";"), valuePos);
        // One value is added for each field, so the two lists stay equal in length and order: into
        // "a;b;c" with values "1;2" gives the parameters 1, 2 and empty text. Values beyond the
        // last field are not read.
        params.append(Value(value.isNull() ? QStringLiteral("") : value));
    }
    if (fields.isEmpty()) {
        // Only logged: unlike a refused name, this leaves IsExit alone, so the card goes on.
        FZib->msg(QStringLiteral("insert into %1: no field to insert").arg(table));
        return;
    }

    // Names reach the statement text, so only plain identifiers are taken.
    auto refuse = [this](const QString& what, const QString& text) {
        ReportError(FZib->AtLine(QStringLiteral("insert: %1 \"%2\" is not a plain name").arg(what, text)));
        RunState.IsExit = true;
    };
    if (!IsPlainIdentifier(table)) {
        refuse(QStringLiteral("table"), table);
        return;
    }
    for (const QString& field : fields) {
        if (!IsPlainIdentifier(field)) {
            refuse(QStringLiteral("field"), field);
            return;
        }
    }

    TConnection* connection = FZib->Connection;
    if (connection == nullptr || !connection->Opened())
        throw EDatabaseError(QStringLiteral("insert into %1: No database connection").arg(table));
    const QString quotedTable = connection->QuoteIdentifier(Unbracketed(table));
    QStringList quotedFields;
    for (const QString& field : fields)
        quotedFields.append(connection->QuoteIdentifier(Unbracketed(field)));

    QString where;
    // Fields a and b give " WHERE a = ? AND b = ?", each name quoted. A column that holds NULL
    // equals no value in SQL, so such a row does not count as present.
    for (const QString& field : quotedFields)
        where += (where.isEmpty() ? QLatin1String(" WHERE ") : QLatin1String(" AND ")) + field
            + QLatin1String(" = ?");
    {
        // The block ends the count query before the insert is built. The marks of both statements
        // stand in field order, so the same parameter list serves both.
        TQuery query;
        query.SetConnection(connection);
        query.SetSQL(QLatin1String("SELECT COUNT(*) FROM ") + quotedTable + where);
        query.SetParamCheck(true);
        query.SetParams(params);
        query.Open();
        if (query.Fields(0)->AsInteger() > 0)
            return;
    }

    QStringList marks;
    for (qsizetype i = 0; i < quotedFields.size(); ++i)
        marks.append(QStringLiteral("?"));
    TQuery insert;
    insert.SetConnection(connection);
    insert.SetSQL(QLatin1String("INSERT INTO ") + quotedTable + QLatin1String(" (")
        + quotedFields.join(QLatin1String(", ")) + QLatin1String(") VALUES (")
        + marks.join(QLatin1String(", ")) + QLatin1Char(')'));
    insert.SetParamCheck(true);
    insert.SetParams(params);
    insert.ExecSQL();
}

} // namespace Tarquil
