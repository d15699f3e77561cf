#include "editmask.h"

#include "platform/rtl/formatsettings.h"

#include <algorithm>

namespace Tarquil {

namespace {

// The first ";" that no "\" escapes; -1 when there is none.
qsizetype FieldSeparator(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\')
            ++i;
        else if (text[i] == u';')
            return i;
    }
    return -1;
}

// Characters that Qt's mask reads as commands: a literal of ours must be escaped there.
bool IsQtMaskCommand(QChar c)
{
    return QStringView(u"AaNnXx90DdHhBb#><!\\[]{}").contains(c);
}

void AppendLiteral(TQtEditMask& out, QChar c)
{
    // Qt ends its mask at the first ";" whatever precedes it, so a literal ";" cannot be shown.
    if (c == u';')
        return;
    if (IsQtMaskCommand(c))
        out.InputMask += u'\\';
    out.InputMask += c;
    out.Literal.push_back(true);
}

// Qt's command for a position of ours; QChar() for a character that is none.
QChar QtPositionCommand(QChar c)
{
    // Ours, then Qt's: digits required and optional, digit or sign, letter, letter or digit, any.
    static constexpr char16_t Commands[][2] = { { u'0', u'9' }, { u'9', u'0' }, { u'#', u'#' },
        { u'L', u'A' }, { u'l', u'a' }, { u'A', u'N' }, { u'a', u'n' }, { u'C', u'X' }, { u'c', u'x' } };
    for (const auto& [ours, qt] : Commands)
        if (c == ours)
            return QChar(qt);
    return QChar();
}

void AppendPosition(TQtEditMask& out, QChar qtCommand)
{
    out.InputMask += qtCommand;
    out.Literal.push_back(false);
}

} // namespace

TQtEditMask TranslateEditMask(const QString& mask)
{
    TQtEditMask out;
    const qsizetype separator = FieldSeparator(mask);
    const QStringView body = separator < 0 ? QStringView(mask) : QStringView(mask).left(separator);
    if (separator >= 0) {
        const QStringView options = QStringView(mask).mid(separator + 1);
        out.SaveLiterals = !options.startsWith(u'0');
        const qsizetype second = options.indexOf(u';');
        if (second >= 0 && second + 1 < options.size())
            out.Blank = options[second + 1];
    }

    const TFormatSettings& fs = FormatSettings();
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        switch (c.unicode()) {
        case u'\\':
            if (i + 1 < body.size())
                AppendLiteral(out, body[++i]);
            else
                AppendLiteral(out, c);
            break;
        case u'!':
            break;
        case u'<':
            if (i + 1 < body.size() && body[i + 1] == u'>') {
                out.InputMask += u'!';
                ++i;
            } else {
                out.InputMask += u'<';
            }
            break;
        case u'>':
            out.InputMask += u'>';
            break;
        case u':':
            AppendLiteral(out, fs.TimeSeparator);
            break;
        case u'/':
            AppendLiteral(out, fs.DateSeparator);
            break;
        case u'_':
            AppendLiteral(out, u' ');
            break;
        default:
            if (const QChar command = QtPositionCommand(c); !command.isNull())
                AppendPosition(out, command);
            else
                AppendLiteral(out, c);
        }
    }
    // Case switches alone make no positions, and a Qt mask without positions accepts no text.
    if (out.Literal.empty()) {
        out.InputMask.clear();
        return out;
    }
    out.InputMask += u';';
    out.InputMask += out.Blank;
    return out;
}

QString MaskedText(const TQtEditMask& mask, const QString& displayText)
{
    if (mask.IsEmpty())
        return displayText;
    QString text;
    text.reserve(displayText.size());
    const qsizetype n = std::min<qsizetype>(displayText.size(), qsizetype(mask.Literal.size()));
    for (qsizetype i = 0; i < n; ++i) {
        if (mask.Literal[size_t(i)]) {
            if (mask.SaveLiterals)
                text += displayText[i];
        } else {
            text += displayText[i] == mask.Blank ? QChar(u' ') : displayText[i];
        }
    }
    return text;
}

bool IsBlankMaskText(const TQtEditMask& mask, const QString& displayText)
{
    if (mask.IsEmpty())
        return displayText.isEmpty();
    const qsizetype n = std::min<qsizetype>(displayText.size(), qsizetype(mask.Literal.size()));
    for (qsizetype i = 0; i < n; ++i)
        if (!mask.Literal[size_t(i)] && displayText[i] != mask.Blank && displayText[i] != u' ')
            return false;
    return true;
}

} // namespace Tarquil
