#pragma once

#include "datalink.h"
#include "dataset.h"

namespace Tarquil {

// The detail's tie to its master's data source.
class TMasterLink : public TDataLink {
public:
    explicit TMasterLink(TDataSet* detail)
        : FDetail(detail)
    {
    }
    void ActiveChanged() override { FDetail->MasterChanged(false); }
    void DataSetChanged() override { FDetail->MasterChanged(false); }
    void DataSetScrolled(int /*distance*/) override { FDetail->MasterChanged(false); }
    void LayoutChanged() override { FDetail->MasterChanged(false); }
    void RecordChanged(TField* /*field*/) override { }

private:
    TDataSet* FDetail;
};

} // namespace Tarquil
