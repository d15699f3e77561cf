/*
 * Plays the user's part in modal interactions: each request is logged in FShown, and those that
 * need a reply take the next entry from FScript. Answers must therefore be queued before the code
 * under test runs, in the order it will ask.
 */
#include "scripteduiservices.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

namespace Tarquil {

void TScriptedUiServices::AnswerInputs(const QStringList& texts)
{
    // The texts are captured by value because the action runs later, inside ExecModal.
    AnswerDialog([texts](QDialog& dialog) {
        // The index moves on just for labels whose buddy is a line edit or combo box; a plain
        // caption label uses up no text.
        int i = 0;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (i >= texts.size())
                break;
            if (auto* edit = qobject_cast<QLineEdit*>(label->buddy()))
                edit->setText(texts[i++]);
            else if (auto* combo = qobject_cast<QComboBox*>(label->buddy()))
                combo->setEditText(texts[i++]);
        }
        dialog.accept();
    });
}

TUiAnswer TScriptedUiServices::Next()
{
    if (FScript.isEmpty())
        return TUiAnswer { false, {}, {} };
    return FScript.takeFirst();
}

void TScriptedUiServices::ShowMessage(const QString& text)
{
    FShown.append({ QStringLiteral("message"), {}, text, {} });
}

void TScriptedUiServices::ShowError(const QString& text)
{
    FShown.append({ QStringLiteral("error"), {}, text, {} });
}

bool TScriptedUiServices::Confirm(const QString& text)
{
    FShown.append({ QStringLiteral("confirm"), {}, text, {} });
    return Next().Accept;
}

bool TScriptedUiServices::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    FShown.append({ QStringLiteral("input"), caption, prompt, value });
    const TUiAnswer answer = Next();
    if (answer.Accept)
        value = answer.Text;
    return answer.Accept;
}

bool TScriptedUiServices::OpenFileName(QString& fileName)
{
    FShown.append({ QStringLiteral("open"), {}, {}, fileName });
    const TUiAnswer answer = Next();
    if (answer.Accept)
        fileName = answer.Text;
    return answer.Accept;
}

int TScriptedUiServices::ExecModal(QDialog& dialog)
{
    FShown.append({ QStringLiteral("dialog"), dialog.windowTitle(), {}, {} });
    const TUiAnswer answer = Next();
    // Clears a result left from an earlier run.
    dialog.setResult(QDialog::Rejected);
    // Shown without an event loop, so control returns at once and the action can work on a visible
    // dialog.
    dialog.show();
    if (answer.Dialog)
        answer.Dialog(dialog);
    // The script's actions may have closed the dialog through one of its buttons.
    if (dialog.isVisible()) {
        // Accepting needs an action as well: AnswerYes() alone, with Accept true but no Dialog,
        // ends in reject().
        if (answer.Accept && answer.Dialog)
            dialog.accept();
        else
            dialog.reject();
    }
    return dialog.result();
}

} // namespace Tarquil
