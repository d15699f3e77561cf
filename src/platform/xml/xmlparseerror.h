#pragma once

#include "platform/rtl/exceptions.h"

namespace Tarquil {

// A document that cannot be loaded: not well-formed, in an unknown or broken encoding, or past the
// loader's limits. Line and column are 1-based; both are 0 when the failure has no position.
class EXmlParseError : public Exception {
public:
    EXmlParseError(const QString& reason, int line, int column);

    const QString& Reason() const { return FReason; }
    int Line() const { return FLine; }
    int Column() const { return FColumn; }

private:
    QString FReason;
    int FLine = 0;
    int FColumn = 0;
};

} // namespace Tarquil
