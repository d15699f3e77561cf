/*
 * Moves report output from page to page. The factories choose what one kind of advance does, and
 * StartPage carries it out in a fixed order. StartReport puts the counters at page 1 beforehand,
 * and the evaluator variables are set along with them.
 */
#include "pagestate.h"

#include "expr/myexp.h"

namespace Tarquil {

TPageStart TPageStart::PageDivider()
{
    TPageStart how;
    how.Divider = true;
    how.CountPages = true;
    return how;
}

TPageStart TPageStart::NewPageElement()
{
    return TPageStart();
}

TPageStart TPageStart::ReportBreak(bool marker)
{
    TPageStart how;
    how.Marker = marker;
    how.CountPages = true;
    how.ResetTableRows = true;
    how.ByteFlag = true;
    return how;
}

const QString& TPageState::Marker()
{
    static const QString marker = QStringLiteral("<div style=\"page-break-after: always\"></div>\r\n");
    return marker;
}

void TPageState::StartReport(TParser& evaluator)
{
    FPages = 0;
    FPageNumber = 1;
    evaluator.SetVar(QStringLiteral("PAGE"), Value(QStringLiteral("1")));
    RowCount = 0;
    evaluator.SetVar(QStringLiteral("LINE"), Value(QStringLiteral("0")));
}

bool TPageState::StartPage(TParser& evaluator, QString& html, const TPageStart& how, const TPageHooks& hooks)
{
    if (how.Divider) {
        // From FPages 0, the first divider makes it 1 and returns with nothing written; the second
        // makes it 2 and advances, taking FPageNumber from 1 to 2.
        FPages += 1;
        if (FPages <= 1)
            return false;
    }
    const bool pager = !how.Divider && Pager != nullptr;
    auto flag = [&](int on) {
        evaluator.SetVar(
            QStringLiteral("NEWPAGE"), how.ByteFlag ? Value::FromInteger(on, varByte) : Value(int32_t(on)));
    };
    if (!how.Divider)
        flag(1);
    // Runs before the counters move, so the footer still reads the PAGE and LINE of the page it
    // closes.
    if (pager && hooks.Footer)
        hooks.Footer();
    if (how.Marker)
        html += Marker();
    if (how.CountPages && !how.Divider)
        FPages += 1;
    FPageNumber += 1;
    evaluator.SetVar(QStringLiteral("PAGE"), Value(int32_t(FPageNumber)));
    // Zeroed ahead of the header, so rows counted while the header runs stay counted on the new
    // page.
    RowCount = 0;
    if (how.ResetTableRows)
        TableRowCount = 0;
    evaluator.SetVar(QStringLiteral("LINE"), Value(int32_t(0)));
    if (hooks.Started)
        hooks.Started();
    if (pager && hooks.Header)
        hooks.Header();
    if (!how.Divider)
        flag(0);
    return true;
}

} // namespace Tarquil
