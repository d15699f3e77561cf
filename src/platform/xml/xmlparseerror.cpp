/*
 * Builds the message at construction and keeps the reason and position beside it.
 */
#include "xmlparseerror.h"

namespace Tarquil {

namespace {

QString FormatMessage(const QString& reason, int line, int column)
{
    if (line <= 0)
        return QStringLiteral("XML error: %1").arg(reason);
    // The reason goes in last, so a %1 inside it stays as written.
    return QStringLiteral("XML error at line %1, column %2: %3").arg(line).arg(column).arg(reason);
}

} // namespace

EXmlParseError::EXmlParseError(const QString& reason, int line, int column)
    : Exception(FormatMessage(reason, line, column))
    , FReason(reason)
    , FLine(line)
    , FColumn(column)
{
}

} // namespace Tarquil
