#pragma once

#include "platform/rtl/value.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Tarquil {

class TDataSet;
class TField;

enum TFilterOption : unsigned { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = unsigned;

// A filter text compiled against an open dataset's fields, evaluated on rows of its record cache.
//
// The language: field names (bare, [bracketed] or "quoted"), = <> != < > <= >=, AND, OR, NOT,
// parentheses, 'texts' ('' for a quote), numbers, TRUE, FALSE, IS [NOT] NULL, [NOT] LIKE with % and
// _, and a text ending in * as a prefix match for = and <>. A text compared with a date field is
// read in the process date format. A comparison with a null is unknown, and unknown never matches.
class TFilterExpression {
public:
    // EDatabaseError quoting the text and the position (1-based) of a syntax error, or naming an
    // unknown field or a constant that does not convert to its field's type.
    TFilterExpression(TDataSet* dataSet, const QString& text, TFilterOptions options = 0);
    ~TFilterExpression();
    TFilterExpression(const TFilterExpression&) = delete;
    TFilterExpression& operator=(const TFilterExpression&) = delete;

    // The record at the row of the cache satisfies the filter.
    bool Matches(int row) const;
    // Keeps, in order, the rows of the cache whose records satisfy the filter.
    void Select(std::vector<int>& rows) const;
    QString Text() const { return FText; }
    // Fields the filter reads.
    const std::vector<TField*>& Fields() const { return FFields; }

    struct TNode;

private:
    TDataSet* FDataSet;
    QString FText;
    std::vector<TField*> FFields;
    std::unique_ptr<TNode> FRoot;
};

// A range condition on a column: "col = v" for equal bounds, else "col >= low and col <= high"; the
// bounds are filter literals (texts already quoted).
QString RangeCondition(const QString& fieldName, const QString& low, const QString& high);
// A value as a filter literal: texts quoted with '' for a quote, other values as their text.
QString FilterLiteral(const Value& value);
// Filter parts joined by AND, each in parentheses so that none changes the others' meaning.
QString JoinFilters(const QStringList& parts);

} // namespace Tarquil
