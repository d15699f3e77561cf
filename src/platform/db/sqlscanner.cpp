/*
 * Splits SQL text into spans of code, comments and quoted parts, and answers two questions with
 * them: whether a position lies inside a literal, and whether a MySQL script changes the
 * connection's character set. TSqlScanner walks the text once; its spans follow each other without
 * gaps, and FClosed tells whether the last one found its end. For the second question TTokenReader
 * turns the spans into words and punctuation, ChangesCharacterSet goes from statement to
 * statement, and SetsCharacterSet reads those that begin with SET. Spans and tokens are views, so
 * the text must outlive them.
 */
#include "sqlscanner.h"

#include <vector>

namespace Tarquil {

TSqlScanner::TSqlScanner(QStringView sql, TSqlDialect dialect, bool backslashEscapes)
    : FSql(sql)
    , FDialect(dialect)
    , FBackslashEscapes(backslashEscapes && dialect == TSqlDialect::MySql)
{
}

// Returns the index just after the closing quote, or the text's length when there is none. For
// 'it''s' and from = 1, the quotes at 3 and 4 are a pair and the one at 6 closes, so the result is
// 7.
qsizetype TSqlScanner::QuotedEnd(qsizetype from, QChar close, bool backslashes)
{
    FClosed = true;
    for (qsizetype i = from; i < FSql.size(); ++i) {
        const QChar c = FSql[i];
        if (backslashes && c == u'\\') {
            // Skips the escaped character, so a quote after a backslash does not close.
            ++i;
        } else if (c == close) {
            if (i + 1 < FSql.size() && FSql[i + 1] == close)
                ++i;
            else
                return i + 1;
        }
    }
    FClosed = false;
    return FSql.size();
}

bool TSqlScanner::StartsComment(qsizetype at) const
{
    const QChar c = FSql[at];
    const QChar next = at + 1 < FSql.size() ? FSql[at + 1] : QChar();
    if (c == u'/' && next == u'*')
        return true;
    if (FDialect != TSqlDialect::MySql)
        return c == u'-' && next == u'-';
    // In "5--1" the character after the dashes is a digit, so MySQL reads two minus signs; at the
    // very end of the text "--" does count as a comment.
    if (c == u'#')
        return true;
    // MySQL reads "--" as a comment only before a blank or a control character.
    return c == u'-' && next == u'-' && (at + 2 >= FSql.size() || FSql[at + 2].unicode() <= u' ');
}

bool TSqlScanner::Next(TSqlSpan& kind, QStringView& text)
{
    const qsizetype n = FSql.size();
    const qsizetype start = FPos;
    if (start >= n)
        return false;
    const QChar c = FSql[start];
    const QChar next = start + 1 < n ? FSql[start + 1] : QChar();
    FClosed = true;
    if (FInCodeComment && c == u'*' && next == u'/') {
        FInCodeComment = false;
        FPos = start + 2;
        kind = TSqlSpan::Comment;
    } else if (StartsComment(start)) {
        kind = TSqlSpan::Comment;
        if (c == u'/') {
            const QStringView mark = FSql.mid(start + 2, 2);
            if (FDialect == TSqlDialect::MySql && !FInCodeComment
                && (mark.startsWith(u'!') || mark == u"M!")) {
                // The mark and its version number; the code after it is read as code.
                FPos = start + (FSql[start + 2] == u'!' ? 3 : 4);
                while (FPos < n && FSql[FPos].isDigit())
                    ++FPos;
                FInCodeComment = true;
            } else {
                const qsizetype end = FSql.indexOf(u"*/", start + 2);
                FClosed = end >= 0;
                FPos = end < 0 ? n : end + 2;
            }
        } else {
            const qsizetype end = FSql.indexOf(u'\n', start);
            // The line break belongs to the comment. A comment that ends with the text still
            // counts as closed.
            FPos = end < 0 ? n : end + 1;
        }
    } else if (c == u'\'' || c == u'"') {
        kind = c == u'\'' ? TSqlSpan::SingleQuoted : TSqlSpan::DoubleQuoted;
        FPos = QuotedEnd(start + 1, c, FBackslashEscapes);
    } else if (c == u'`') {
        kind = TSqlSpan::BackQuoted;
        // Backslashes are ordinary characters in quoted names, whatever the session's setting.
        FPos = QuotedEnd(start + 1, c, false);
    } else if (c == u'[' && FDialect != TSqlDialect::MySql) {
        kind = TSqlSpan::Bracketed;
        FPos = QuotedEnd(start + 1, u']', false);
    } else {
        kind = TSqlSpan::Code;
        qsizetype i = start;
        for (; i < n; ++i) {
            const QChar d = FSql[i];
            // These stops must match the branches above. A character that stops the loop but has
            // no branch of its own would yield an empty span, and the scan would stand still.
            if (d == u'\'' || d == u'"' || d == u'`' || (d == u'[' && FDialect != TSqlDialect::MySql)
                || StartsComment(i) || (FInCodeComment && d == u'*' && i + 1 < n && FSql[i + 1] == u'/'))
                break;
        }
        FPos = i;
    }
    text = FSql.mid(start, FPos - start);
    return true;
}

// Returns the quote character of the literal that contains the character at `position`, or a null
// QChar. In a='bc' the positions 3 and 4 give the quote, while 2 and 5, the quotes themselves,
// give null. A position at or past the end of the text gives null too.
QChar SqlLiteralQuoteAt(QStringView sql, qsizetype position, TSqlDialect dialect, bool backslashEscapes)
{
    TSqlScanner scanner(sql, dialect, backslashEscapes);
    TSqlSpan kind;
    QStringView text;
    for (qsizetype start = 0; scanner.Next(kind, text); start = scanner.Position()) {
        const qsizetype end = scanner.Position();
        if (position >= end)
            continue;
        if (position <= start || (kind != TSqlSpan::SingleQuoted && kind != TSqlSpan::DoubleQuoted))
            return QChar();
        // The closing quote itself stands outside; an unclosed literal runs to the end.
        return scanner.LastClosed() && position == end - 1 ? QChar() : text.front();
    }
    return QChar();
}

namespace {

struct TToken {
    enum Kind { Word, Punct, Literal } Type = Punct;
    QStringView Text;
};

bool IsWordChar(QChar c)
{
    // The dot and "@" count as word characters, so @@session.character_set_client arrives as one
    // word.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'@' || c == u'.';
}

bool IsWord(const TToken& token, const char* word)
{
    return token.Type == TToken::Word && token.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool IsPunct(const TToken& token, char16_t c)
{
    // The type is tested first: a Punct token has exactly one character, but the Word of an empty
    // quoted name has none.
    return token.Type == TToken::Punct && token.Text.front() == c;
}

// A MySQL text as words (a `name` is one), punctuation and literals; comments are passed over.
// A statement that needs no reading is skipped at the speed of a search for its ";".
class TTokenReader {
public:
    TTokenReader(QStringView sql, bool backslashEscapes)
        : FScanner(sql, TSqlDialect::MySql, backslashEscapes)
    {
    }

    bool Next(TToken& token)
    {
        // Takes tokens from the rest of the current code span and asks the scanner for more once
        // that is used up. A word never crosses a span, so a comment between two letters separates
        // them.
        for (;;) {
            while (!FCode.isEmpty() && FCode.front().isSpace())
                FCode = FCode.mid(1);
            if (!FCode.isEmpty()) {
                qsizetype n = 0;
                while (n < FCode.size() && IsWordChar(FCode[n]))
                    ++n;
                token.Type = n > 0 ? TToken::Word : TToken::Punct;
                token.Text = FCode.left(qMax<qsizetype>(n, 1));
                FCode = FCode.mid(token.Text.size());
                // Lets SkipStatement know that the ";" has already been read.
                FStatementEnded = IsPunct(token, u';');
                return true;
            }
            TSqlSpan kind;
            QStringView text;
            if (!FScanner.Next(kind, text))
                return false;
            FStatementEnded = false;
            if (kind == TSqlSpan::Code) {
                FCode = text;
            } else if (kind == TSqlSpan::BackQuoted) {
                token.Type = TToken::Word;
                // Cuts off the back quotes: both when the name is closed, only the opening one
                // when the text ends first.
                token.Text = text.mid(1, text.size() - (FScanner.LastClosed() ? 2 : 1));
                return true;
            } else if (kind != TSqlSpan::Comment) {
                token.Type = TToken::Literal;
                token.Text = text;
                return true;
            }
        }
    }

    // Passes over the rest of the statement, its ";" included.
    void SkipStatement()
    {
        // Does nothing right after a ";" token, so the next statement is not lost. Only code spans
        // are searched, so a ";" inside a literal or comment does not count.
        while (!FStatementEnded) {
            const qsizetype end = FCode.indexOf(u';');
            if (end >= 0) {
                FCode = FCode.mid(end + 1);
                FStatementEnded = true;
                return;
            }
            FCode = QStringView();
            TSqlSpan kind;
            QStringView text;
            if (!FScanner.Next(kind, text))
                return;
            if (kind == TSqlSpan::Code)
                FCode = text;
        }
    }

private:
    TSqlScanner FScanner;
    QStringView FCode; // what is left of the code span being read
    bool FStatementEnded = true;
};

// The variable an assignment's target names, without @@ and its scope; empty for a user variable.
QString TargetVariable(const QString& target)
{
    QStringView name = target;
    if (name.startsWith(u'@')) {
        if (!name.startsWith(u"@@"))
            return QString();
        name = name.mid(2);
    }
    return name.mid(name.lastIndexOf(u'.') + 1).toString().toLower();
}

// Reads a SET statement's assignments (after SET) up to the end of the statement, unless one of them
// changes the character set.
bool SetsCharacterSet(TTokenReader& reader)
{
    TToken t;
    if (!reader.Next(t))
        return false;
    // MariaDB's SET STATEMENT assignments FOR statement.
    const bool statement = IsWord(t, "STATEMENT");
    if (statement && !reader.Next(t))
        return false;
    for (;;) {
        // Scope words are passed over, so a GLOBAL assignment counts like one for the session.
        while (IsWord(t, "GLOBAL") || IsWord(t, "SESSION") || IsWord(t, "LOCAL") || IsWord(t, "PERSIST")
            || IsWord(t, "PERSIST_ONLY"))
            if (!reader.Next(t))
                return false;
        if (IsWord(t, "NAMES") || IsWord(t, "CHARSET"))
            return true;
        QString target;
        if (IsWord(t, "CHARACTER")) {
            // Not followed by SET, the word is simply the start of a target.
            target = t.Text.toString();
            if (!reader.Next(t))
                return false;
            if (IsWord(t, "SET"))
                return true;
        }
        // The target: its words and names run together, up to the assignment.
        bool more = true;
        // The ":" stands for the start of ":=". A target written in several tokens is joined
        // without blanks before it is compared.
        while (!(IsPunct(t, u'=') || IsPunct(t, u':') || IsPunct(t, u',') || IsPunct(t, u';')
            || t.Type == TToken::Literal)) {
            target += t.Text;
            if (!(more = reader.Next(t)))
                break;
        }
        static const QString variables[] = { QStringLiteral("character_set_client"),
            QStringLiteral("character_set_connection"), QStringLiteral("character_set_results") };
        const QString variable = TargetVariable(target);
        for (const QString& name : variables)
            if (variable == name)
                return true;
        // The rest of this assignment, up to a comma outside parentheses.
        int depth = 0;
        // Starts with the token that ended the target, which may itself be the comma or the ";".
        // In "a = f(1, 2), b = 3" the first comma lies at depth 1 and is passed; the second leads
        // to b.
        for (; more; more = reader.Next(t)) {
            if (IsPunct(t, u';'))
                return false;
            if (IsPunct(t, u'('))
                ++depth;
            else if (IsPunct(t, u')'))
                --depth;
            else if (depth == 0 && IsPunct(t, u','))
                break;
            else if (depth == 0 && statement && IsWord(t, "FOR"))
                return false;
        }
        if (!more || !reader.Next(t))
            return false;
    }
}

} // namespace

bool ChangesCharacterSet(QStringView sql, bool backslashEscapes)
{
    TTokenReader reader(sql, backslashEscapes);
    TToken t;
    while (reader.Next(t)) {
        if (IsPunct(t, u';'))
            continue;
        if (IsWord(t, "SET") && SetsCharacterSet(reader))
            return true;
        // Also runs after a SET that changed nothing relevant; if its ";" has been read, the call
        // returns at once.
        reader.SkipStatement();
    }
    return false;
}

} // namespace Tarquil
