#pragma once

#include <QString>

namespace Tarquil {

// The runtime's log: each line goes to stderr and is appended to tarquil.log under
// $XDG_STATE_HOME/tarquil/ ($HOME/.local/state/tarquil/ when the variable is not set).
// Never throws; a log file that cannot be written leaves stderr alone.
void WriteLogLine(const QString& line) noexcept;

// The file the next line goes to.
QString LogFilePath();

} // namespace Tarquil
