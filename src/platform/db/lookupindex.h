#pragma once

#include "platform/rtl/value.h"

#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Tarquil {

class TField;

// A hash index of a dataset's visible records by one or more key fields: built once, dropped when
// the records change. Values of result fields are kept by row as they are read.
struct TLookupIndex {
    QString KeyFields;
    std::vector<TField*> Keys;
    int IntColumn = -1; // a single key held as integers in the cache
    std::unordered_map<int64_t, int> Ints;
    std::unordered_map<QString, int> Texts;
    std::unordered_map<const TField*, std::vector<Value>> Results; // empty values: not read yet

    // The text under which composite and non-integer keys are filed; null keys have none.
    static bool KeyText(const std::vector<Value>& values, QString& text);
};

} // namespace Tarquil
