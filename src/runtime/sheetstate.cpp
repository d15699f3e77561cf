#include "sheetstate.h"

#include "platform/sheet/sheetoutput.h"

namespace Tarquil {

TSheetState::TSheetState() = default;
TSheetState::~TSheetState() = default;

} // namespace Tarquil
