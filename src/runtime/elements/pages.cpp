#include "runtime/card.h"

// Page controls and tab sheets of card forms.

namespace Tarquil {

void TCard::_pagecontrol(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_tabsheet(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
