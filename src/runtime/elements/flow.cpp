#include "runtime/card.h"

// These elements are copied into HTML output as markup (ParseHTML); form mode ignores them.

namespace Tarquil {

void TCard::_setvar(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_timer(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_param(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_if(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_switch(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_while(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_break(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_exit(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_function(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_newpage(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_bug(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_out(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
