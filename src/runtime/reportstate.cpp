#include "reportstate.h"

#include "forms/MyPrgres.h"
#include "platform/db/datasource.h"

namespace Tarquil {

TReportState::TReportState() = default;

TReportState::~TReportState()
{
    FreeDialog();
}

bool TReportState::Stopped() const
{
    return MyDlg && MyDlg->Stop();
}

void TReportState::FreeDialog() noexcept
{
    // The field texts unlink from the source as they go.
    MyDlg.reset();
    DialogSource.reset();
}

} // namespace Tarquil
