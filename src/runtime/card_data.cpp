#include "card.h"
#include "expr/mysys.h"
#include "logsink.h"
#include "myzib.h"
#include "platform/db/connection.h"
#include "platform/db/datamod.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/rtl/exceptions.h"

#include <memory>

// Datasets, queries and lookups of the runtime: the driver's kinds, the registries, the lookup cache.

namespace Tarquil {

namespace {

bool IsIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// The closing quote of a quoted identifier part, or 0 when `c` opens none.
char16_t ClosingQuote(QChar c)
{
    return c == u'[' ? u']' : c == u'`' ? u'`' : char16_t(0);
}

// Where a name stands: alone, in a list, or in a sort list (whose items may end in ASC or DESC).
enum class TNameContext { Alone, List, SortList };

// Reads one identifier part at `at`: a bare run of identifier characters, or any text in [brackets]
// or `back quotes` where the closing quote doubled stands for one. Inside quotes, the characters
// the dataset kit would split a name at are refused: "." always, ";" and "," in lists, blanks in
// sort lists. Leaves `at` after the part; false when there is none.
bool ReadIdentifierPart(QStringView text, qsizetype& at, TNameContext context)
{
    const qsizetype start = at;
    if (at < text.size()) {
        if (const char16_t close = ClosingQuote(text[at])) {
            for (++at; at < text.size(); ++at) {
                const QChar c = text[at];
                if (c == close) {
                    if (at + 1 < text.size() && text[at + 1] == close) {
                        ++at;
                        continue;
                    }
                    ++at;
                    return at - start > 2;
                }
                if (c == u'.' || (context != TNameContext::Alone && (c == u';' || c == u','))
                    || (context == TNameContext::SortList && c == u' '))
                    return false;
            }
            return false;
        }
    }
    while (at < text.size() && IsIdentifierChar(text[at]))
        ++at;
    return at > start;
}

// Reads a name of parts joined by "." at `at`; false when the text there is none.
bool ReadIdentifier(QStringView text, qsizetype& at, TNameContext context)
{
    for (;;) {
        if (!ReadIdentifierPart(text, at, context))
            return false;
        if (at >= text.size() || text[at] != u'.')
            return true;
        ++at;
    }
}

} // namespace

bool TCard::IsPlainIdentifier(const QString& text)
{
    qsizetype at = 0;
    return ReadIdentifier(text, at, TNameContext::Alone) && at == text.size();
}

bool TCard::IsIdentifierList(const QString& text, bool sortList)
{
    const QStringView view(text);
    bool any = false;
    qsizetype at = 0;
    auto skipBlanks = [&] {
        while (at < view.size() && view[at] == u' ')
            ++at;
    };
    for (;;) {
        skipBlanks();
        if (at >= view.size())
            return any;
        if (view[at] == u';' || view[at] == u',') {
            ++at;
            continue;
        }
        if (!ReadIdentifier(view, at, sortList ? TNameContext::SortList : TNameContext::List))
            return false;
        any = true;
        skipBlanks();
        if (sortList && at < view.size() && view[at] != u';' && view[at] != u',') {
            const qsizetype word = at;
            while (at < view.size() && view[at] != u' ' && view[at] != u';' && view[at] != u',')
                ++at;
            const QStringView direction = view.mid(word, at - word);
            if (direction.compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0
                && direction.compare(QLatin1String("DESC"), Qt::CaseInsensitive) != 0)
                return false;
            skipBlanks();
        }
        if (at < view.size() && view[at] != u';' && view[at] != u',')
            return false;
    }
}

namespace {

// The driver that makes no datasets.
bool NoDataSets(const TZib* zib)
{
    return zib->FDriver == QLatin1String("DBX");
}

void SetComponentName(TComponent* component, const QString& name, int line)
{
    try {
        component->SetName(name);
    } catch (const EComponentError& error) {
        throw EComponentError(TZib::AtLine(error.Message(), line));
    }
}

} // namespace

QString TCard::Unbracketed(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t close = ClosingQuote(text[at]);
        if (close == 0) {
            out += text[at];
            continue;
        }
        // A checked name: the part ends at its closing quote that is not doubled.
        for (++at; at < text.size(); ++at) {
            if (text[at] == close) {
                if (at + 1 < text.size() && text[at + 1] == close) {
                    out += text[++at];
                    continue;
                }
                break;
            }
            out += text[at];
        }
    }
    return out;
}

void TCard::NameComponent(TDataSet* dataSet, const QString& name) const
{
    SetComponentName(dataSet, name, FZib->CurrentLine());
}

void TCard::NameComponent(TField* field, const QString& name) const
{
    SetComponentName(field, name, FZib->CurrentLine());
}

bool TCard::ServerDriver() const
{
    return FZib->FDriver == QLatin1String("MSDAC") || FZib->FDriver == QLatin1String("MYDAC");
}

bool TCard::CheckIdentifier(const QString& attribute, const QString& value, bool list, bool sortList)
{
    if (value.isEmpty() || (list ? IsIdentifierList(value, sortList) : IsPlainIdentifier(value)))
        return true;
    // The value itself stays out of the message: it may be what a user typed.
    ReportError(FZib->AtLine(QStringLiteral("\"%1\" is not %2")
                                 .arg(attribute,
                                     list ? QStringLiteral("a list of plain identifiers")
                                          : QStringLiteral("a plain identifier"))));
    RunState.IsExit = true;
    return false;
}

// Builds and registers a table without calling Open on it. The result is null when the driver
// makes no datasets, and IsExit is not set in that case.
TDataSet* TCard::OpenTable(const QString& name, const QString& tableName, const QString& indexName,
    bool readOnly, const QString& indexFieldNames)
{
    if (NoDataSets(FZib))
        return nullptr;
    // The unique_ptr holds the table until every setter has succeeded, so an exception from naming
    // or configuring it leaves neither a stray object nor a registry entry.
    auto table = std::make_unique<TTable>(DM);
    table->SetConnection(FZib->Connection);
    NameComponent(table.get(), name);
    table->SetTableName(Unbracketed(tableName));
    if (!indexName.isEmpty())
        table->SetIndexName(Unbracketed(indexName));
    if (!indexFieldNames.isEmpty())
        table->SetIndexFieldNames(Unbracketed(indexFieldNames));
    table->SetReadOnly(readOnly);
    // LockMode is applied only for the two server drivers. The comparison is case-sensitive, and
    // an absent or different value leaves the table's own default in place.
    if (ServerDriver()) {
        const TStringList& settings = Settings();
        if (settings.IndexOfName(QStringLiteral("LockMode")) >= 0) {
            const QString mode = settings.Values(QStringLiteral("LockMode"));
            if (mode == QLatin1String("Optimistic"))
                table->SetLockMode(lmOptimistic);
            else if (mode == QLatin1String("Pessimistic"))
                table->SetLockMode(lmPessimistic);
        }
    }
    TTable* result = table.release();
    FZib->DataSets.AddObject(name, result);
    return result;
}

TDataSet* TCard::OpenQuery(const QString& sql, const QString& name, bool readOnly)
{
    if (NoDataSets(FZib))
        return nullptr;
    if (name.isEmpty()) {
        TQuery query;
        query.SetConnection(FZib->Connection);
        query.SetSQL(sql);
        try {
            query.ExecSQL();
        } catch (const Exception& error) {
            DataFailure(error);
        }
        return nullptr;
    }
    const int index = FZib->DataSets.IndexOf(name);
    if (index >= 0) {
        auto* query = qobject_cast<TQuery*>(FZib->DataSets.Objects(index));
        if (query == nullptr)
            throw EDatabaseError(FZib->AtLine(name + QStringLiteral(" is not a query")));
        // Controls bound to it stay bound.
        query->SetSQL(sql);
        query->Open();
        return query;
    }
    auto query = std::make_unique<TQuery>(DM);
    NameComponent(query.get(), name);
    query->SetConnection(FZib->Connection);
    query->SetSQL(sql);
    query->SetReadOnly(readOnly);
    TQuery* result = query.release();
    FZib->DataSets.AddObject(name, result);
    return result;
}

TDataSource* TCard::MyLookup(const QString& definition)
{
    static const QString semicolon = QStringLiteral(";");
    int pos = 1;
    const QString first = GetToken(definition, semicolon, pos).trimmed();
    const bool sqlForm = first == QLatin1String("sql");
    QString key;
    QStringList fields;
    if (sqlForm) {
        key = GetToken(definition, semicolon, pos).trimmed();
    } else {
        if (!CheckIdentifier(QStringLiteral("lookup"), first, false))
            return nullptr;
        while (pos > 0) {
            const QString field = GetToken(definition, semicolon, pos).trimmed();
            if (field.isEmpty())
                continue;
            if (!CheckIdentifier(QStringLiteral("lookup"), field, false))
                return nullptr;
            fields << field;
        }
        // One entry per table and field list: another list on the same table is another query.
        key = QStringLiteral("lup") + first;
        for (const QString& field : fields)
            key += u';' + field;
    }
    // A held key is answered before any statement is built.
    const int cached = FZib->Lup.IndexOf(key);
    if (cached >= 0 && cached < FZib->Luq.Count())
        return qobject_cast<TDataSource*>(FZib->Luq.Objects(cached));
    if (NoDataSets(FZib)) {
        FZib->msg(QStringLiteral("lookup %1: no database").arg(key));
        RunState.IsExit = true;
        return nullptr;
    }

    QString componentName, sql;
    if (sqlForm) {
        sql = MySQL(GetToken(definition, semicolon, pos), FZib->Connection);
        componentName = key;
    } else {
        // A component name: the characters no identifier holds become "_".
        QString base = QStringLiteral("lup") + Unbracketed(first);
        for (QChar& c : base)
            if (!IsIdentifierChar(c))
                c = u'_';
        componentName = base;
        for (int n = 2; DM->FindComponent(componentName) != nullptr; ++n)
            componentName = base + Value(n).AsString();
        if (!fields.isEmpty()) {
            QStringList quoted;
            for (const QString& field : fields)
                quoted << (FZib->Connection ? FZib->Connection->QuoteIdentifier(Unbracketed(field)) : field);
            const QString table
                = FZib->Connection ? FZib->Connection->QuoteIdentifier(Unbracketed(first)) : first;
            const QString list = quoted.join(QStringLiteral(", "));
            sql = QStringLiteral("SELECT DISTINCT %1 FROM %2 ORDER BY %1").arg(list, table);
        }
    }
    auto query = std::make_unique<TQuery>(DM);
    try {
        query->SetName(componentName);
        query->SetConnection(FZib->Connection);
        query->SetSQL(sql);
        query->Open();
    } catch (const Exception& error) {
        DataFailure(error);
        return nullptr;
    }
    auto* source = new TDataSource(DM);
    source->SetDataSet(query.get());
    FZib->Lup.AddObject(key, query.release());
    FZib->Luq.AddObject(key, source);
    return source;
}

void TCard::DataFailure(const Exception& error)
{
    // The connection refuses the statement without knowing which element sent it.
    const QString message = error.Message();
    FZib->msg(message == CharacterSetChangeRefused() ? FZib->AtLine(message) : message);
    RunState.IsExit = true;
}

// Gives null both for an unknown name and for an entry that is not a dataset.
TDataSet* TCard::GetTable(const QString& name) const
{
    const int index = FZib->DataSets.IndexOf(name);
    return index >= 0 ? qobject_cast<TDataSet*>(FZib->DataSets.Objects(index)) : nullptr;
}

// ---------------------------------------------------------------- TZib

void TZib::FreeDataSet(TDataSet* dataSet) noexcept
{
    if (dataSet == nullptr)
        return;
    // A failing Close is logged or swallowed, because the function is noexcept and the dataset has
    // to be freed either way.
    try {
        dataSet->Close();
    } catch (const Exception& error) {
        WriteLogLine(QStringLiteral("%1: %2").arg(dataSet->Name(), error.Message()));
    } catch (...) {
    }
    // Declared fields belong to the data module but live and die with their dataset.
    std::vector<TField*> fields;
    // The fields are collected first and deleted afterwards, so that deletion cannot shift the
    // indexes being walked. Only fields parented to FDM are taken; the others are left to the
    // dataset.
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        if (dataSet->Fields(i)->parent() == FDM)
            fields.push_back(dataSet->Fields(i));
    for (TField* field : fields)
        delete field;
    delete dataSet;
}

void TZib::DropDataSet(TDataSet* dataSet) noexcept
{
    // The entry leaves the registry before the object is freed, so no lookup by name can return a
    // dangling pointer. A dataset that was not registered is still freed.
    const int index = DataSets.IndexOfObject(dataSet);
    if (index >= 0)
        DataSets.Delete(index);
    FreeDataSet(dataSet);
}

} // namespace Tarquil
