#pragma once

#include "platform/rtl/exceptions.h"

#include <QObject>
#include <QString>

namespace Tarquil {

// A component name that is not an identifier, or one already used by the owner's components.
class EComponentError : public Exception {
public:
    using Exception::Exception;
};

// An owned, named object: the owner (the QObject parent) frees what it owns. The name is the
// objectName; it must be a valid identifier (or empty) and unique among the owner's components,
// letter case ignored.
class TComponent : public QObject {
    Q_OBJECT
public:
    explicit TComponent(TComponent* owner = nullptr);

    QString Name() const { return objectName(); }
    // EComponentError "'X' is not a valid component name" / "A component named X already exists".
    void SetName(const QString& name);

    TComponent* Owner() const;
    int ComponentCount() const;
    // The owned components in creation order; ERangeError outside 0..ComponentCount()-1.
    TComponent* Components(int index) const;
    // The owned component of that name, letter case ignored; nullptr when there is none.
    TComponent* FindComponent(const QString& name) const;

    static bool IsValidIdent(const QString& name);
};

} // namespace Tarquil
