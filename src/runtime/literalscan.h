#pragma once

#include <QString>
#include <QStringView>

namespace Tarquil {

// Follows a text of expression or SQL code as it is written, character by character, and tells
// whether the text so far ends inside a quoted literal, and of which quote. A literal opens and
// closes with the same quote; inside it, that quote doubled stands for one. Options follow the
// language that receives the text: backslash escapes inside '…' and "…" (MySQL's default mode),
// and SQL comments ("-- " to the end of the line, "/* … */"), inside which no quote counts.
class TLiteralScan {
public:
    struct TOptions {
        // The quotes that open literals, e.g. u"'\"`".
        QStringView Quotes;
        bool BackslashEscapes = false;
        bool SqlComments = false;
    };

    explicit TLiteralScan(TOptions options)
        : FOptions(options)
    {
    }

    void Feed(QChar c)
    {
        const char16_t u = c.unicode();
        switch (FState) {
        case TState::Code: {
            const TPending pending = FPending;
            FPending = TPending::None;
            if (pending == TPending::Dash && u == u'-') {
                FPending = TPending::DashDash; // a comment when a blank or a control character follows
                return;
            }
            if (pending == TPending::DashDash && u <= u' ') {
                FState = TState::LineComment;
                return;
            }
            if (pending == TPending::Slash && u == u'*') {
                FState = TState::BlockComment;
                return;
            }
            if (FOptions.Quotes.contains(c)) {
                FState = TState::Literal;
                FQuote = u;
            } else if (FOptions.SqlComments && u == u'-') {
                FPending = TPending::Dash;
            } else if (FOptions.SqlComments && u == u'/') {
                FPending = TPending::Slash;
            }
            return;
        }
        case TState::Literal:
            if (FEscaped)
                FEscaped = false;
            else if (u == FQuote)
                FState = TState::Closing;
            else if (u == u'\\' && FOptions.BackslashEscapes && FQuote != u'`')
                FEscaped = true;
            return;
        case TState::Closing:
            // A doubled quote stands for one; anything else follows the closed literal.
            if (u == FQuote) {
                FState = TState::Literal;
                return;
            }
            FState = TState::Code;
            FQuote = 0;
            Feed(c);
            return;
        case TState::LineComment:
            if (u == u'\n')
                FState = TState::Code;
            return;
        case TState::BlockComment:
            if (FPending == TPending::Star && u == u'/') {
                FState = TState::Code;
                FPending = TPending::None;
                return;
            }
            FPending = u == u'*' ? TPending::Star : TPending::None;
            return;
        }
    }
    // The same for each character; runs that cannot change the state are passed over.
    void Feed(QStringView text)
    {
        const char16_t* at = text.utf16();
        const char16_t* const end = at + text.size();
        while (at < end) {
            if (FState == TState::Literal && !FEscaped) {
                while (at < end && *at != FQuote && *at != u'\\')
                    ++at;
            } else if (FState == TState::Code && FPending == TPending::None) {
                while (at < end && !MayOpen(*at))
                    ++at;
            }
            if (at < end)
                Feed(QChar(*at++));
        }
    }

    // Whether the next character alone cannot change the state: false after a backslash that
    // escapes it, or after "--" (a blank or a control character next opens a comment). A text
    // written for the literal the text ends in (its quote escaped or doubled) then leaves the scan
    // where it is, and outside literals so does any text without a character that MayOpen, "\",
    // "*" or a line feed.
    bool Settled() const { return !FEscaped && FPending != TPending::DashDash; }
    // A non-empty text none of whose characters can open, end or escape a literal or a comment.
    static bool Ordinary(QStringView text)
    {
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (MayOpen(u) || u == u'\\' || u == u'*' || u == u'\n')
                return false;
        }
        return !text.isEmpty();
    }

    // The quote of the literal the text ends in; 0 outside every literal (a literal whose closing
    // quote may still turn out to be doubled counts as closed).
    char16_t Quote() const { return FState == TState::Literal ? FQuote : char16_t(0); }

private:
    // A character that may open a literal or a comment in code.
    static bool MayOpen(char16_t u) { return u == u'\'' || u == u'"' || u == u'`' || u == u'-' || u == u'/'; }

    enum class TState { Code, Literal, Closing, LineComment, BlockComment };
    // What the last characters may begin: "-", "--", "/" in code, "*" inside a block comment.
    enum class TPending { None, Dash, DashDash, Slash, Star };
    TOptions FOptions;
    TState FState = TState::Code;
    TPending FPending = TPending::None;
    char16_t FQuote = 0;
    bool FEscaped = false;
};

// `text` with every `quote` doubled, appended to `out`.
inline void AppendDoubled(QString& out, QStringView text, char16_t quote)
{
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(QChar(quote)); at >= 0; at = text.indexOf(QChar(quote), from)) {
        out += text.mid(from, at + 1 - from);
        out += QChar(quote);
        from = at + 1;
    }
    out += text.mid(from);
}

} // namespace Tarquil
