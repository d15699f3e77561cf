#pragma once

#include "platform/rtl/stringlist.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace Tarquil {

class TZib;

// The messages of a stretch of statements that may stop (a form build): the runtime's log lines
// (into the attached memo when there is one, else into its own list while it runs) and the texts
// shown in a box meanwhile. A stopped build shows each message once: Unshown gives the logged
// lines that no box has shown, without their keys. Build logs nest; a text shown inside an inner
// one counts as shown for the outer ones as well.
class TBuildLog {
public:
    explicit TBuildLog(TZib& zib);
    ~TBuildLog();
    TBuildLog(const TBuildLog&) = delete;
    TBuildLog& operator=(const TBuildLog&) = delete;

    // Stops collecting log lines; shown texts are still noted until the log is destroyed.
    void Release();
    void Shown(const QString& text);
    // The texts of the lines logged meanwhile, in order and each once, that no box has shown;
    // a line's source line is named as messages name it, unless its text names one already.
    QStringList Unshown() const;

private:
    TZib& FZib;
    TStringList* FMemo;
    int FStart;
    TStringList FOwn;
    TBuildLog* FOuter;
    QSet<QString> FShown;
};

} // namespace Tarquil
