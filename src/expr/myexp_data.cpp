// Names that reach into the runtime's data: fields of the data module, members and fields of the
// listed datasets, and the values of an embedding HTTP server (none in this system).

#include "expr/myexp_p.h"
#include "expr/mysys.h"
#include "platform/db/datamod.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/componentregistry.h"

namespace Tarquil {

namespace {

// Resolves names outside the identifier list against live data: field components reached from the
// data module first, then members and fields of the listed datasets, then datasets owned by the
// data module. ParseDataSetMember splits a dotted name once into a TDataMember kept on the token,
// tries the sources in that order and pushes the value it finds. Dataset and field lookups are
// kept there too and are repeated when the list's change count or the dataset's generation
// differs. The enum tells the null substitution which route a field came by, as ftFMTBcd fields
// differ between routes.
enum class TNullColumn { Component, DataSet, Fields };

// The value pushed for a null field where substitution applies.
Value NullDefault(TFieldType type, TNullColumn column)
{
    switch (type) {
    case ftString:
    case ftWideString:
        return Value(QStringLiteral(""));
    case ftSmallint:
    case ftInteger:
        return Value::FromInteger(0, varByte);
    case ftFloat:
        return Value::FromCurrency(Currency {});
    // The route decides: a null field read as ORDERS.PRICE gives currency 0, the same field read
    // as ORDERS.FIELDS[n] gives a varByte 0, and one found as a component stays Null.
    case ftFMTBcd:
        if (column == TNullColumn::DataSet)
            return Value::FromCurrency(Currency {});
        if (column == TNullColumn::Fields)
            return Value::FromInteger(0, varByte);
        return Value::Null();
    default:
        return Value::Null();
    }
}

Value FieldValue(const TField& field, bool substitute, TNullColumn column)
{
    Value v = field.Value();
    if (substitute && v.IsNull())
        return NullDefault(field.DataType(), column);
    return v;
}

} // namespace

TDataMember::TDataMember(const QString& name, qsizetype dot)
    : Prefix(name.left(dot))
    , Rest(name.mid(dot + 1))
{
    // These prefixes win over the member names, so SESSION.COUNT is of kind Server, not Count. The
    // literals are upper case, so the name must come in upper-cased.
    if (Prefix == u"SESSION" || Prefix == u"REQUEST" || Prefix == u"PARAM")
        Kind = TKind::Server;
    else if (Rest == u"COUNT")
        Kind = TKind::Count;
    else if (Rest == u"BOF")
        Kind = TKind::Bof;
    else if (Rest == u"EOF")
        Kind = TKind::Eof;
    else if (Rest == u"STATE")
        Kind = TKind::State;
    else if (Rest == u"FIELDS")
        Kind = TKind::Fields;
    // ORDERS.CITY gives the field name CITY with substitution on; ORDERS.CITY.X also gives CITY,
    // but its second dot turns substitution off.
    const qsizetype more = Rest.indexOf(u'.');
    Substitute = more < 0;
    FieldName = Substitute ? Rest : Rest.left(more);
}

// True means the name has been dealt with, which includes an error recorded here. False is left
// for an undotted name that matches no field; the stack and the error are then untouched.
bool TParser::TEvaluation::ParseDataSetMember(const TExprTok& tok)
{
    const QString& name = tok.Upper;
    if (!tok.Member) {
        const qsizetype dot = name.indexOf(u'.');
        if (dot >= 0)
            tok.Member = std::make_shared<TDataMember>(name, dot);
    }
    // Made once: evaluations of the text inside this one leave it in place.
    TDataMember* const member = tok.Member.get();
    if (P.FDM) {
        QObject* found = nullptr;
        if (member) {
            // A path's owner is an application component.
            if (QObject* owner = FindApplicationComponent(member->Prefix))
                found = FindOwnedComponent(owner, member->Rest);
        } else {
            found = FindComponentByPath(P.FDM, name);
        }
        // A component that is not a field does not end the search; the name goes on to the
        // datasets.
        if (auto* field = found != nullptr ? qobject_cast<TField*>(found) : nullptr) {
            Push(FieldValue(*field, P.FNul, TNullColumn::Component));
            return true;
        }
    }
    if (!member)
        return false;
    if (member->Kind == TDataMember::TKind::Server) {
        Push(Value::Null());
        return true;
    }

    TDataSet* ds = nullptr;
    if (P.FDataSets) {
        // A failed search is kept as well, so an unlisted prefix is not searched for again until
        // the list is replaced or changed.
        if (member->List != P.FDataSets || member->ListChanges != P.FDataSets->Changes()) {
            member->List = P.FDataSets;
            member->ListChanges = P.FDataSets->Changes();
            member->ListIndex = P.FDataSets->IndexOf(member->Prefix);
            member->ListedDataSet = member->ListIndex >= 0
                ? qobject_cast<TDataSet*>(P.FDataSets->Objects(member->ListIndex))
                : nullptr;
        }
        ds = member->ListedDataSet.data();
    }
    if (ds) {
        switch (member->Kind) {
        case TDataMember::TKind::Count:
            Push(Value(int32_t(ds->RecordCount())));
            break;
        case TDataMember::TKind::Bof:
            Push(Value(ds->Bof()));
            break;
        case TDataMember::TKind::Eof:
            Push(Value(ds->Eof()));
            break;
        case TDataMember::TKind::State:
            switch (ds->State()) {
            case dsBrowse:
                Push(Value(QStringLiteral("BROWSE")));
                break;
            case dsEdit:
                Push(Value(QStringLiteral("EDIT")));
                break;
            case dsInsert:
                Push(Value(QStringLiteral("INSERT")));
                break;
            default:
                Push(Value());
                break;
            }
            break;
        case TDataMember::TKind::Fields: {
            // The index expression can run built-ins that free the dataset. The guard then turns
            // null and is tested before the dataset is touched again.
            QPointer<TDataSet> guard(ds);
            if (FToken == tcLArray) {
                NextToken();
                ParseExpr();
                NextToken(); // the closing bracket, taken unchecked
            }
            const int index = Pop().AsInteger();
            if (!guard)
                throw EInvalidOperation(QStringLiteral("Dataset freed during evaluation"));
            if (index < 0 || index >= guard->FieldCount())
                throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(index));
            // Substitution applies here even when Nul is off.
            Push(FieldValue(*guard->Fields(index), true, TNullColumn::Fields));
            break;
        }
        case TDataMember::TKind::Field:
        case TDataMember::TKind::Server: {
            // An open dataset's fields and their names stay as they are until its generation
            // changes; only freeing one takes it away.
            TField* field = member->Field.data();
            if (field == nullptr || member->DataSet != ds || member->Generation != ds->Generation()
                || !ds->Active()) {
                field = ds->FindField(member->FieldName);
                member->DataSet = ds;
                member->Generation = ds->Generation();
                // The field is kept only while the dataset is active; for a closed one each
                // evaluation looks it up again.
                member->Field = ds->Active() ? field : nullptr;
            }
            if (field) {
                Push(FieldValue(*field, P.FNul && member->Substitute, TNullColumn::DataSet));
            } else {
                SetError(QStringLiteral("Field not found"), tok.Text);
                // SetError has emptied the stack; the Null stands in for the field so that the
                // rest of the expression finds an operand.
                Push(Value::Null());
            }
            break;
        }
        }
        return true;
    }
    if (P.FDM) {
        // Here the whole rest is taken as a field name: ORDERS.COUNT reads a field called COUNT,
        // and a null value is not substituted.
        if (auto* owned = qobject_cast<TDataSet*>(P.FDM->FindComponent(member->Prefix))) {
            Push(owned->FieldByName(member->Rest)->Value());
            return true;
        }
    }
    SetError(QStringLiteral("DataSet not found"), tok.Text.left(name.indexOf(u'.')));
    return true;
}

} // namespace Tarquil
