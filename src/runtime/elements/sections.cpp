#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QScopeGuard>

// Template sections (`section`, `include`), `redirect`, `ext` and the permission blocks (`author`,
// `authorization`, `permission`).

namespace Tarquil {

void TCard::_section(TXmlNode* node)
{
    RunStatement(node, QLatin1StringView("section"), [&] {
        QString name, cnd;
        ReadAttributes(
            node, { TAttribute::Text("name", name), TAttribute::Text("cnd", cnd) });
        if (!cnd.isEmpty() && !Condiction(cnd))
            return;
        // In every output mode, the form's too.
        FZib->HTML += Section(name);
    });
}

void TCard::_redirect(TXmlNode* node)
{
    RunStatement(node, QLatin1StringView("redirect"), [&] {
        QString href;
        ReadAttributes(node, { TAttribute::Text("href", href) });
        FZib->Redirect = href;
    });
}

void TCard::ParseEXT(TXmlNode* node)
{
    RunStatement(node, QLatin1StringView("ext"), [&] {
        QString exp;
        // An extension has no effect beyond evaluating `exp`; its text and condition are not read.
        ReadAttributes(node,
            { TAttribute::Raw("exp", exp), TAttribute::Skip("txt"), TAttribute::Skip("cnd") });
        Evaluate(exp);
    });
}

void TCard::_authorization(TXmlNode* node)
{
    int level = 0;
    bool read = false;
    RunStatement(node, QLatin1StringView("permission"), [&] {
        QString unused;
        // `id` and `cnd` are read and attach no behaviour.
        ReadAttributes(node,
            { TAttribute::Int("level", level), TAttribute::Text("id", unused),
                TAttribute::Text("cnd", unused) });
        read = true;
    });
    if (!read)
        return;
    Writable = FZib->FState > level;
    // After the block only level 1 edits, for the rest of the card and its later runs.
    const auto after = qScopeGuard([this] { Writable = FZib->FState == 1; });
    // The block rules of ParseBlock (exit, group, breaks) are not consulted between the children.
    const QList<TXmlNode*> children = node->ChildNodes();
    for (TXmlNode* child : children)
        ParseStatement(child);
}

} // namespace Tarquil
