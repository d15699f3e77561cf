#pragma once

#include "dataset.h"

#include <QPointer>

#include <vector>

namespace Tarquil {

// The selected records of a multi-select view, as bookmarks in dataset order (not click order).
class TBookmarkList {
public:
    explicit TBookmarkList(TDataSet* dataSet = nullptr)
        : FDataSet(dataSet)
    {
    }

    TDataSet* DataSet() const { return FDataSet.data(); }
    // Clears the list.
    void SetDataSet(TDataSet* dataSet);

    int Count() const { return int(FItems.size()); }
    // ERangeError outside 0 .. Count - 1.
    TBookmark Items(int index) const;
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool value);
    // Adds in dataset order; an invalid or listed bookmark is not added again.
    void Add(const TBookmark& bookmark);
    void Remove(const TBookmark& bookmark);
    // The bookmark's index; false (and the index it would take) when it is not listed.
    bool Find(const TBookmark& bookmark, int& index) const;
    void Clear() { FItems.clear(); }
    // Drops the bookmarks of records that are gone or hidden; true when any was dropped.
    bool Refresh();
    // Deletes every listed record through the dataset's Delete (its events and error handler
    // included); a record that fails stops the run and stays listed with the ones after it.
    void Delete();

private:
    QPointer<TDataSet> FDataSet;
    std::vector<TBookmark> FItems;
};

} // namespace Tarquil
