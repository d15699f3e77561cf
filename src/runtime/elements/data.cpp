#include "runtime/card.h"

// Dataset method calls (`call`, `invoke`, `validate`) and the dataset copy (`copy`). Until these
// elements are built they are copied into HTML output as markup (ParseHTML); form mode ignores
// them.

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
