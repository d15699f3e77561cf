#pragma once

#include "component.h"
#include "dataset.h"
#include "fieldtypes.h"

#include <QPointer>

#include <functional>
#include <vector>

namespace Tarquil {

class TDataLink;

// Connects data-aware controls (through their data links) to a dataset.
class TDataSource : public TComponent {
    Q_OBJECT
public:
    explicit TDataSource(TComponent* owner = nullptr)
        : TComponent(owner)
    {
    }
    ~TDataSource() override;

    TDataSet* DataSet() const { return FDataSet.data(); }
    void SetDataSet(TDataSet* dataSet);
    // The dataset's state; inactive without a dataset or while disabled.
    TDataSetState State() const;
    // Controls may put the dataset into edit state on their own.
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool value) { FAutoEdit = value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // Puts the dataset into edit state when AutoEdit allows it and it is browsing.
    void Edit();
    bool IsLinkedTo(TDataSet* dataSet) const { return dataSet && dataSet == FDataSet.data(); }

    std::function<void(TDataSource*)> OnStateChange;
    std::function<void(TDataSource*, TField*)> OnDataChange;
    std::function<void(TDataSource*)> OnUpdateData;

    int LinkCount() const { return int(FLinks.size()); }

private:
    friend class TDataSet;
    friend class TDataLink;
    QPointer<TDataSet> FDataSet;
    std::vector<TDataLink*> FLinks;
    bool FAutoEdit = true;
    bool FEnabled = true;
    TDataSetState FState = dsInactive;
    void DataEvent(TDataEvent event, TField* field);
    void NotifyLinks(TDataEvent event, TField* field);
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);
};

} // namespace Tarquil
