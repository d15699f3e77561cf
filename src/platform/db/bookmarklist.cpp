/*
 * Keeps a set of selected records as bookmarks, sorted by the dataset's own comparison and without
 * duplicates. Find does a binary search that both lookups and changes rely on, so an item put in
 * elsewhere than at Find's index would break them all. Delete removes the selected records from
 * the dataset itself.
 */
#include "bookmarklist.h"

#include "platform/rtl/exceptions.h"

namespace Tarquil {

void TBookmarkList::SetDataSet(TDataSet* dataSet)
{
    FDataSet = dataSet;
    // Bookmarks mean nothing to another dataset; setting the same one again clears them too.
    FItems.clear();
}

TBookmark TBookmarkList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems[size_t(index)];
}

bool TBookmarkList::Find(const TBookmark& bookmark, int& index) const
{
    TDataSet* dataSet = FDataSet.data();
    int low = 0, high = Count() - 1;
    while (dataSet && low <= high) {
        const int middle = (low + high) / 2;
        const int order = dataSet->CompareBookmarks(FItems[size_t(middle)], bookmark);
        if (order == 0) { // the same record, whenever its bookmarks were taken
            index = middle;
            return true;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    // The place where the bookmark belongs: among records 2, 5 and 9, a search for 7 ends with 2,
    // between 5 and 9. Without a dataset it is 0.
    index = low;
    return false;
}

bool TBookmarkList::CurrentRowSelected() const
{
    TDataSet* dataSet = FDataSet.data();
    if (!dataSet || !dataSet->Active())
        return false;
    int index = 0;
    const TBookmark current = dataSet->GetBookmark();
    return !current.isEmpty() && Find(current, index);
}

void TBookmarkList::SetCurrentRowSelected(bool value)
{
    TDataSet* dataSet = FDataSet.data();
    if (!dataSet || !dataSet->Active())
        return;
    const TBookmark current = dataSet->GetBookmark();
    if (value)
        Add(current);
    else
        Remove(current);
}

void TBookmarkList::Add(const TBookmark& bookmark)
{
    TDataSet* dataSet = FDataSet.data();
    if (!dataSet || bookmark.isEmpty() || !dataSet->BookmarkValid(bookmark))
        return;
    int index = 0;
    if (!Find(bookmark, index))
        FItems.insert(FItems.begin() + index, bookmark);
}

void TBookmarkList::Remove(const TBookmark& bookmark)
{
    int index = 0;
    if (Find(bookmark, index))
        FItems.erase(FItems.begin() + index);
}

bool TBookmarkList::Refresh()
{
    TDataSet* dataSet = FDataSet.data();
    const size_t before = FItems.size();
    // Without a dataset every bookmark counts as invalid and the list empties.
    std::erase_if(FItems, [dataSet](const TBookmark& b) { return !dataSet || !dataSet->BookmarkValid(b); });
    return FItems.size() != before;
}

void TBookmarkList::Delete()
{
    TDataSet* dataSet = FDataSet.data();
    if (!dataSet || FItems.empty())
        return;
    dataSet->CheckBrowseMode();
    // Drops bookmarks whose records are gone, so that the loop does not try to go to them.
    Refresh();
    dataSet->DisableControls();
    try {
        while (!FItems.empty()) {
            dataSet->GotoBookmark(FItems.front());
            dataSet->Delete();
            // Erased only after the deletion succeeded: if it throws, that record and the rest
            // stay selected.
            FItems.erase(FItems.begin());
        }
    } catch (...) {
        // Balances DisableControls before the exception goes on to the caller.
        dataSet->EnableControls();
        throw;
    }
    dataSet->EnableControls();
}

} // namespace Tarquil
