/*
 * Indexes a template's blocks and expands them by name, so ParseTemplate must precede Section; a
 * missing block yields visible red text.
 */
#include "card.h"
#include "myzib.h"

namespace Tarquil {

void TCard::ParseTemplate(const QString& text)
{
    FZib->Sections.Index(text);
}

QString TCard::Section(const QString& name)
{
    const std::optional<QString> text = FZib->Sections.Find(name);
    if (!text)
        return QStringLiteral("<font color=\"red\"># Template block \"") + name
            + QStringLiteral("\" not found #</font>");
    return EV(*text);
}

} // namespace Tarquil
