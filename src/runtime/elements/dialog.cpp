#include "platform/ui/uiservices.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QThread>

// Messages, prompts and pauses (`alert`, `prompt`, `confirm`, `sleep`). The dialogs are modal; the
// pause processes no events at all.

namespace Tarquil {

namespace {

// The answer of a prompt or confirmation goes to `result`; without one it goes nowhere, and the log
// says so.
void StoreAnswer(TCard& card, const QString& element, const QString& result, const QString& answer)
{
    if (result.isEmpty()) {
        card.FZib->msg(
            card.FZib->AtLine(element + QStringLiteral(": no result variable, the answer is not kept")));
        return;
    }
    card.AssignVariable(result, Value(answer));
}

} // namespace

void TCard::_alert(TXmlNode* node)
{
    RunStatement(node, QLatin1StringView("alert"), [&] {
        QString message, cnd;
        ReadAttributes(
            node, { TAttribute::Text("message", message), TAttribute::Raw("cnd", cnd) });
        if (!cnd.isEmpty() && !Condiction(cnd))
            return;
        // Content is a template: its values are written as literals, texts within quotes.
        if (node->HasChildNodes())
            message = MSSQL(node->Text());
        Ui().ShowMessage(message);
    });
}

void TCard::_prompt(TXmlNode* node)
{
    RunStatement(node, QLatin1StringView("prompt"), [&] {
        QString message, value, result, cnd;
        ReadAttributes(node,
            { TAttribute::Text("message", message), TAttribute::Text("default", value),
                TAttribute::Text("result", result), TAttribute::Text("cnd", cnd) });
        if (!cnd.isEmpty() && !Condiction(cnd))
            return;
        if (!Ui().InputQuery(QStringLiteral("Prompt"), message, value))
            value = QString("");
        StoreAnswer(*this, QStringLiteral("prompt"), result, value);
    });
}

void TCard::_confirm(TXmlNode* node)
{
    RunStatement(node, QLatin1StringView("confirm"), [&] {
        QString message, ok, cancel, result, cnd;
        ReadAttributes(node,
            { TAttribute::Text("message", message), TAttribute::Text("ok", ok),
                TAttribute::Text("cancel", cancel), TAttribute::Text("result", result),
                TAttribute::Text("cnd", cnd) });
        if (!cnd.isEmpty() && !Condiction(cnd))
            return;
        StoreAnswer(*this, QStringLiteral("confirm"), result, Ui().Confirm(message) ? ok : cancel);
    });
}

void TCard::_sleep(TXmlNode* node)
{
    RunStatement(node, QLatin1StringView("sleep"), [&] {
        int milliseconds = 0;
        QString cnd;
        ReadAttributes(node,
            { TAttribute::Int("milliseconds", milliseconds), TAttribute::Raw("cnd", cnd) });
        if (!cnd.isEmpty() && !Condiction(cnd))
            return;
        // No value waits for ever: 0 or less gives up the processor once.
        if (milliseconds <= 0)
            QThread::yieldCurrentThread();
        else
            QThread::msleep(static_cast<unsigned long>(milliseconds));
    });
}

} // namespace Tarquil
