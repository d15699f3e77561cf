#include "runtime/card.h"

// Messages, prompts and pauses (`alert`, `prompt`, `confirm`, `sleep`). Until these elements are
// built they are copied into HTML output as markup (ParseHTML); form mode ignores them.

namespace Tarquil {

void TCard::_alert(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_sleep(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_prompt(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_confirm(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
