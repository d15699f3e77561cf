#include "runtime/card.h"

// Data sources and inserts.

namespace Tarquil {

void TCard::_datasource(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_insert(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
