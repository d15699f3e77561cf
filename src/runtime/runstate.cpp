#include "runstate.h"

namespace Tarquil {

void TRunState::Reset(const TStringList* params, int srcPos, int lnkPos, int lupPos)
{
    FList.Clear();
    FParams = params != nullptr ? *params : TStringList();
    SrcPos = srcPos;
    LnkPos = lnkPos;
    LupPos = lupPos;
    Enable = true;
    IsExit = false;
    // A break left at the card's own level would otherwise skip every later statement.
    ClearBreaks();
    FDevice = QStringLiteral("ZIB");
    Copies = 0;
    PrinterName.clear();
}

void TRunState::ClearBreaks()
{
    BrkCtn = 0;
    BrkAry.fill(false);
}

} // namespace Tarquil
