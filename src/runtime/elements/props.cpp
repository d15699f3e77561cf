#include "controls/controlbase.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/trim.h"
#include "platform/store/userstore.h"
#include "platform/ui/componentregistry.h"
#include "platform/ui/propertybridge.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QAction>
#include <QScopeGuard>
#include <QTabWidget>

// Component properties (`getprop`, `setprop`) over the property bridge, and the user store's values
// (`getreg`, `setreg`).

namespace Tarquil {

namespace {

// What datasets publish: their state and filter, and a query's statement.
void PublishDataSetProperties()
{
    static const bool published = [] {
        const TPublishedProperty dataSet[] = {
            PublishedProperty<TDataSet>(
                "Active", TPropKind::Enumeration, [](const TDataSet* d) { return d->Active(); },
                [](TDataSet* d, const QVariant& v) { d->SetActive(v.toBool()); }),
            PublishedProperty<TDataSet>(
                "Filter", TPropKind::String, [](const TDataSet* d) { return d->Filter(); },
                [](TDataSet* d, const QVariant& v) { d->SetFilter(v.toString()); }),
            PublishedProperty<TDataSet>(
                "Filtered", TPropKind::Enumeration, [](const TDataSet* d) { return d->Filtered(); },
                [](TDataSet* d, const QVariant& v) { d->SetFiltered(v.toBool()); }),
            PublishedProperty<TDataSet>(
                "ReadOnly", TPropKind::Enumeration, [](const TDataSet* d) { return d->ReadOnly(); },
                [](TDataSet* d, const QVariant& v) { d->SetReadOnly(v.toBool()); }),
        };
        for (const TPublishedProperty& property : dataSet)
            RegisterPublishedProperty(TDataSet::staticMetaObject, property);
        RegisterPublishedProperty(TQuery::staticMetaObject,
            PublishedProperty<TQuery>(
                "SQL", TPropKind::String, [](const TQuery* q) { return q->SQL(); },
                [](TQuery* q, const QVariant& v) { q->SetSQL(v.toString()); }));
        return true;
    }();
    Q_UNUSED(published);
}

// The component of `getprop` and `setprop`: a plain name on the form, else in the data module; in
// a name with ".", the part after the first "." in the data module only.
QObject* PropComponent(const TCard& card, const QString& name)
{
    PublishControlProperties();
    PublishDataSetProperties();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        return FindOwnedComponent(card.DM, name.mid(dot + 1));
    if (QObject* control = FindOwnedComponent(card.Form.NEO, name))
        return control;
    return FindOwnedComponent(card.DM, name);
}

// A control's value, for these elements, is its hint.
QString PropPath(const QString& prop)
{
    return prop.compare(QLatin1String("VALUE"), Qt::CaseInsensitive) == 0 ? QStringLiteral("HINT") : prop;
}

bool IsPath(const QString& path, QLatin1StringView name)
{
    return path.compare(name, Qt::CaseInsensitive) == 0;
}

Value VariantValue(const QVariant& variant)
{
    switch (variant.typeId()) {
    case QMetaType::UnknownType:
        return Value();
    case QMetaType::Bool:
        return Value(variant.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Value(int32_t(variant.toInt()));
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return Value(int64_t(variant.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Value(variant.toDouble());
    default:
        return Value(variant.toString());
    }
}

QVariant VariantOf(const Value& value)
{
    if (value.IsEmpty() || value.IsNull() || value.IsArray())
        return QVariant();
    if (value.Kind() == varBoolean)
        return QVariant(value.AsBoolean());
    if (IsIntegerKind(value.Kind()))
        return QVariant(qlonglong(value.AsInt64()));
    if (value.IsText())
        return QVariant(value.AsString());
    return QVariant(value.AsDouble());
}

// Reads the path step by step: a published object moves the walk on to it, a name the object does
// not publish is passed over, and the last readable step gives the value (0 when none does).
Value ReadPath(QObject* component, const QString& path)
{
    Value result(int32_t(0));
    QObject* current = component;
    for (const QString& step : path.split(QLatin1Char('.'))) {
        if (current == nullptr)
            break;
        const std::optional<TPublishedProperty> property = FindPublishedProperty(current, step);
        if (!property)
            continue;
        const QVariant value = property->Read(current);
        switch (property->Kind) {
        case TPropKind::Integer:
        case TPropKind::Enumeration:
            result = Value(int32_t(value.toInt()));
            break;
        case TPropKind::Char:
            result = Value(QString(value.toChar()));
            break;
        case TPropKind::String:
            result = Value(value.toString());
            break;
        case TPropKind::Float:
            result = Value(value.toDouble());
            break;
        case TPropKind::Variant:
            result = VariantValue(value);
            break;
        case TPropKind::Int64:
            result = Value(int64_t(value.toLongLong()));
            break;
        case TPropKind::Object:
            current = value.value<QObject*>();
            break;
        case TPropKind::Set:
        case TPropKind::Other:
            break;
        }
    }
    return result;
}

// Writes the value into one published property of the component by its kind; an object, a set or
// another kind is not written.
void WriteProperty(TCard& card, QObject* component, const TPublishedProperty& property, const Value& value)
{
    QVariant written;
    switch (property.Kind) {
    case TPropKind::Integer:
    case TPropKind::Enumeration:
        written = value.AsInteger();
        break;
    case TPropKind::Char: {
        const QString text = value.AsString();
        written = text.isEmpty() ? QChar() : text[0];
        break;
    }
    case TPropKind::String:
        written = value.AsString();
        break;
    case TPropKind::Float:
        written = value.AsDouble();
        break;
    case TPropKind::Variant:
        written = VariantOf(value);
        break;
    case TPropKind::Int64:
        written = qlonglong(value.AsInt64());
        break;
    case TPropKind::Object:
        // A number or a text is never an object.
        card.FZib->msg(card.FZib->AtLine(
            QStringLiteral("setprop: %1 is an object and cannot be set").arg(property.Name)));
        return;
    case TPropKind::Set:
    case TPropKind::Other:
        return;
    }
    if (!property.Write)
        return;
    if (!property.Write(component, written))
        throw EConvertError(QStringLiteral("Invalid property value for %1").arg(property.Name));
}

} // namespace

void TCard::_getprop(TXmlNode* node)
{
    RunStatement(node, QLatin1StringView("getprop"), [&] {
        QString name, prop, result, cnd;
        ReadAttributes(node,
            { TAttribute::Text("name", name), TAttribute::Text("instance", name),
                TAttribute::Text("obj", name), TAttribute::Text("prop", prop),
                TAttribute::Text("propname", prop), TAttribute::Text("value", result),
                TAttribute::Text("result", result), TAttribute::Raw("cnd", cnd) });
        if (!cnd.isEmpty() && !Condiction(cnd))
            return;
        if (result.isEmpty()) {
            FZib->msg(FZib->AtLine(QStringLiteral("getprop: no result variable, %1 is not read").arg(prop)));
            return;
        }
        const QString path = PropPath(prop);
        QObject* component = PropComponent(*this, name);
        if (component == nullptr)
            return;
        Value value;
        if (auto* pages = qobject_cast<QTabWidget*>(component);
            pages && IsPath(path, QLatin1StringView("activepageindex")))
            value = Value(int32_t(pages->currentIndex()));
        else if (auto* item = qobject_cast<QAction*>(component);
                 item && IsPath(path, QLatin1StringView("level")))
            value = Value(int32_t(item->property("ImageIndex").toInt()));
        else
            value = ReadPath(component, path);
        AssignVariable(result, value);
    });
}

void TCard::_setprop(TXmlNode* node)
{
    RunStatement(node, QLatin1StringView("setprop"), [&] {
        QString name, prop, expression, cnd;
        ReadAttributes(node,
            { TAttribute::Text("name", name), TAttribute::Text("instance", name),
                TAttribute::Text("obj", name), TAttribute::Text("prop", prop),
                TAttribute::Text("propname", prop), TAttribute::Text("value", expression),
                TAttribute::Raw("cnd", cnd) });
        if (!cnd.isEmpty() && !Condiction(cnd))
            return;
        // Content is a template expanded by the MySQL rules, escaped for the connection.
        Value value { QString() };
        if (const TXmlNode* content = node->FirstChild())
            value = Value(Trim(MySQL(content->NodeValue(), FZib->Connection)));
        if (!expression.isEmpty())
            value = Evaluate(expression);

        const QString path = PropPath(prop);
        QObject* component = PropComponent(*this, name);
        if (component == nullptr)
            return;
        if (auto* pages = qobject_cast<QTabWidget*>(component);
            pages && IsPath(path, QLatin1StringView("activepageindex"))) {
            pages->setCurrentIndex(value.AsInteger());
            return;
        }
        if (auto* item = qobject_cast<QAction*>(component);
            item && IsPath(path, QLatin1StringView("level"))) {
            item->setProperty("ImageIndex", value.AsInteger());
            return;
        }
        // Each name of the path is a property of the component itself.
        for (const QString& step : path.split(QLatin1Char('.')))
            if (const std::optional<TPublishedProperty> property = FindPublishedProperty(component, step))
                WriteProperty(*this, component, *property, value);
    });
}

void TCard::_getreg(TXmlNode* node)
{
    RunStatement(node, QLatin1StringView("getreg"), [&] {
        QString name, result, unused, cnd;
        ReadAttributes(node,
            { TAttribute::Text("name", name), TAttribute::Text("result", result),
                TAttribute::Text("value", unused), TAttribute::Text("cnd", cnd) });
        if (!cnd.isEmpty() && !Condiction(cnd))
            return;
        TUserStore* store = FZib->Store;
        if (store == nullptr || !store->Open())
            return;
        const auto close = qScopeGuard([store] { store->Close(); });
        // A value the store lacks leaves the variable as it was.
        if (store->ValueExists(name))
            AssignVariable(result, Value(store->ReadString(name)));
    });
}

void TCard::_setreg(TXmlNode* node)
{
    RunStatement(node, QLatin1StringView("setreg"), [&] {
        QString name, expression, cnd;
        ReadAttributes(node,
            { TAttribute::Text("name", name), TAttribute::Text("value", expression),
                TAttribute::Text("cnd", cnd) });
        if (!cnd.isEmpty() && !Condiction(cnd))
            return;
        TUserStore* store = FZib->Store;
        if (store == nullptr || !store->Open())
            return;
        const auto close = qScopeGuard([store] { store->Close(); });
        if (expression.isEmpty())
            return;
        const Value value = Evaluate(expression);
        store->WriteString(name, value.IsNull() ? QString() : value.AsString());
    });
}

} // namespace Tarquil
