#pragma once

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QObject;

namespace Tarquil {

// Kinds of published properties, as documents see them.
enum class TPropKind { Integer, Enumeration, Char, String, Float, Variant, Int64, Object, Set, Other };

// A published property: read and written by name from documents and the runtime.
struct TPublishedProperty {
    QString Name;
    TPropKind Kind = TPropKind::Other;
    std::function<QVariant(const QObject*)> Read;
    // Empty for a read-only property; returns false when the value was refused.
    std::function<bool(QObject*, const QVariant&)> Write;
};

// Publishes a property for a class and the classes derived from it (the table of Qt's own classes,
// whose Qt properties are not published). A later registration of the same name replaces it.
void RegisterPublishedProperty(const QMetaObject& metaObject, TPublishedProperty property);

// The property of that name, letter case ignored: the registered ones and the Q_PROPERTYs that the
// product's own classes declare, the most derived class first. std::nullopt when not published.
std::optional<TPublishedProperty> FindPublishedProperty(const QObject* object, const QString& name);

// True for windowed controls: widgets, except labels (QLabel and classes derived from it) and classes
// that declare Q_CLASSINFO("Windowed", "false"). A class may declare "true" to undo it.
bool IsWindowedControl(const QObject* object);

} // namespace Tarquil
