#pragma once

#include "platform/db/dataset.h"

#include <functional>
#include <memory>

namespace Tarquil {

class TDataSource;
class TMyDlg;

// What a card keeps while one of its reports (`report`, `output`) runs: the record dialog with its
// data source, the position of a run over a grid's selected rows, and the guard of the page footer
// and header. The groups are the card's FGrp. Outside a report the dialog and the position are
// empty; the report frees them on every exit, errors included.
struct TReportState {
    TReportState();
    ~TReportState();
    TReportState(const TReportState&) = delete;
    TReportState& operator=(const TReportState&) = delete;

    // The record dialog of a report with `dialog`, and the data source its field texts show.
    std::unique_ptr<TMyDlg> MyDlg;
    std::unique_ptr<TDataSource> DialogSource;
    // The dataset's position before a run over selected rows.
    TBookmark SavePlace;
    // True while the page footer or header of a page advance runs: a page break asked for inside
    // them advances without running them again, so a footer that breaks the page cannot recurse.
    bool InPageBlock = false;

    // Steps that other element families add to every report of the card; empty: nothing.
    // `Begin` runs first, before the report reads its attributes (the cross-tab clears its keys and
    // sets its pass to 0). `AfterFooters` runs once the last group footers and the report's suffix
    // are written and the position of a selected-rows run is back, before the levels are freed (the
    // cross-tab writes its totals tables there); it does not run when the report found no dataset,
    // nor when a step before it raised.
    std::function<void()> Begin;
    std::function<void()> AfterFooters;

    // The record dialog's Cancel was pressed.
    bool Stopped() const;
    // Frees the dialog, then its data source.
    void FreeDialog() noexcept;
};

} // namespace Tarquil
