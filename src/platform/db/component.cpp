/*
 * Builds owned, named objects on top of QObject parenthood: the owner is the parent seen as a
 * TComponent. Owned components are found by walking children() on each call, so there is no second
 * list to keep in step with Qt's. SetName checks a new name against its siblings through the
 * owner's FindComponent before it stores it.
 */
#include "component.h"

namespace Tarquil {

TComponent::TComponent(TComponent* owner)
    : QObject(owner)
{
}

bool TComponent::IsValidIdent(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        // A digit is accepted only after the first character: "Q1" passes, "1Q" fails at i = 0.
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

void TComponent::SetName(const QString& name)
{
    if (name == objectName())
        return;
    if (!name.isEmpty() && !IsValidIdent(name))
        throw EComponentError(QStringLiteral("'%1' is not a valid component name").arg(name));
    if (TComponent* owner = Owner(); owner && !name.isEmpty()) {
        TComponent* other = owner->FindComponent(name);
        // Finding itself is no clash, so a component can change just the letter case of its name,
        // "query" to "Query".
        if (other && other != this)
            throw EComponentError(QStringLiteral("A component named %1 already exists").arg(name));
    }
    setObjectName(name);
}

TComponent* TComponent::Owner() const
{
    return dynamic_cast<TComponent*>(parent());
}

int TComponent::ComponentCount() const
{
    int count = 0;
    for (QObject* child : children())
        if (dynamic_cast<TComponent*>(child))
            ++count;
    return count;
}

TComponent* TComponent::Components(int index) const
{
    int i = 0;
    for (QObject* child : children()) {
        if (auto* component = dynamic_cast<TComponent*>(child)) {
            // A negative index never equals i, so it ends in the ERangeError below like one that
            // is too large.
            if (i == index)
                return component;
            ++i;
        }
    }
    throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

TComponent* TComponent::FindComponent(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (QObject* child : children()) {
        auto* component = dynamic_cast<TComponent*>(child);
        if (component && component->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return component;
    }
    return nullptr;
}

} // namespace Tarquil
