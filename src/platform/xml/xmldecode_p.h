#pragma once

#include <QByteArray>
#include <QString>

namespace Tarquil {

// The text of a document's bytes: by the byte order mark, else by the encoding its declaration
// names, else UTF-8. Raises EXmlParseError for an unknown encoding or bytes not valid in it.
QString DecodeXmlBytes(const QByteArray& bytes);

} // namespace Tarquil
