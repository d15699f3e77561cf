#pragma once

#include <QString>
#include <QStringView>

namespace Tarquil {

// The back end behind a connection; it decides identifier quoting, locking and value binding.
enum class TSqlDialect { SQLite, MySql, MsSql, Odbc };

// What a stretch of SQL text is to the server that reads it.
enum class TSqlSpan { Code, Comment, SingleQuoted, DoubleQuoted, BackQuoted, Bracketed };

// Splits a SQL text into spans, left to right, the way the database of `dialect` reads it:
// '...' and "..." with their quote doubled (on MySQL with `backslashEscapes` a backslash also escapes
// the next character), `...` names and, except on MySQL, [...] names; "--" comments (on MySQL only
// before a blank or the end), "#" comments on MySQL, and /* */ comments, of which MySQL runs the
// content of "/*!" and "/*M!" as code: their marks are comments, what stands between them is code.
// An unclosed literal or comment runs to the end. The spans cover the text without gaps.
class TSqlScanner {
public:
    TSqlScanner(QStringView sql, TSqlDialect dialect, bool backslashEscapes);

    // The next span, quotes and comment marks included; false at the end of the text.
    bool Next(TSqlSpan& kind, QStringView& text);
    // Where the next span starts.
    qsizetype Position() const { return FPos; }
    // False when the last span is a literal, name or comment that the text ends inside.
    bool LastClosed() const { return FClosed; }

private:
    QStringView FSql;
    TSqlDialect FDialect;
    bool FBackslashEscapes;
    qsizetype FPos = 0;
    bool FInCodeComment = false;
    bool FClosed = true;

    qsizetype QuotedEnd(qsizetype from, QChar close, bool backslashes);
    bool StartsComment(qsizetype at) const;
};

// The quote of the '...' or "..." literal that `position` of `sql` stands in (after its opening
// quote, up to its closing one), or a null QChar outside such literals.
QChar SqlLiteralQuoteAt(QStringView sql, qsizetype position, TSqlDialect dialect, bool backslashEscapes);

// True when a statement of a MySQL text (statements apart by ";"), after leading comments and
// blanks and in any letter case, is a SET naming NAMES, CHARACTER SET, CHARSET or one of the
// variables character_set_client, character_set_connection or character_set_results.
bool ChangesCharacterSet(QStringView sql, bool backslashEscapes);

} // namespace Tarquil
