#include "runtime/card.h"

// These elements are copied into HTML output as markup (ParseHTML); form mode ignores them.

namespace Tarquil {

void TCard::_input(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_select(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_navigator(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_dbgrid(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
