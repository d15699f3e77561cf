/*
 * Prepares the state a card's run starts from and maps its device name to an output mode. Reset
 * goes through SetDevice, which keeps name and mode in step.
 */
#include "runstate.h"

namespace Tarquil {

TOutputMode OutputModeOf(const QString& device)
{
    if (device == QLatin1String("ZIB"))
        return TOutputMode::Form;
    if (device == QLatin1String("SUB"))
        return TOutputMode::Statements;
    if (device == QLatin1String("PRV"))
        return TOutputMode::Preview;
    if (device == QLatin1String("PRN"))
        return TOutputMode::Print;
    if (device == QLatin1String("XLS"))
        return TOutputMode::Sheet;
    // The comparisons are case-sensitive, so "prn" ends up here as a text file, and so does an
    // empty name.
    return TOutputMode::TextFile;
}

void TRunState::SetDevice(const QString& device)
{
    FDevice = device;
    Mode = OutputModeOf(device);
}

void TRunState::Reset(const TStringList* params, int srcPos, int lnkPos, int lupPos)
{
    FParams = params != nullptr ? *params : TStringList();
    SrcPos = srcPos;
    LnkPos = lnkPos;
    LupPos = lupPos;
    Enable = true;
    IsExit = false;
    // A break left at the card's own level would otherwise skip every later statement.
    ClearBreaks();
    SetDevice(QStringLiteral("ZIB"));
    Copies = 0;
    PrinterName.clear();
}

void TRunState::ClearBreaks()
{
    // The level goes back to 0 together with the flags, because Running() looks up the flag at
    // BrkCtn.
    BrkCtn = 0;
    BrkAry.fill(false);
}

} // namespace Tarquil
