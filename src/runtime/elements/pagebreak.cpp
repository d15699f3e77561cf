#include "expr/myexp.h"
#include "platform/sheet/sheetoutput.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

// The page break of report output: counters, the page-break marker and, in spreadsheet output,
// the next worksheet.

namespace Tarquil {

void TCard::NewPage()
{
    TZib* zib = FZib;
    TParser* evaluator = zib->Evaluator();
    evaluator->SetVar(QStringLiteral("NEWPAGE"), Value::FromInteger(1, varByte));
    if (FDevice != QLatin1String("ZIB"))
        zib->HTML += QStringLiteral("<div style=\"page-break-after: always\"></div>\r\n");
    // "PAGE" is the number of the page now starting, as the page elements count it.
    zib->FPages += 1;
    zib->FPageNumber += 1;
    evaluator->SetVar(QStringLiteral("PAGE"), Value(int32_t(zib->FPageNumber)));
    zib->RowCount = 0;
    zib->TableRowCount = 0;
    evaluator->SetVar(QStringLiteral("LINE"), Value(int32_t(0)));
    if (SheetMode()) {
        if (zib->Excelid)
            zib->Excelid->NewSheet(zib->SheetSetup());
        Row = 0;
        Col = 0;
        // The new sheet starts empty: no spans of the last one reach into it.
        zib->XY.Clear();
        zib->SheetCell = {};
    }
    evaluator->SetVar(QStringLiteral("NEWPAGE"), Value::FromInteger(0, varByte));
}

} // namespace Tarquil
