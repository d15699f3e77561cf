#pragma once

#include <QString>

namespace Tarquil {

// The size at which the log file rotates: it becomes "tarquil.log.1" (the one old file kept).
constexpr qint64 LogFileLimit = 10 * 1024 * 1024;

// The runtime's log: each line goes to stderr and is appended to tarquil.log under
// $XDG_STATE_HOME/tarquil/ ($HOME/.local/state/tarquil/ when the variable is not set).
// A line that comes again while it is among the last 64 distinct lines is counted instead of
// written; the count is written as the line followed by " (repeated N more times)" when the
// runtime goes idle (FlushLog), when the lines held overflow, 10 s after the first repeat, or at
// exit. Never throws; a log file that cannot be written leaves stderr alone.
void WriteLogLine(const QString& line) noexcept;

// Writes the repeat counts held so far.
void FlushLog() noexcept;

// The rotation size; 0 or less: LogFileLimit again.
void SetLogFileLimit(qint64 bytes) noexcept;

// The file the next line goes to.
QString LogFilePath();

} // namespace Tarquil
