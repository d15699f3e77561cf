#pragma once

#include <QString>

namespace Tarquil {

// The desktop's documents folder, as QStandardPaths reads it (the XDG user directories, so
// ~/文件 on a Chinese desktop), the home folder when the desktop names none; created when
// missing. Files the program saves for the user without asking (a PDF when no printer is
// installed, a workbook) go here. Empty when it cannot be created.
QString DocumentsFolder();

// `name` in `folder`, or when such a file exists the first of "stem-2.ext", "stem-3.ext" ... up
// to "-999" that does not; empty when none is free.
QString FreeFileName(const QString& folder, const QString& name);

} // namespace Tarquil
