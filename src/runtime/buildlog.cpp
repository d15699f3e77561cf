#include "buildlog.h"

#include "myzib.h"
#include "platform/rtl/floattext.h"

namespace Tarquil {

TBuildLog::TBuildLog(TZib& zib)
    : FZib(zib)
    , FMemo(zib.LogMessage())
    , FStart(FMemo != nullptr ? FMemo->Count() : 0)
    , FOuter(zib.FBuildLog)
{
    if (FMemo == nullptr)
        FZib.SetLogMessage(&FOwn);
    FZib.FBuildLog = this;
}

TBuildLog::~TBuildLog()
{
    Release();
    if (FZib.FBuildLog == this)
        FZib.FBuildLog = FOuter;
}

void TBuildLog::Release()
{
    if (FMemo == nullptr && FZib.LogMessage() == &FOwn)
        FZib.SetLogMessage(nullptr);
}

void TBuildLog::Shown(const QString& text)
{
    for (TBuildLog* log = this; log != nullptr; log = log->FOuter)
        log->FShown.insert(text);
}

QStringList TBuildLog::Unshown() const
{
    const TStringList& list = FMemo != nullptr ? *FMemo : FOwn;
    QStringList lines;
    QSet<QString> seen;
    for (int i = FStart; i < list.Count(); ++i) {
        // key=text, the key the six-digit source line.
        const QString& line = list.Strings(i);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString text = equals >= 0 ? line.mid(equals + 1) : line;
        if (FShown.contains(text) || seen.contains(text))
            continue;
        seen.insert(text);
        const int source = equals > 0 ? StrToIntDef(line.left(equals), 0) : 0;
        lines << (source > 0 && !text.contains(QLatin1String("(line ")) ? TZib::AtLine(text, source) : text);
    }
    return lines;
}

} // namespace Tarquil
