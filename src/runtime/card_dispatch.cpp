#include "card.h"
#include "expr/myexp.h"
#include "myzib.h"
#include "platform/xml/xmlnode.h"

#include <QHash>

namespace Tarquil {

// Returns null for a name that is not in the table, which ParseStatement takes as plain HTML. The
// lookup is case-sensitive, so names must be spelled here exactly as NodeName returns them.
TCard::THandler TCard::Handler(const QString& name)
{
    // Built once, on the first call, and only read afterwards. If a name is added twice, the later
    // handler replaces the earlier one.
    static const QHash<QString, THandler> table = [] {
        QHash<QString, THandler> t;
        auto add = [&t](std::initializer_list<const char*> names, THandler handler) {
            for (const char* name : names)
                t.insert(QString::fromLatin1(name), handler);
        };
        add({ "label" }, &TCard::_label);
        add({ "webcopy" }, &TCard::_webcopy);
        add({ "pagecontrol" }, &TCard::_pagecontrol);
        add({ "tabsheet" }, &TCard::_tabsheet);
        add({ "mainmenu" }, &TCard::_mainmenu);
        add({ "menuitem" }, &TCard::_menuitem);
        add({ "cross" }, &TCard::_cross);
        add({ "br" }, &TCard::_br);
        add({ "p" }, &TCard::_p);
        add({ "table" }, &TCard::_table);
        add({ "tr" }, &TCard::_tr);
        // Names listed together share one handler, which has to look at the node itself if it
        // needs to tell them apart.
        add({ "th", "td" }, &TCard::_td);
        add({ "b", "big", "em", "i", "s", "small", "strong", "u", "n" }, &TCard::_text);
        add({ "font" }, &TCard::_font);
        add({ "a" }, &TCard::_a);
        add({ "anchor" }, &TCard::_anchor);
        add({ "img" }, &TCard::_img);
        add({ "do" }, &TCard::_do);
        add({ "onevent" }, &TCard::_onevent);
        add({ "open", "opendialog" }, &TCard::_opendialog);
        add({ "go" }, &TCard::_go);
        add({ "prev" }, &TCard::_prev);
        add({ "refresh" }, &TCard::_refresh);
        add({ "fieldset" }, &TCard::_fieldset);
        add({ "input", "textarea" }, &TCard::_input);
        add({ "select" }, &TCard::_select);
        add({ "dbgrid" }, &TCard::_dbgrid);
        add({ "dbchart" }, &TCard::_dbchart);
        add({ "navigator", "dbnavigator" }, &TCard::_navigator);
        add({ "hr" }, &TCard::ParseHTML);
        add({ "setvar" }, &TCard::_setvar);
        add({ "timer" }, &TCard::_timer);
        add({ "param" }, &TCard::_param);
        add({ "if" }, &TCard::_if);
        add({ "switch" }, &TCard::_switch);
        add({ "while" }, &TCard::_while);
        add({ "break" }, &TCard::_break);
        add({ "exit" }, &TCard::_exit);
        add({ "datasource" }, &TCard::_datasource);
        add({ "dbtable", "dbquery", "msquery" }, &TCard::_dbquery);
        add({ "insert" }, &TCard::_insert);
        add({ "validate" }, &TCard::_validate);
        add({ "import" }, &TCard::_import);
        add({ "export" }, &TCard::_export);
        add({ "ext" }, &TCard::ParseEXT);
        add({ "call" }, &TCard::_call);
        add({ "invoke" }, &TCard::_invoke);
        add({ "function" }, &TCard::_function);
        add({ "newpage" }, &TCard::_newpage);
        add({ "redirect" }, &TCard::_redirect);
        add({ "alert" }, &TCard::_alert);
        add({ "sleep" }, &TCard::_sleep);
        add({ "prompt" }, &TCard::_prompt);
        add({ "confirm" }, &TCard::_confirm);
        add({ "copy" }, &TCard::_copy);
        add({ "getprop" }, &TCard::_getprop);
        add({ "setprop" }, &TCard::_setprop);
        add({ "getreg" }, &TCard::_getreg);
        add({ "setreg" }, &TCard::_setreg);
        add({ "bug" }, &TCard::_bug);
        add({ "out" }, &TCard::_out);
        add({ "section", "include" }, &TCard::_section);
        add({ "author", "authorization", "permission" }, &TCard::_authorization);
        add({ "report", "output" }, &TCard::_report);
        return t;
    }();
    return table.value(name, nullptr);
}

namespace {

TBlockChild ChildKind(const TXmlNode* child)
{
    static const QString groupName = QStringLiteral("group");
    static const QString pageName = QStringLiteral("page");
    if (!child->IsElement())
        return TBlockChild::Content;
    const QString& name = child->NodeName();
    if (name == groupName)
        return TBlockChild::Group;
    if (name == pageName)
        return TBlockChild::Page;
    if (name == QLatin1String("pagecontrol") || name == QLatin1String("tabsheet")
        || name == QLatin1String("table") || name == QLatin1String("tr"))
        return TBlockChild::Layout;
    return TBlockChild::Statement;
}

} // namespace

void TCard::ParseBlock(TXmlNode* element)
{
    const QList<TXmlNode*> children = element->ChildNodes();
    for (TXmlNode* child : children) {
        if (RunState.IsExit)
            return;
        RunChild(child, ChildKind(child), nullptr);
    }
}

TPreparedBlock TCard::PrepareBlock(TXmlNode* element)
{
    const QList<TXmlNode*> children = element->ChildNodes();
    TPreparedBlock block(size_t(children.size()));
    for (qsizetype i = 0; i < children.size(); ++i) {
        TPreparedChild& child = block[size_t(i)];
        child.Node = children[i];
        child.Kind = ChildKind(child.Node);
        if (child.Node->IsElement()) {
            child.Handler = Handler(child.Node->NodeName());
            child.SetVar = child.Handler == static_cast<THandler>(&TCard::_setvar);
        }
    }
    return block;
}

void TCard::ParseBlock(TPreparedBlock& block)
{
    for (TPreparedChild& child : block) {
        if (RunState.IsExit)
            return;
        RunChild(child.Node, child.Kind, &child);
    }
}

void TCard::RunChild(TXmlNode* node, TBlockChild kind, TPreparedChild* prepared)
{
    switch (kind) {
    case TBlockChild::Content:
        if (RunState.Running())
            ParseStatement(node);
        return;
    case TBlockChild::Group:
        RunState.Enable = !RunState.Enable;
        return;
    case TBlockChild::Page:
        if (RunState.Enable)
            FZib->Page.StartPage(*FZib->Evaluator(), FZib->HTML, TPageStart::PageDivider());
        ParseBlock(node);
        return;
    case TBlockChild::Layout:
        break;
    case TBlockChild::Statement:
        if (!RunState.Running())
            return;
        break;
    }
    if (prepared == nullptr)
        ParseStatement(node);
    else if (prepared->SetVar)
        _setvar(node, &prepared->Attributes);
    else if (prepared->Handler != nullptr)
        (this->*prepared->Handler)(node);
    else
        ParseHTML(node);
}

void TCard::ParseStatement(TXmlNode* node)
{
    switch (node->NodeType()) {
    case TXmlNodeType::Comment:
    case TXmlNodeType::Document:
        return;
    // CDATA is expanded by EV and appended to the HTML as it is, while a text node takes the same
    // path as a label element.
    case TXmlNodeType::CData:
        FZib->HTML += EV(node->NodeValue());
        return;
    case TXmlNodeType::Text:
        _label(node);
        return;
    case TXmlNodeType::Element:
        break;
    }
    // Only elements get this far, since every other case of the switch has returned.
    if (THandler handler = Handler(node->NodeName()))
        (this->*handler)(node);
    else
        ParseHTML(node);
}

} // namespace Tarquil
