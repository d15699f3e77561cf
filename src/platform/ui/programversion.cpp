/*
 * Packs the project's version macros into one TFileVersion value.
 */
#include "programversion.h"

namespace Tarquil {

TFileVersion ProgramFileVersion()
{
    return TFileVersion { TARQUIL_VERSION_MAJOR, TARQUIL_VERSION_MINOR, TARQUIL_VERSION_RELEASE,
        TARQUIL_VERSION_BUILD };
}

} // namespace Tarquil
