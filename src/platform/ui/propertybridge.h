#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>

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

// A property of class T: `get(const T*)` reads it and `set(T*, const QVariant&)` writes it (nullptr:
// read-only), their own types making the value. Other objects read as invalid and refuse writes.
template <class T, class Get, class Set = std::nullptr_t>
TPublishedProperty PublishedProperty(const char* name, TPropKind kind, Get get, Set set = nullptr)
{
    TPublishedProperty property;
    property.Name = QString::fromLatin1(name);
    property.Kind = kind;
    property.Read = [get](const QObject* object) {
        const T* typed = qobject_cast<const T*>(object);
        return typed ? QVariant(get(typed)) : QVariant();
    };
    if constexpr (!std::is_same_v<Set, std::nullptr_t>) {
        property.Write = [set](QObject* object, const QVariant& value) {
            T* typed = qobject_cast<T*>(object);
            if (!typed)
                return false;
            set(typed, value);
            return true;
        };
    }
    return property;
}

// Publishes a property for a class and the classes derived from it (the table of Qt's own classes,
// whose Qt properties are not published). A later registration of the same name replaces it.
//
// What the bridge publishes for Qt's classes, in place before the first look-up (colours are TColor
// integers, Booleans enumerations):
//   every object      Hint (its dynamic property "Hint", where menu items and links keep a target)
//   QWidget           Left, Top, Width, Height; Visible and Enabled (the widget's own flags, not its
//                     window's); Font, an object whose Name, Size (points) and Color are read-only
//   QLabel            Caption, Color (the background), Alignment (0 left, 1 right, 2 centred)
//   QAbstractButton   Caption, Checked, ModalResult (not 0: a click ends the button's dialog with it,
//                     after the click's own handlers)
//   QGroupBox         Caption
//   QLineEdit, QPlainTextEdit   Text, ReadOnly
//   QAction           Caption, Visible, Enabled, Checked, ImageIndex (its dynamic property)
void RegisterPublishedProperty(const QMetaObject& metaObject, TPublishedProperty property);

// The property of that name, letter case ignored: the registered ones and the Q_PROPERTYs that the
// product's own classes declare, the most derived class first. std::nullopt when not published.
std::optional<TPublishedProperty> FindPublishedProperty(const QObject* object, const QString& name);

// True for windowed controls: widgets, except labels (QLabel and classes derived from it) and classes
// that declare Q_CLASSINFO("Windowed", "false"). A class may declare "true" to undo it.
bool IsWindowedControl(const QObject* object);

} // namespace Tarquil
