#include "runtime/card.h"

// Radio groups (`select`) and navigators (`navigator`, `dbnavigator`). Until they are built, a
// `select` writes nothing in any mode, as outside form mode it never does; a navigator is copied
// into HTML output as markup (ParseHTML), and form mode ignores it.

namespace Tarquil {

void TCard::_select(TXmlNode* /*node*/) { }

void TCard::_navigator(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
