#include "runtime/card.h"

// Table and query elements.

namespace Tarquil {

void TCard::_dbquery(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
