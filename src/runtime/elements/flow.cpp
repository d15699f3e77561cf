#include "expr/myexp.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/uiservices.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QScopeGuard>

namespace Tarquil {

namespace {

constexpr int PassLimit = 1000000;

bool IsNamed(const TXmlNode* node, QLatin1StringView name)
{
    return node->IsElement() && node->NodeName() == name;
}

} // namespace

void TCard::RunBranch(TXmlNode* branch)
{
    const QList<TXmlNode*> children = branch->ChildNodes();
    for (TXmlNode* child : children) {
        if (RunState.IsExit)
            return;
        ParseStatement(child);
    }
}

void TCard::ReportError(const QString& text)
{
    FZib->msg(text);
    ShowError(text);
}

void TCard::ShowError(const QString& text)
{
    if (FormMode()) {
        Ui().ShowMessage(text);
        FZib->NoteShown(text);
    } else {
        FZib->HTML += QStringLiteral("<p>") + text + QStringLiteral("</p>");
    }
}

void TCard::_if(TXmlNode* node)
{
    ReadLine(node);
    const QString cnd = EVExpression(node->GetAttribute(QStringLiteral("cnd")));
    if (cnd.isEmpty())
        return;
    bool done = Condiction(cnd);
    const QList<TXmlNode*> children = node->ChildNodes();
    for (TXmlNode* child : children) {
        if (RunState.IsExit)
            return;
        if (IsNamed(child, QLatin1StringView("elseif"))) {
            if (done)
                return;
            const QString branchCnd = EVExpression(child->GetAttribute(QStringLiteral("cnd")));
            if (!branchCnd.isEmpty())
                done = Condiction(branchCnd);
            if (done)
                RunBranch(child);
        } else if (IsNamed(child, QLatin1StringView("else"))) {
            if (done)
                return;
            done = true;
            RunBranch(child);
        } else if (done) {
            ParseStatement(child);
        }
    }
}

void TCard::_switch(TXmlNode* node)
{
    ReadLine(node);
    QString exp;
    QString cnd;
    ReadAttributes(node, { TAttribute::Code("exp", exp), TAttribute::Code("cnd", cnd) });
    if (!cnd.isEmpty() && !Condiction(cnd))
        return;
    if (exp.isEmpty())
        return;
    Value switchValue;
    Expression(exp, true, switchValue);
    bool matched = false;
    const QList<TXmlNode*> children = node->ChildNodes();
    for (TXmlNode* child : children) {
        if (RunState.IsExit)
            return;
        if (IsNamed(child, QLatin1StringView("case"))) {
            if (matched)
                return;
            const QString text = EVExpression(child->GetAttribute(QStringLiteral("value")));
            if (!text.isEmpty()) {
                Value caseValue;
                Expression(text, true, caseValue);
                try {
                    matched = ValueCompare(switchValue, caseValue) == 0;
                } catch (const EConvertError&) {
                    // A text that is no number never equals a number.
                    matched = false;
                }
            }
            if (matched)
                RunBranch(child);
        } else if (IsNamed(child, QLatin1StringView("default"))) {
            if (matched)
                return;
            matched = true;
            RunBranch(child);
        } else if (matched) {
            ParseStatement(child);
        }
    }
}

void TCard::_while(TXmlNode* node)
{
    ReadLine(node);
    // Interpolated once: "$" values stay fixed, bare names are evaluated on every pass.
    const QString cnd = EVExpression(node->GetAttribute(QStringLiteral("cnd")));
    if (RunState.BrkCtn >= Slots - 1) {
        ReportError(FZib->AtLine(QStringLiteral("Too many nested loops")));
        return;
    }
    const int line = FZib->CurrentLine();
    // The level and its flag are restored however the body ends, an error included.
    const int level = ++RunState.BrkCtn;
    const auto restore = qScopeGuard([this, level] {
        RunState.BrkAry[size_t(level)] = false;
        RunState.BrkCtn = level - 1;
    });
    auto logStop = [this, line](int64_t passes) {
        const int current = FZib->CurrentLine();
        FZib->SetCurrentLine(line);
        FZib->msg(QStringLiteral("Loop stopped after %1 passes").arg(passes));
        FZib->SetCurrentLine(current);
    };
    // The body's statements looked at once for all passes.
    TPreparedBlock body = PrepareBlock(node);
    int count = 0;
    while (!RunState.IsExit && Condiction(cnd) && !RunState.BrkAry[size_t(level)]) {
        // The passes of every loop of the run come out of one budget: spent, the card stops.
        if (!FZib->Bounds.Pass()) {
            if (FZib->Bounds.JustSpent())
                logStop(FZib->Bounds.Budget);
            RunState.IsExit = true;
            break;
        }
        ParseBlock(body);
        if (++count > PassLimit && !RunState.BrkAry[size_t(level)]) {
            RunState.BrkAry[size_t(level)] = true;
            logStop(count);
        }
    }
}

void TCard::_break(TXmlNode* node)
{
    ReadLine(node);
    if (CndHolds(node))
        RunState.BrkAry[size_t(RunState.BrkCtn)] = true;
}

void TCard::_exit(TXmlNode* node)
{
    ReadLine(node);
    if (CndHolds(node))
        RunState.IsExit = true;
}

} // namespace Tarquil
