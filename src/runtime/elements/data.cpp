#include "runtime/card.h"

// These elements are copied into HTML output as markup (ParseHTML); form mode ignores them.

namespace Tarquil {

void TCard::_validate(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_call(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_invoke(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_copy(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
