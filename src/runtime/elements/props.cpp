#include "runtime/card.h"

// Component properties (`getprop`, `setprop`) and user-store values (`getreg`, `setreg`). Until
// these elements are built they are copied into HTML output as markup (ParseHTML); form mode
// ignores them.

namespace Tarquil {

void TCard::_getprop(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_setprop(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_getreg(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_setreg(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
