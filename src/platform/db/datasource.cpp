/*
 * Relays dataset events to the attached links first and then to the optional handlers. A state
 * event goes out only when the state, as seen through Enabled, differs from the last one kept in
 * FState. Other events are dropped while the source is disabled.
 */
#include "datasource.h"

#include "datalink.h"
#include "dataset.h"

namespace Tarquil {

TDataSource::~TDataSource()
{
    if (TDataSet* dataSet = FDataSet.data())
        dataSet->RemoveDataSource(this);
    const std::vector<TDataLink*> links = FLinks;
    for (TDataLink* link : links) {
        // The pointer is cleared first so that UpdateState finds the link without a source. Errors
        // are swallowed because a destructor must not throw.
        link->FDataSource = nullptr;
        try {
            link->UpdateState();
        } catch (...) {
        }
    }
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == FDataSet.data())
        return;
    if (TDataSet* old = FDataSet.data())
        old->RemoveDataSource(this);
    FDataSet = dataSet;
    if (dataSet)
        dataSet->AddDataSource(this);
    // Going from no dataset to one in dsBrowse changes dsInactive to dsBrowse and is announced;
    // attaching a closed one announces nothing here.
    DataEvent(deUpdateState, nullptr);
}

TDataSetState TDataSource::State() const
{
    if (!FEnabled || !FDataSet)
        return dsInactive;
    return FDataSet->State();
}

void TDataSource::SetEnabled(bool value)
{
    if (value == FEnabled)
        return;
    FEnabled = value;
    DataEvent(deUpdateState, nullptr);
}

void TDataSource::Edit()
{
    if (FAutoEdit && FDataSet && FEnabled && FDataSet->State() == dsBrowse)
        FDataSet->Edit();
}

void TDataSource::AddLink(TDataLink* link)
{
    FLinks.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link)
{
    std::erase(FLinks, link);
}

void TDataSource::NotifyLinks(TDataEvent event, TField* field)
{
    // A link may leave the list inside its callback: walk a copy, skipping links already gone.
    const std::vector<TDataLink*> links = FLinks;
    for (TDataLink* link : links)
        if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end())
            link->DataEvent(event, field);
}

void TDataSource::DataEvent(TDataEvent event, TField* field)
{
    QPointer<TDataSource> self(this);
    if (event == deUpdateState) {
        const TDataSetState state = State();
        if (state != FState) {
            // Stored before the links are told, so a nested event from a callback compares with
            // the new state and does not repeat it.
            FState = state;
            NotifyLinks(deUpdateState, field);
            if (self && OnStateChange)
                OnStateChange(this);
        }
        return;
    }
    // Tested after the state branch, because disabling must itself be announced as dsInactive.
    if (!FEnabled)
        return;
    NotifyLinks(event, field);
    // A link's callback may have deleted the source, so no member is touched before this test.
    if (!self)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange)
            OnDataChange(this, event == deFieldChange || event == deRecordChange ? field : nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    default:
        break;
    }
}

} // namespace Tarquil
