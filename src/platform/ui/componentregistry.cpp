/*
 * Keeps one list of registered objects for the whole process and searches it, or an object's tree
 * of children, by name. The list holds QPointers and does not own the objects; entries go when an
 * object is unregistered or destroyed. The tree search asks the same list where to stop.
 */
#include "componentregistry.h"

#include <QList>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace Tarquil {

namespace {

QList<QPointer<QObject>>& Registered()
{
    static QList<QPointer<QObject>> components;
    return components;
}

// Must run before a loop that dereferences the entries, as FindApplicationComponent does without a
// null test.
void Prune()
{
    const QList<QPointer<QObject>>& components = Registered();
    // Read through a const reference: a lookup neither detaches nor rewrites the list.
    if (std::any_of(
            components.begin(), components.end(), [](const QPointer<QObject>& p) { return p.isNull(); }))
        Registered().removeIf([](const QPointer<QObject>& p) { return p.isNull(); });
}

} // namespace

void RegisterApplicationComponent(QObject* component)
{
    // A second registration is ignored, so an object has at most one entry.
    if (!component || IsApplicationComponent(component))
        return;
    Registered().append(component);
    QObject::connect(component, &QObject::destroyed, [](QObject* gone) {
        // The QPointer may already read null when destroyed is emitted, so null entries are
        // removed along with a matching address.
        Registered().removeIf([gone](const QPointer<QObject>& p) { return p.isNull() || p.data() == gone; });
    });
}

void UnregisterApplicationComponent(QObject* component)
{
    Registered().removeIf(
        [component](const QPointer<QObject>& p) { return p.isNull() || p.data() == component; });
}

bool IsApplicationComponent(const QObject* component)
{
    for (const QPointer<QObject>& p : std::as_const(Registered()))
        if (p.data() == component)
            return component != nullptr;
    return false;
}

QObject* FindApplicationComponent(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    Prune();
    for (const QPointer<QObject>& p : std::as_const(Registered()))
        if (p->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return p.data();
    return nullptr;
}

QObject* FindOwnedComponent(const QObject* owner, const QString& name)
{
    if (!owner || name.isEmpty())
        return nullptr;
    // Searched level by level, so a direct child is found before a grandchild of the same name.
    QList<const QObject*> level { owner };
    while (!level.isEmpty()) {
        QList<const QObject*> next;
        for (const QObject* parent : level) {
            for (QObject* child : parent->children()) {
                if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
                    return child;
                // A registered child can itself be the match, but its own children are left out.
                if (!IsApplicationComponent(child))
                    next.append(child);
            }
        }
        level = std::move(next);
    }
    return nullptr;
}

} // namespace Tarquil
