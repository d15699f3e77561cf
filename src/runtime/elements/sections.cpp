#include "runtime/card.h"

// Template sections (`section`, `include`), `redirect`, `ext` and the permission blocks (`author`,
// `authorization`, `permission`). Until they are built they are copied into HTML output as
// markup (ParseHTML); form mode ignores them.

namespace Tarquil {

void TCard::_section(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_redirect(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::ParseEXT(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_authorization(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
