#pragma once

#include "platform/rtl/stringlist.h"

#include <QPointer>
#include <QString>

#include <array>

namespace Tarquil {

class TDataSource;

// What a card's run writes, by its device: a form ("ZIB"), statements without output ("SUB"),
// the print preview ("PRV"), the printer ("PRN"), a spreadsheet ("XLS"), or a text file (any
// other device, the file's name).
enum class TOutputMode { Form, Statements, Preview, Print, Sheet, TextFile };

// The mode of a device written in upper case.
TOutputMode OutputModeOf(const QString& device);
// Every mode but the form appends HTML text to the runtime's output.
constexpr bool IsHtmlOutput(TOutputMode mode)
{
    return mode != TOutputMode::Form;
}

// The switches and lists of one run of a card, shared by its element handlers. `Reset` starts a
// run; the data source stack carries over from earlier runs (its elements pop what they push).
struct TRunState {
    // Event and function tables, break flags and data source slots alike hold 100 entries.
    static constexpr int Slots = 100;

    // The card's output device in upper case, as its "type" or "device" attribute names it, and
    // its mode; both set by SetDevice.
    QString FDevice;
    TOutputMode Mode = TOutputMode::Form;
    // Stop flag: once set, every ParseBlock of the card returns before its next child.
    bool IsExit = false;
    // Group switch of ParseBlock: while false, ordinary statements are skipped.
    bool Enable = true;
    // Current loop level (0: the card's own) and the break flag of each level.
    int BrkCtn = 0;
    std::array<bool, Slots> BrkAry {};
    // Lengths of the runtime's DataSources, DataSets and Lup when the run began; CloseTables
    // frees what was added after them.
    int SrcPos = 0, LnkPos = 0, LupPos = 0;
    // Stack of nested data sources; `SL` is its top, slot 0 the level outside every data source.
    std::array<QPointer<TDataSource>, Slots> Sources {};
    int SL = 0;
    // Name=Value parameters given to this run, read by `param`.
    TStringList FParams;
    // The card's "copies" (0: not given) and "printer" attributes.
    int Copies = 0;
    QString PrinterName;

    // The start of a run: switches cleared, the parameters copied (none when null), the lengths
    // remembered.
    void Reset(const TStringList* params, int srcPos, int lnkPos, int lupPos);
    void SetDevice(const QString& device);
    // Clears the loop break flags (start of a run, end of an event block).
    void ClearBreaks();
    // True while ParseBlock runs ordinary statements: the group switch is on and the current
    // level's loop has not been broken.
    bool Running() const { return Enable && !BrkAry[size_t(BrkCtn)]; }
};

} // namespace Tarquil
