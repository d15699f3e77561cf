#pragma once

#include "platform/rtl/stringlist.h"

#include <QString>

#include <memory>

namespace Tarquil {

// The text file of an I/O card between its run and the `import` and `export` elements: the
// card's `io` and `encoding`, the file's lines and the next line to import.
struct TTextFileState {
    // "I" or "O" as the running card gives it; emptied when its run ends.
    QString IO;
    // "ANSI" or "UTF8": how the card's file is read and saved.
    QString myEncoding;
    // The file's lines; present only while an I/O card runs.
    std::unique_ptr<TStringList> CSV;
    int CSVNO = 0;
};

} // namespace Tarquil
