#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <vector>

namespace Tarquil {

// The numbers a card hands to documents for objects (a dataset's field): 1 for the first object
// asked for, 2 for the next, the same number whenever the same object is asked for again, 0 for
// none. A number is never turned back into an object, and never given to another object, even
// once its own is gone.
class TObjectHandles {
public:
    int Handle(QObject* object)
    {
        if (object == nullptr)
            return 0;
        // An address may come back for a new object once the old one is gone.
        const int known = FNumbers.value(object);
        if (known > 0 && FObjects[size_t(known - 1)] == object)
            return known;
        FObjects.emplace_back(object);
        const int number = int(FObjects.size());
        FNumbers.insert(object, number);
        return number;
    }

private:
    std::vector<QPointer<QObject>> FObjects;
    QHash<const QObject*, int> FNumbers;
};

} // namespace Tarquil
