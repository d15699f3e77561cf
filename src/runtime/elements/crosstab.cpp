#include "runtime/card.h"

// Cross-tabs (`cross`). Until they are built they write nothing: a cross-tab writes its tables
// only after the report's footers.

namespace Tarquil {

void TCard::_cross(TXmlNode* /*node*/) { }

} // namespace Tarquil
