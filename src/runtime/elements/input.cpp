#include "runtime/card.h"

// Input elements (`input`, `textarea`). Until they are built they are copied into HTML output as
// markup (ParseHTML); form mode ignores them.

namespace Tarquil {

void TCard::_input(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
