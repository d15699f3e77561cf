#pragma once

#include "runtime/attributes.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarquil {

class TDataSet;
class TField;
class TXmlNode;

// The calculated-fields block of a dataset, prepared at its first row for the rows after it: the
// block the event key names, its field children with their attributes matched, and the field each
// child writes while the dataset keeps its generation.
struct TCalcPlan {
    struct TChild {
        TXmlNode* Node = nullptr;
        TPreparedAttributes Attributes;
        // Attributes without "$" are read once: then Fixed, and these are their values.
        bool Fixed = false;
        QString FieldName, DisplayLabel, Value;
        uint64_t Generation = 0; // of the dataset when Target was found; 0: not found yet
        QPointer<TField> Target;
    };
    QPointer<TDataSet> DataSet;
    QString Name; // the dataset's name the block was looked up by
    uint64_t EventsEpoch = 0;
    TXmlNode* Block = nullptr;
    // Shared with the rows computing: an expression may compute other rows, and prepare again.
    std::shared_ptr<std::vector<TChild>> Children;
};

// A card's plans, one for each dataset whose calculated fields it computes.
struct TCalcPlans {
    std::vector<std::shared_ptr<TCalcPlan>> Plans;

    // The dataset's plan; a new, empty one the first time. Plans of freed datasets are dropped.
    std::shared_ptr<TCalcPlan> For(TDataSet* dataSet);
};

} // namespace Tarquil
