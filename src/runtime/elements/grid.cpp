#include "runtime/card.h"

// The grid element (`dbgrid`). Until it is built it writes nothing in any mode, as outside form
// mode it never does.

namespace Tarquil {

void TCard::_dbgrid(TXmlNode* /*node*/) { }

} // namespace Tarquil
