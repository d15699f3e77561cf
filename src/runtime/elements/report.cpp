#include "runtime/card.h"

// The report engine (`report`, `output`). Until it is built a report is copied into HTML output as
// markup (ParseHTML); form mode ignores it.

namespace Tarquil {

void TCard::_report(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
