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
    void Feed(QStringView text)
    {
        for (QChar c : text)
            Feed(c);
    }

    // The quote of the literal the text ends in; 0 outside every literal (a literal whose closing
    // quote may still turn out to be doubled counts as closed).
    char16_t Quote() const { return FState == TState::Literal ? FQuote : char16_t(0); }

private:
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
