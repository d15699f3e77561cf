/*
 * Builds exception messages and raises the silent abort.
 */
#include "exceptions.h"

namespace Tarquil {

// FUtf8 is made from FMessage, since the parameter is already moved away; FMessage must stay
// declared first.
Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}

void Abort()
{
    throw EAbort();
}

} // namespace Tarquil
