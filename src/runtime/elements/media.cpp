#include "runtime/card.h"

// Pictures (`img`), charts (`dbchart`) and file copies (`webcopy`). Until these elements are built
// they are copied into HTML output as markup (ParseHTML); form mode ignores them.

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
