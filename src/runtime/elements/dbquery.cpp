/*
 * Builds a dataset from a table or query element and leaves it open, registered and positioned.
 * The element's attributes and children are turned into fields, events, range conditions and
 * search keys while the dataset is closed; filter, calculated fields and master link follow, then
 * it is opened and the search runs. Elements can run again on a dataset that already has its
 * fields, so existing fields are kept while events, conditions and keys are gathered anew.
 * Failures in reading definitions, creating a data field or opening go through one local handler,
 * while bad declarations of other kinds throw to the caller.
 */
#include "expr/mysys.h"
#include "platform/db/datamod.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/db/filter.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/rtl/trim.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <memory>
#include <vector>

// Table and query elements.

namespace Tarquil {

namespace {

// The dataset event that an `onevent` type sets, and the card's handler for it.
struct TDataSetEventEntry {
    const char* Type;
    TDataSetNotifyEvent TDataSet::*Event;
    void (TCard::*Handler)(TDataSet*);
};

// Each row pairs an event member with the card method that serves it, so a new event type needs
// just a row here. The types are compared exactly, in lower case.
const TDataSetEventEntry DataSetEvents[] = {
    { "onnewrecord", &TDataSet::OnNewRecord, &TCard::DoNewRecord },
    { "beforeinsert", &TDataSet::BeforeInsert, &TCard::DoBeforeInsert },
    { "afterinsert", &TDataSet::AfterInsert, &TCard::DoAfterInsert },
    { "beforeedit", &TDataSet::BeforeEdit, &TCard::DoBeforeEdit },
    { "afteredit", &TDataSet::AfterEdit, &TCard::DoAfterEdit },
    { "beforedelete", &TDataSet::BeforeDelete, &TCard::DoBeforeDelete },
    { "afterdelete", &TDataSet::AfterDelete, &TCard::DoAfterDelete },
    { "beforecancel", &TDataSet::BeforeCancel, &TCard::DoBeforeCancel },
    { "aftercancel", &TDataSet::AfterCancel, &TCard::DoAfterCancel },
    { "beforepost", &TDataSet::BeforePost, &TCard::DoBeforePost },
    { "afterpost", &TDataSet::AfterPost, &TCard::DoAfterPost },
    { "beforescroll", &TDataSet::BeforeScroll, &TCard::DoBeforeScroll },
    { "afterscroll", &TDataSet::AfterScroll, &TCard::DoAfterScroll },
};

void SetHandler(
    TCard* card, TDataSet* dataSet, TDataSetNotifyEvent TDataSet::*event, void (TCard::*handler)(TDataSet*))
{
    // The assignment replaces the handler set before, so setting the same event twice does not run
    // it twice. The card is held as a plain pointer and must outlive the dataset's events.
    dataSet->*event = [card, handler](TDataSet* sender) { (card->*handler)(sender); };
}

// The class of a calculated field by its `type`; nullptr for a type that names none.
TField* NewCalculatedField(const QString& type, TComponent* owner)
{
    if (type.isEmpty() || type == QLatin1String("string"))
        return new TStringField(owner);
    if (type == QLatin1String("smallint"))
        return new TSmallintField(owner);
    if (type == QLatin1String("integer"))
        return new TIntegerField(owner);
    if (type == QLatin1String("float") || type == QLatin1String("double"))
        return new TFloatField(owner);
    if (type == QLatin1String("date"))
        return new TDateField(owner);
    if (type == QLatin1String("time"))
        return new TTimeField(owner);
    if (type == QLatin1String("memo"))
        return new TMemoField(owner);
    // The caller turns this into an exception that names the field and the type.
    return nullptr;
}

bool IsNumeric(const TField* field)
{
    // Decides whether a display format is applied; for other field types the attribute is ignored.
    const TFieldType type = field->DataType();
    return IsIntegerType(type) || type == ftFloat || type == ftCurrency || type == ftBCD || type == ftFMTBcd;
}

// The attributes of a `field` child.
struct TFieldDecl {
    QString Name, FieldName, DisplayLabel, Type, DisplayFormat, Value, Min, Max, Lct;
    int Size = 0;
    bool ReadOnly = false;
};

} // namespace

void TCard::_dbquery(TXmlNode* node)
{
    // An exit requested earlier in the run keeps further datasets from being opened.
    if (RunState.IsExit)
        return;
    // A card without a form has no layout: nothing to reset.
    if (FLayout != nullptr)
        FLayout->ClearLineHeight();
    ReadLine(node);
    const QString& element = node->NodeName();
    QString name, tableName, indexName, indexFieldNames, locate, filter, masterSource, masterFields;
    bool readOnly = false, quote = false;
    ReadAttributes(node,
        { TAttribute::Text("id", name), TAttribute::Text("name", name),
            TAttribute::Text("tablename", tableName), TAttribute::Text("indexname", indexName),
            TAttribute::Text("indexfieldnames", indexFieldNames), TAttribute::Flag("readonly", readOnly),
            TAttribute::Flag("quote", quote), TAttribute::Code("locate", locate),
            TAttribute::Code("filter", filter), TAttribute::Text("mastersource", masterSource),
            TAttribute::Text("masterfields", masterFields) });
    // The order of these two defaults matters. With only tablename "orders" the name becomes
    // "orders" too; with only the name "orders" the table becomes "myorders". Swapped, the first
    // case would still work, but an element with neither would be named "my".
    if (name.isEmpty())
        name = tableName;
    if (tableName.isEmpty())
        tableName = QStringLiteral("my") + name;

    const bool isTable = element == QLatin1String("dbtable");
    if ((isTable && !CheckIdentifier(QStringLiteral("tablename"), tableName, false))
        || !CheckIdentifier(QStringLiteral("indexname"), indexName, true, true)
        || !CheckIdentifier(QStringLiteral("indexfieldnames"), indexFieldNames, true, true)
        || !CheckIdentifier(QStringLiteral("masterfields"), masterFields, true))
        return;

    // The statement of a query element is its first child when that is text.
    const QList<TXmlNode*> children = node->ChildNodes();
    TXmlNode* statement = nullptr;
    TDataSet* dataSet = nullptr;
    if (isTable) {
        dataSet = OpenTable(name, tableName, indexName, readOnly, indexFieldNames);
    } else {
        // A query whose first child is an element, or that has no children, goes on with an empty
        // statement text.
        if (!children.isEmpty() && !children.first()->IsElement())
            statement = children.first();
        const QString text = statement != nullptr ? statement->NodeValue() : QString();
        // The quote flag gives a dbquery the same text conversion as an msquery.
        const bool msRules = quote || element == QLatin1String("msquery");
        const QString sql = Trim(msRules ? MSSQL(text, FZib->Connection) : MySQL(text, FZib->Connection));
        dataSet = OpenQuery(sql, name, readOnly);
    }
    if (dataSet == nullptr)
        return;
    // A dataset handed back open is closed first, because its fields, filter and master link are
    // set below and take effect with the Open that follows.
    if (dataSet->Active())
        dataSet->Close();

    // A dataset that cannot be built goes again; the card stops.
    auto fail = [&](const Exception& error, bool drop) {
        // With drop set, the dataset is gone from the registry afterwards, so the callers return
        // at once and do not touch dataSet again.
        if (drop)
            FZib->DropDataSet(dataSet);
        DataFailure(error);
    };
    // Definitions are read when the first data field needs them; the closed dataset keeps them.
    auto readDefs = [&]() {
        try {
            dataSet->FieldDefs();
        } catch (const Exception& error) {
            // The false result tells the field loop to leave the method, as the dataset has just
            // been dropped.
            fail(error, true);
            return false;
        }
        return true;
    };

    // The empty case is tested apart because splitting an empty text still yields one item. An
    // indexname of "a;b" gives 2, an empty one 0.
    const int keyCount = indexName.isEmpty() ? 0 : int(indexName.split(u';').size());
    std::vector<Value> keys;
    QStringList conditions;
    int calculated = 0;
    bool lookupReadOnly = false;
    static const QString fieldTag = QStringLiteral("field");
    static const QString oneventTag = QStringLiteral("onevent");
    for (TXmlNode* child : children) {
        if (!child->IsElement() || child == statement)
            continue;
        const QString& tag = child->NodeName();
        if (tag == QLatin1String("dbtable") || tag == QLatin1String("dbquery")) {
            if (!ParseLookupSource(child, dataSet, lookupReadOnly))
                return;
            continue;
        }
        if (tag == oneventTag) {
            const QString type = EV(child->GetAttribute(QStringLiteral("type")));
            // The key is the dataset name followed by the type, such as "ordersbeforepost". A type
            // that is not in the table is still recorded, but sets no handler on the dataset.
            AddEvent(name + type, child);
            for (const TDataSetEventEntry& entry : DataSetEvents)
                if (type == QLatin1String(entry.Type))
                    SetHandler(this, dataSet, entry.Event, entry.Handler);
            continue;
        }
        if (tag != fieldTag)
            continue;

        TFieldDecl decl;
        ReadAttributes(child,
            { TAttribute::Line(), TAttribute::Text("name", decl.Name),
                TAttribute::Text("fieldname", decl.FieldName),
                TAttribute::Text("displaylabel", decl.DisplayLabel), TAttribute::Text("type", decl.Type),
                TAttribute::Call("size", [&](const QString& value) { decl.Size = StrToIntDef(value, 0); }),
                TAttribute::Text("displayformat", decl.DisplayFormat), TAttribute::Text("value", decl.Value),
                TAttribute::Code("min", decl.Min), TAttribute::Code("max", decl.Max),
                TAttribute::Code("lct", decl.Lct), TAttribute::Flag("readonly", decl.ReadOnly) });
        if (!CheckIdentifier(QStringLiteral("fieldname"), decl.FieldName, false))
            return;
        const QString fieldName = Unbracketed(decl.FieldName);
        if (decl.Name.isEmpty())
            decl.Name = name + fieldName;

        // A value makes the field a calculated one. The text itself is not evaluated here; the
        // whole element is recorded for the oncalcfields event further down.
        if (!decl.Value.isEmpty()) {
            // A re-run keeps the fields its first run declared.
            if (dataSet->FindField(fieldName) != nullptr) {
                // Counted although it is kept, since the count decides below whether the
                // calculation event is set up again.
                ++calculated;
                continue;
            }
            // Held by the smart pointer until the dataset has the field, so an exception on the
            // way deletes it. After the release the data module remains as its owner.
            std::unique_ptr<TField> field(NewCalculatedField(decl.Type, DM));
            if (field == nullptr)
                throw EDatabaseError(
                    FZib->AtLine(QStringLiteral("%1: unknown field type \"%2\"").arg(decl.Name, decl.Type)));
            NameComponent(field.get(), decl.Name);
            field->SetFieldName(fieldName);
            field->SetDisplayLabel(decl.DisplayLabel);
            field->SetFieldKind(fkCalculated);
            // A missing or unreadable size was read as 0 and leaves the field's own default in
            // place.
            if (decl.Size > 0 && IsTextType(field->DataType()))
                field->SetSize(decl.Size);
            field->SetDataSet(dataSet);
            if (!decl.DisplayFormat.isEmpty() && IsNumeric(field.get()))
                field->SetDisplayFormat(decl.DisplayFormat);
            field.release();
            ++calculated;
            continue;
        }

        if (!decl.Min.isEmpty()) {
            Value low, high;
            Expression(decl.Min, true, low);
            // Without max the range shrinks to one value: min 5 alone means from 5 to 5. A max
            // without min adds no condition, as this block is then skipped.
            if (!decl.Max.isEmpty())
                Expression(decl.Max, true, high);
            else
                high = low;
            // The filter resolves columns by their names.
            conditions << RangeCondition(fieldName, FilterLiteral(low), FilterLiteral(high));
        }
        if (!decl.Lct.isEmpty()) {
            Value key;
            Expression(decl.Lct, true, key);
            // Keys are matched to the parts of indexname by position, so the field elements with
            // lct must stand in the order of the index: for "a;b", the one for a comes first.
            keys.push_back(key);
        }
        // Stands after the range and the search key on purpose: a second run keeps the field but
        // still needs both with their current values.
        if (dataSet->FindField(fieldName) != nullptr)
            continue;
        if (!readDefs())
            return;
        std::unique_ptr<TField> owned;
        try {
            const TFieldDef* def = dataSet->FieldDefs().Find(fieldName);
            if (def == nullptr)
                throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(name, fieldName));
            // A blob declared "graphic" holds a picture.
            TFieldDef picture;
            // Works on a copy, so the dataset's own definitions stay as read. The copy is declared
            // outside this block because def points to it until the field is created.
            if (decl.Type == QLatin1String("graphic") && def->DataType == ftBlob) {
                picture = *def;
                picture.DataType = ftGraphic;
                def = &picture;
            }
            owned.reset(def->CreateField(DM));
        } catch (const Exception& error) {
            // The dataset is kept here, unlike after a failed read of the definitions or a failed
            // open.
            fail(error, false);
            return;
        }
        NameComponent(owned.get(), decl.Name);
        owned->SetFieldName(fieldName);
        owned->SetDisplayLabel(decl.DisplayLabel);
        if (decl.ReadOnly)
            owned->SetReadOnly(true);
        if (!decl.DisplayFormat.isEmpty() && IsNumeric(owned.get()))
            owned->SetDisplayFormat(decl.DisplayFormat);
        owned->SetDataSet(dataSet);
        TField* field = owned.release();
        for (TXmlNode* event : child->ChildNodes()) {
            if (!event->IsElement() || event->NodeName() != oneventTag)
                continue;
            const QString type = event->GetAttribute(QStringLiteral("type"));
            // Keyed by the component name of the field, not of the dataset. Types other than the
            // two below are recorded without a handler. Only newly created data fields get this
            // far; calculated and existing ones have left the loop body already.
            AddEvent(field->Name() + type, event);
            if (type == QLatin1String("onvalidate"))
                field->OnValidate = [this](TField* sender) { DoFieldValidate(sender); };
            else if (type == QLatin1String("onchange"))
                field->OnChange = [this](TField* sender) { DoFieldChange(sender); };
        }
    }

    if (!conditions.isEmpty() || !filter.isEmpty()) {
        if (!conditions.isEmpty()) {
            // Each part in parentheses: an "or" in the filter cannot swallow a range.
            conditions.prepend(filter);
            filter = JoinFilters(conditions);
        }
        // A filter without ranges is passed on unchanged. With ranges, "a = 1 or b = 2" becomes
        // one bracketed part next to each range, and a record has to meet them all.
        dataSet->SetFilter(filter);
        dataSet->SetFiltered(true);
    }
    if (calculated > 0) {
        AddEvent(name + QLatin1String("oncalcfields"), node);
        // Set before the open, so the handler is in place when the first records are read.
        dataSet->AutoCalcFields = true;
        SetHandler(this, dataSet, &TDataSet::OnCalcFields, &TCard::DoCalcFields);
    }
    if (!masterSource.isEmpty()) {
        // The source must have been registered by a data source element that ran earlier. An
        // unknown name is passed over, and the dataset opens without a master.
        const int index = FZib->DataSources.IndexOf(masterSource);
        if (auto* source
            = index >= 0 ? qobject_cast<TDataSource*>(FZib->DataSources.Objects(index)) : nullptr) {
            dataSet->SetMasterSource(source);
            if (!masterFields.isEmpty()) {
                const QString fields = Unbracketed(masterFields);
                dataSet->SetMasterFields(fields);
                // A local table links by its index fields.
                if (!isTable || ServerDriver())
                    dataSet->SetDetailFields(fields);
            }
        }
    }
    try {
        dataSet->Open();
    } catch (const Exception& error) {
        fail(error, true);
        return;
    }

    if (!locate.isEmpty()) {
        // The locate attribute replaces the keys gathered from the fields rather than adding to
        // them. Empty items are not skipped and do not end the list, so each later value keeps its
        // position.
        keys.clear();
        int pos = 1;
        while (pos > 0) {
            Value key;
            Expression(GetToken(locate, QStringLiteral(";"), pos), true, key);
            keys.push_back(key);
        }
    }
    if (!keys.empty()) {
        // Without an indexname the count is 0, so even one search value is refused. Fewer values
        // than key fields pass this check.
        if (int(keys.size()) > keyCount)
            throw ERangeError(
                FZib->AtLine(QStringLiteral("%1: %2 search values for the %3 key fields of indexname")
                                 .arg(name, Value(int(keys.size())).AsString(), Value(keyCount).AsString())));
        const QString keyFields = Unbracketed(indexName);
        // One key is passed as a plain value, several as an array: three keys give the bounds 0 to
        // 2. The result is not looked at, so a search that finds nothing is no error.
        if (keys.size() == 1) {
            dataSet->Locate(keyFields, keys.front(), loPartialKey);
        } else {
            Value array = Value::Array(0, int(keys.size()) - 1);
            for (size_t i = 0; i < keys.size(); ++i)
                array.Element(int(i)) = keys[i];
            dataSet->Locate(keyFields, array, loPartialKey);
        }
    }

    // These three are set for each dataset, with or without an onevent child. They are the same
    // handlers as in the table, so a declared event loses nothing.
    SetHandler(this, dataSet, &TDataSet::BeforeInsert, &TCard::DoBeforeInsert);
    SetHandler(this, dataSet, &TDataSet::AfterPost, &TCard::DoAfterPost);
    SetHandler(this, dataSet, &TDataSet::AfterDelete, &TCard::DoAfterDelete);
    dataSet->OnPostError = [this](TDataSet* sender, EDatabaseError& error, TDataAction& action) {
        // The action is passed on by reference, so what DoPostError puts there reaches the
        // dataset.
        DoPostError(sender, error, action);
    };
}

} // namespace Tarquil
