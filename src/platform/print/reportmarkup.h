#pragma once

#include <QString>

namespace Tarquil {

// The HTML of a report as both layouts read it, with three mends of what the runtime writes:
// - a bare six-digit hex colour in a colour attribute ("175591", written for bordered tables)
//   gains its "#", so that it is read as the colour and not rejected;
// - a page-break marker between the rows of a table that stands in no other table (written when
//   a page's rows are full) ends the table there and starts it again, with the same attributes,
//   after the marker; QTextDocument would move the marker into the last cell, where it breaks
//   nothing;
// - pictures right after the end of a block (a chart or a picture between two paragraphs) stand
//   in a block of their own ("<div>") up to the next block, at their place in the flow;
//   QTextDocument would draw them on the last line of the block before.
// Everything else is left as written.
QString PrepareReportMarkup(const QString& html);

// How deep tables stand in tables (0 without tables); an end tag closes the innermost open table.
int TableNesting(const QString& html);

// The largest lengths, in pixels, that report markup may give: beyond them neither layout keeps
// its pages or its time in bounds (QTextDocument's fixed-point lengths overflow).
constexpr double MaxMarkupLength = 100000; // widths, heights, picture sizes
constexpr double MaxMarkupSpacing = 1000; // borders, cell spacing and cell padding

// The first length attribute of `html` beyond those limits, as name="value"; empty when none.
QString LengthBeyondLimits(const QString& html);

} // namespace Tarquil
