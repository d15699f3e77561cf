#pragma once

#include <QString>

#include <functional>

namespace Tarquil {

class TParser;
class TXmlNode;

// What differs between the three page advances: the `page` divider of a block, the `newpage`
// element and the page break of reports (a full table page, a report group).
struct TPageStart {
    // The divider counts FPages and only from its second page on advances; it has no NEWPAGE.
    bool Divider = false;
    // Writes the page-break marker into the HTML text.
    bool Marker = true;
    // FPages += 1.
    bool CountPages = false;
    // TableRowCount := 0.
    bool ResetTableRows = false;
    // NEWPAGE reads 1 during the advance, as a small unsigned integer instead of an Integer.
    bool ByteFlag = false;

    static TPageStart PageDivider();
    static TPageStart NewPageElement();
    // `marker`: outside form mode.
    static TPageStart ReportBreak(bool marker);
};

// The card's steps inside a page advance. The footer and header run only while a report has a
// page element (`Pager`).
struct TPageHooks {
    std::function<void()> Footer;
    // After the counters: a new worksheet, the table layout cleared.
    std::function<void()> Started;
    std::function<void()> Header;
};

// Page and line counters of report output and the report's page element. The evaluator
// variables "PAGE", "LINE" and "NEWPAGE" follow the counters.
struct TPageState {
    // Pages begun and the current page number.
    int FPages = 0, FPageNumber = 0;
    // Report paging: rows per page (0: no paging) and rows on the current page.
    int RowsPerPage = 0, RowCount = 0;
    // The same for the running table's `rows`.
    int TableRowsPerPage = 0, TableRowCount = 0;
    // Re-entry guard of a page break started from inside a table row.
    bool NP = false;
    // The ".prefix" and ".suffix" sections of the running report card.
    QString header, footer;
    // The report's page element, or none.
    TXmlNode* Pager = nullptr;

    // A report starts on page 1: no page begun, no row, "PAGE" "1" and "LINE" "0" as texts.
    void StartReport(TParser& evaluator);
    // The one page advance: "NEWPAGE" 1, the footer, the marker, the counters ("PAGE" :=
    // FPageNumber, "LINE" := 0), `Started`, the header, "NEWPAGE" 0. False when nothing advanced
    // (the divider's first page).
    bool StartPage(TParser& evaluator, QString& html, const TPageStart& how, const TPageHooks& hooks = {});

    // The page-break marker of HTML output.
    static const QString& Marker();
};

} // namespace Tarquil
