/*
 * Holds the shared vocabulary of the dataset and field code: type tags, states, options, event
 * signatures and small predicates that group the tags. The groups can overlap and leave tags out,
 * so callers have to test them in a suitable order.
 */
#pragma once

#include <cstdint>
#include <functional>

namespace Tarquil {

class TDataSet;
class TField;

// Field data types.
enum TFieldType : uint8_t {
    // Zero, so a zero-initialised TFieldType reads as no type.
    ftUnknown,
    ftString,
    ftWideString,
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftWord,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftFMTBcd,
    ftBoolean,
    ftDate,
    ftTime,
    ftDateTime,
    ftTimeStamp,
    ftMemo,
    ftWideMemo,
    ftBlob,
    ftGraphic,
};

enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup };
enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

enum TDataSetState : uint8_t {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening,
};

// What a failed post, delete or edit does next, as its error handler decides.
enum TDataAction : uint8_t { daFail, daAbort, daRetry };

// Single bits to be combined with |: both options together give 3, which TLocateOptions holds as a
// plain unsigned without a cast.
enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

using TDataSetNotifyEvent = std::function<void(TDataSet*)>;
using TFieldNotifyEvent = std::function<void(TField*)>;

class EDatabaseError;
using TDataSetErrorEvent = std::function<void(TDataSet*, EDatabaseError&, TDataAction&)>;

// True for the types held as text in the record cache.
inline bool IsTextType(TFieldType type)
{
    return type == ftString || type == ftWideString || type == ftMemo || type == ftWideMemo;
}
inline bool IsBlobType(TFieldType type)
{
    // ftMemo and ftWideMemo satisfy IsTextType too; code that treats the groups differently must
    // decide which test comes first.
    return type == ftMemo || type == ftWideMemo || type == ftBlob || type == ftGraphic;
}
inline bool IsIntegerType(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftLargeint || type == ftWord;
}
inline bool IsDateType(TFieldType type)
{
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

} // namespace Tarquil
