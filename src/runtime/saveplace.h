#pragma once

#include <QByteArray>
#include <QPointer>

namespace Tarquil {

class TDataSet;

// A card's bookmark slot: one bookmark, kept with the dataset it was taken from, so that it moves
// no other dataset. A slot whose dataset is gone holds nothing.
struct TSavePlace {
    QPointer<TDataSet> DataSet;
    QByteArray Bookmark;

    // Replaces what the slot holds with the dataset's current record (none when it has no record).
    void Take(TDataSet* dataSet);
    // The bookmark when the slot holds one of this dataset; empty otherwise.
    QByteArray Of(const TDataSet* dataSet) const;
    void Clear();
};

} // namespace Tarquil
