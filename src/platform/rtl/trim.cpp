/*
 * Cuts characters up to U+0020 off the ends of a text; two flags to one shared scan pick the side.
 */
#include "trim.h"

namespace Tarquil {

namespace {

QString TrimEnds(const QString& text, bool left, bool right)
{
    qsizetype begin = 0, end = text.size();
    if (left)
        while (begin < end && text[begin].unicode() <= 32)
            ++begin;
    if (right)
        while (end > begin && text[end - 1].unicode() <= 32)
            --end;
    // With nothing to cut, the text itself is returned; blanks alone leave begin == end, which
    // gives an empty text.
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

} // namespace

QString Trim(const QString& text)
{
    return TrimEnds(text, true, true);
}

QString TrimLeft(const QString& text)
{
    return TrimEnds(text, true, false);
}

QString TrimRight(const QString& text)
{
    return TrimEnds(text, false, true);
}

} // namespace Tarquil
