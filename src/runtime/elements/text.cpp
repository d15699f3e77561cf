#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

// These elements are copied into HTML output as markup (ParseHTML); form mode ignores them.

namespace Tarquil {

void TCard::_label(TXmlNode* node)
{
    QString value = node->NodeValue();
    if (value.isNull())
        return;
    QString text = EV(value);
    // Label controls of the form are built by the form layout.
    if (!FormMode())
        FZib->HTML += text;
}

void TCard::_text(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_font(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_br(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_p(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_fieldset(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_table(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_tr(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_td(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
