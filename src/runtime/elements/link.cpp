#include "runtime/card.h"

// These elements are copied into HTML output as markup (ParseHTML); form mode ignores them.

namespace Tarquil {

void TCard::_a(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_anchor(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_do(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_onevent(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_opendialog(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_go(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_prev(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_refresh(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
