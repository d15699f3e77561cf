/*
 * Pairs one bookmark with its dataset, so that a different dataset gets an empty one.
 */
#include "saveplace.h"

#include "platform/db/dataset.h"

namespace Tarquil {

void TSavePlace::Take(TDataSet* dataSet)
{
    Bookmark = dataSet->GetBookmark();
    DataSet = dataSet;
}

QByteArray TSavePlace::Of(const TDataSet* dataSet) const
{
    // The null test keeps a null argument from matching an empty slot.
    return DataSet != nullptr && DataSet == dataSet ? Bookmark : QByteArray();
}

void TSavePlace::Clear()
{
    DataSet = nullptr;
    Bookmark.clear();
}

} // namespace Tarquil
