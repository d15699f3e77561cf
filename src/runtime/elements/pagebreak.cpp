#include "platform/sheet/sheetoutput.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

// The page break of report output: counters, the page-break marker and, in spreadsheet output,
// the next worksheet.

namespace Tarquil {

void TCard::NewPage()
{
    TZib* zib = FZib;
    const bool sheet = SheetMode();
    zib->Page.StartPage(*zib->Evaluator(), zib->HTML, TPageStart::ReportBreak(!FormMode()), { .Started = [&] {
        if (!sheet)
            return;
        if (zib->Sheet.Excelid)
            zib->Sheet.Excelid->NewSheet(zib->Setup);
        Cursor.Home();
        zib->Sheet.NewSheet();
    } });
}

} // namespace Tarquil
