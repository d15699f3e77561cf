/*
 * Looks up properties by name, merging hand-registered entries with those Qt's meta-object system
 * knows. RegisterPublishedProperty fills one shared table keyed by meta-object;
 * FindPublishedProperty climbs from the object's class to its bases, trying that table first at
 * each level. Q_PROPERTYs are considered just for classes whose name starts with "Tarquil::", and
 * FromMeta wraps them in the same structure, so callers can't tell the two sources apart.
 * IsWindowedControl answers a separate question from class info and widget type.
 */
#include "propertybridge.h"

#include <QHash>
#include <QLabel>
#include <QMetaProperty>
#include <QWidget>

namespace Tarquil {

namespace {

QHash<const QMetaObject*, QList<TPublishedProperty>>& Table()
{
    // Function-local, so the table exists even when a static initialiser in another source
    // registers first.
    static QHash<const QMetaObject*, QList<TPublishedProperty>> table;
    return table;
}

bool IsOwnClass(const QMetaObject* meta)
{
    return QByteArray(meta->className()).startsWith("Tarquil::");
}

TPropKind KindOf(const QMetaProperty& property)
{
    // Must come before the enum test: Qt reports a flag type as an enum type too.
    if (property.isFlagType())
        return TPropKind::Set;
    if (property.isEnumType())
        return TPropKind::Enumeration;
    const QMetaType type = property.metaType();
    if (type.flags() & QMetaType::PointerToQObject)
        return TPropKind::Object;
    switch (type.id()) {
    // Bool counts as an enumeration, like a type with the two values False and True.
    case QMetaType::Bool:
        return TPropKind::Enumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return TPropKind::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TPropKind::Int64;
    case QMetaType::Double:
    case QMetaType::Float:
        return TPropKind::Float;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return TPropKind::String;
    case QMetaType::QChar:
        return TPropKind::Char;
    case QMetaType::QVariant:
        return TPropKind::Variant;
    default:
        return TPropKind::Other;
    }
}

TPublishedProperty FromMeta(const QMetaProperty& property)
{
    TPublishedProperty published;
    published.Name = QString::fromLatin1(property.name());
    published.Kind = KindOf(property);
    // The lambdas hold their own copy of the QMetaProperty, so they outlive the caller's variable.
    published.Read = [property](const QObject* object) { return property.read(object); };
    if (property.isWritable())
        published.Write
            = [property](QObject* object, const QVariant& value) { return property.write(object, value); };
    return published;
}

} // namespace

void RegisterPublishedProperty(const QMetaObject& metaObject, TPublishedProperty property)
{
    QList<TPublishedProperty>& list = Table()[&metaObject];
    // Replacing in place keeps one entry per name and class, whatever the letter case: "caption"
    // overwrites "Caption".
    for (TPublishedProperty& existing : list) {
        if (existing.Name.compare(property.Name, Qt::CaseInsensitive) == 0) {
            existing = std::move(property);
            return;
        }
    }
    list.append(std::move(property));
}

std::optional<TPublishedProperty> FindPublishedProperty(const QObject* object, const QString& name)
{
    if (!object || name.isEmpty())
        return std::nullopt;
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        const auto it = Table().constFind(meta);
        if (it != Table().constEnd())
            for (const TPublishedProperty& property : *it)
                if (property.Name.compare(name, Qt::CaseInsensitive) == 0)
                    return property;
        if (!IsOwnClass(meta))
            continue;
        // Starting at propertyOffset() leaves inherited properties to a later turn of the outer
        // loop, where the base's registered entries get their chance first.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (QString::fromLatin1(property.name()).compare(name, Qt::CaseInsensitive) == 0)
                return FromMeta(property);
        }
    }
    return std::nullopt;
}

bool IsWindowedControl(const QObject* object)
{
    if (!object || !object->isWidgetType())
        return false;
    const QMetaObject* meta = object->metaObject();
    // The search includes base classes, nearest first, so a derived "true" overrides an inherited
    // "false".
    const int info = meta->indexOfClassInfo("Windowed");
    if (info >= 0)
        return QByteArray(meta->classInfo(info).value()) != "false";
    return !qobject_cast<const QLabel*>(object);
}

} // namespace Tarquil
