#include "platform/sheet/sheetoutput.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QScopeGuard>

// The page break of report output: the report's page footer, counters, the page-break marker, in
// spreadsheet output the next worksheet, and the page header.

namespace Tarquil {

void TCard::NewPage()
{
    TZib* zib = FZib;
    const bool sheet = SheetMode();
    zib->Page.StartPage(*zib->Evaluator(), zib->HTML, TPageStart::ReportBreak(!FormMode()), PageHooks([&] {
        if (!sheet)
            return;
        if (zib->Sheet.Excelid)
            zib->Sheet.Excelid->NewSheet(zib->Setup);
        Cursor.Home();
        zib->Sheet.NewSheet();
    }));
}

TPageHooks TCard::PageHooks(std::function<void()> started)
{
    TPageHooks hooks;
    hooks.Started = std::move(started);
    if (Report.InPageBlock)
        return hooks;
    auto pageBlock = [this](bool header) {
        TXmlNode* page = FZib->Page.Pager;
        Report.InPageBlock = true;
        const auto done = qScopeGuard([this] { Report.InPageBlock = false; });
        if (header)
            ParsePrefix(page);
        else
            ParseSuffix(page);
    };
    hooks.Footer = [pageBlock] { pageBlock(false); };
    hooks.Header = [pageBlock] { pageBlock(true); };
    return hooks;
}

} // namespace Tarquil
