#include "runtime/card.h"

// These elements are copied into HTML output as markup (ParseHTML); form mode ignores them.

namespace Tarquil {

void TCard::_cross(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
