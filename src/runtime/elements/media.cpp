#include "runtime/card.h"

// These elements are copied into HTML output as markup (ParseHTML); form mode ignores them.

namespace Tarquil {

void TCard::_img(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_dbchart(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_webcopy(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
