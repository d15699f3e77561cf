#pragma once

#include <QtGlobal>

namespace Tarquil {

// The version the program was built with (the project version: major.minor.release.build).
struct TFileVersion {
    quint16 Major = 0;
    quint16 Minor = 0;
    quint16 Release = 0;
    quint16 Build = 0;
};

TFileVersion ProgramFileVersion();

} // namespace Tarquil
