#include "platform/db/component.h"
#include "platform/db/datamod.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/trim.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <memory>

// Lookup sources of table and query elements, and the lookup fields they give the outer dataset.

namespace Tarquil {

bool TCard::ParseLookupSource(TXmlNode* node, TDataSet* outer, bool& readOnly)
{
    ReadLine(node);
    QString name, tableName, indexName, indexFieldNames, keyFields, lookupKeyFields;
    ReadAttributes(node,
        { TAttribute::Text("id", name), TAttribute::Text("name", name),
            TAttribute::Text("tablename", tableName), TAttribute::Text("indexname", indexName),
            TAttribute::Text("indexfieldnames", indexFieldNames), TAttribute::Text("keyfields", keyFields),
            TAttribute::Text("lookupkeyfields", lookupKeyFields), TAttribute::Flag("readonly", readOnly) });
    if (name.isEmpty())
        name = tableName;
    const bool isTable = node->NodeName() == QLatin1String("dbtable");
    if ((isTable && !CheckIdentifier(QStringLiteral("tablename"), tableName, false))
        || !CheckIdentifier(QStringLiteral("indexname"), indexName, true, true)
        || !CheckIdentifier(QStringLiteral("indexfieldnames"), indexFieldNames, true, true))
        return false;

    const QList<TXmlNode*> children = node->ChildNodes();
    TXmlNode* statement = nullptr;
    TDataSet* lookup = nullptr;
    if (isTable) {
        // A re-run of the outer element finds the table its first run made for its lookup fields.
        if (TDataSet* earlier = GetTable(name)) {
            for (int i = 0; i < outer->FieldCount() && lookup == nullptr; ++i)
                if (outer->Fields(i)->LookupDataSet() == earlier)
                    lookup = earlier;
        }
        if (lookup == nullptr)
            lookup = OpenTable(name, tableName, indexName, readOnly, indexFieldNames);
    } else {
        // Without a name the statement would only be executed; nothing could be looked up in it.
        if (name.isEmpty()) {
            ReportError(FZib->AtLine(QStringLiteral("a lookup source needs a name")));
            RunState.IsExit = true;
            return false;
        }
        if (!children.isEmpty() && !children.first()->IsElement())
            statement = children.first();
        const QString text = statement != nullptr ? statement->NodeValue() : QString();
        lookup = OpenQuery(Trim(MySQL(text, FZib->Connection)), name, readOnly);
    }
    if (lookup == nullptr)
        return !RunState.IsExit;
    if (lookup->Active())
        lookup->Close();

    auto fail = [&](const Exception& error) {
        FZib->DropDataSet(lookup);
        DataFailure(error);
        return false;
    };
    if (node->HasChildNodes()) {
        try {
            lookup->FieldDefs();
        } catch (const Exception& error) {
            return fail(error);
        }
    }

    QString keys = keyFields;
    for (TXmlNode* child : children) {
        // The statement is no declaration; every element child is one, whatever its name.
        if (!child->IsElement() || child == statement)
            continue;
        QString fieldName, displayLabel, lct;
        const QString fieldKey = child->GetAttribute(QStringLiteral("name"));
        ReadAttributes(child,
            { TAttribute::Line(), TAttribute::Text("fieldname", fieldName),
                TAttribute::Text("displaylabel", displayLabel), TAttribute::Text("lct", lct) });
        if (!lct.isEmpty()) {
            const qsizetype dot = lct.indexOf(u'.');
            const QString column = dot >= 0 ? lct.mid(dot + 1) : lct;
            keys = keys.isEmpty() ? column : keys + u';' + column;
            continue;
        }
        const QString shown = fieldKey.isEmpty() ? fieldName : fieldKey;
        // A re-run keeps the lookup fields of its first run.
        if (outer->FindField(shown) != nullptr)
            continue;
        const TFieldDef* def = lookup->FieldDefs().Find(fieldName);
        if (def == nullptr)
            throw EDatabaseError(
                FZib->AtLine(QStringLiteral("%1: Field '%2' not found").arg(name, fieldName)));
        std::unique_ptr<TField> field(def->CreateField(DM));
        // The name is taken as written; one that is no identifier names the field only.
        const QString componentName = fieldKey.isEmpty() ? outer->Name() + fieldName : fieldKey;
        if (TComponent::IsValidIdent(componentName))
            NameComponent(field.get(), componentName);
        field->SetFieldName(shown);
        field->SetDisplayLabel(displayLabel);
        field->SetFieldKind(fkLookup);
        field->SetLookupDataSet(lookup);
        field->SetLookupKeyFields(lookupKeyFields);
        field->SetLookupResultField(fieldName);
        field->SetKeyFields(keys);
        field->SetDataSet(outer);
        field->SetReadOnly(true);
        field->SetSize(def->Size);
        field.release();
    }

    try {
        lookup->Open();
    } catch (const Exception& error) {
        return fail(error);
    }
    return true;
}

} // namespace Tarquil
