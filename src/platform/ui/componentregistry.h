#pragma once

#include <QObject>
#include <QString>

namespace Tarquil {

// The application's forms and data modules, found by name (the object name, letter case ignored).
// A registered object leaves the registry when it is destroyed.
void RegisterApplicationComponent(QObject* component);
void UnregisterApplicationComponent(QObject* component);
bool IsApplicationComponent(const QObject* component);
// The first registered component of that name; nullptr when there is none.
QObject* FindApplicationComponent(const QString& name);

// A component owned by `owner`: its children and their children, nearest first, without entering
// other registered forms and data modules. Letter case ignored; nullptr when missing or when
// `name` is empty.
QObject* FindOwnedComponent(const QObject* owner, const QString& name);

} // namespace Tarquil
