// Names that reach into the runtime's data: fields of the data module, members and fields of the
// listed datasets, and the values of an embedding HTTP server (none in this system).

#include "expr/myexp_p.h"
#include "expr/mysys.h"
#include "platform/db/datamod.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"

namespace Tarquil {

namespace {

// Gives expressions access to database values by dotted name. ParseDataSetMember tries the whole
// name as a field under the data module, then splits it at the first dot and looks for the prefix
// among the fixed server names, the listed datasets and finally the module's own datasets. It
// returns false when the name is no such field and has no dot, which leaves the error to the
// caller; otherwise it pushes a value or sets an error itself. FieldValue and NullDefault replace
// null fields, depending on the route by which the field was reached.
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
    case ftFMTBcd:
        // A null BCD field depends on the route: currency zero for a named dataset field, byte
        // zero through FIELDS, and still Null for a field found as a component.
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

bool TParser::TEvaluation::ParseDataSetMember(const TExprTok& tok)
{
    const QString& name = tok.Upper;
    if (P.FDM) {
        if (auto* field = qobject_cast<TField*>(FindComponentByPath(P.FDM, name))) {
            Push(FieldValue(*field, P.FNul, TNullColumn::Component));
            return true;
        }
    }
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0)
        return false;
    const QString prefix = name.left(dot);
    const QString rest = name.mid(dot + 1);
    if (prefix == u"SESSION" || prefix == u"REQUEST" || prefix == u"PARAM") {
        Push(Value::Null());
        return true;
    }

    TDataSet* ds = nullptr;
    if (P.FDataSets) {
        const int index = P.FDataSets->IndexOf(prefix);
        if (index >= 0)
            ds = qobject_cast<TDataSet*>(P.FDataSets->Objects(index));
    }
    if (ds) {
        if (rest == u"COUNT") {
            Push(Value(int32_t(ds->RecordCount())));
        } else if (rest == u"BOF") {
            Push(Value(ds->Bof()));
        } else if (rest == u"EOF") {
            Push(Value(ds->Eof()));
        } else if (rest == u"STATE") {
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
        } else if (rest == u"FIELDS") {
            // The index expression can run code that frees the dataset; the guard then turns null,
            // so it is tested before the fields are touched.
            QPointer<TDataSet> guard(ds);
            if (FToken == tcLArray) {
                NextToken();
                ParseExpr();
                NextToken(); // the closing bracket, taken unchecked
            }
            const int index = Pop().AsInteger();
            if (!guard)
                throw EInvalidOperation(QStringLiteral("Dataset freed during evaluation"));
            // Valid indexes run from 0 to FieldCount - 1, so with three fields an index of 3
            // raises.
            if (index < 0 || index >= guard->FieldCount())
                throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(index));
            Push(FieldValue(*guard->Fields(index), true, TNullColumn::Fields));
        } else {
            QString fieldName = rest;
            bool substitute = P.FNul;
            // A second dot cuts the field name and turns substitution off: PRICE.X reads PRICE and
            // leaves a null as Null.
            const qsizetype more = rest.indexOf(u'.');
            if (more >= 0) {
                fieldName = rest.left(more);
                substitute = false;
            }
            if (TField* field = ds->FindField(fieldName)) {
                Push(FieldValue(*field, substitute, TNullColumn::DataSet));
            } else {
                // SetError empties the stack, so the Null has to be pushed after it; parsing goes
                // on, and the kept error makes the evaluation fail.
                SetError(QStringLiteral("Field not found"), tok.Text);
                Push(Value::Null());
            }
        }
        return true;
    }
    if (P.FDM) {
        // Datasets found through the module offer their fields only, without COUNT, FIELDS or null
        // substitution.
        if (auto* owned = qobject_cast<TDataSet*>(P.FDM->FindComponent(prefix))) {
            Push(owned->FieldByName(rest)->Value());
            return true;
        }
    }
    SetError(QStringLiteral("DataSet not found"), tok.Text.left(dot));
    return true;
}

} // namespace Tarquil
