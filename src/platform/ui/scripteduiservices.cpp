/*
 * Stands in for the user: each request to show something is first recorded in FShown and then,
 * where an answer is expected, takes the next one from FScript through Next(). The script must
 * therefore be queued before the dialogs appear, and in their order. The helpers for inputs, find
 * and print pack their choices into closures that run later, against the dialog or request then at
 * hand.
 */
#include "scripteduiservices.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

namespace Tarquil {

void TScriptedUiServices::AnswerInputs(const QStringList& texts)
{
    AnswerDialog([texts](QDialog& dialog) {
        int i = 0;
        // Labels whose buddy is neither a line edit nor a combo box use up no text. With fewer
        // texts than inputs the remaining inputs keep their content; surplus texts are ignored.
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

void TScriptedUiServices::AnswerFind(const QString& field, const QString& value, TFindMode mode)
{
    TUiAnswer answer;
    answer.Find = [field, value, mode](TFindRequest& request) {
        request.Field = field;
        request.Value = value;
        request.Mode = mode;
    };
    Answer(std::move(answer));
}

void TScriptedUiServices::AnswerPrint(int from, int to, int copies, const QString& printer)
{
    TUiAnswer answer;
    answer.Print = [from, to, copies, printer](TPrintRequest& request) {
        // from 2, to 4 gives the range 2 to 4; from 0 selects all pages and leaves the request's
        // range as it was.
        request.AllPages = from <= 0;
        if (from > 0) {
            request.FromPage = from;
            request.ToPage = to;
        }
        request.Copies = copies;
        if (!printer.isEmpty())
            request.PrinterName = printer;
    };
    Answer(std::move(answer));
}

TUiAnswer TScriptedUiServices::Next()
{
    // Accept defaults to true in TUiAnswer, so the refusal for an empty script has to be spelled
    // out.
    if (FScript.isEmpty())
        return TUiAnswer { false, {}, {} };
    return FScript.takeFirst();
}

void TScriptedUiServices::ShowMessage(const QString& text)
{
    FShown.append({ QStringLiteral("message"), {}, text, {} });
}

void TScriptedUiServices::Beep()
{
    FShown.append({ QStringLiteral("beep"), {}, {}, {} });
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

bool TScriptedUiServices::FileName(
    const QString& kind, QString& fileName, const QString& title, const QString& filter)
{
    FShown.append({ kind, title, filter, fileName });
    const TUiAnswer answer = Next();
    if (answer.Accept)
        fileName = answer.Text;
    return answer.Accept;
}

bool TScriptedUiServices::OpenFileName(QString& fileName)
{
    return FileName(QStringLiteral("open"), fileName, {}, {});
}

bool TScriptedUiServices::OpenFileName(QString& fileName, const QString& title, const QString& filter)
{
    return FileName(QStringLiteral("open"), fileName, title, filter);
}

bool TScriptedUiServices::SaveFileName(QString& fileName, const QString& title, const QString& filter)
{
    return FileName(QStringLiteral("save"), fileName, title, filter);
}

bool TScriptedUiServices::FindDialog(TFindRequest& request)
{
    TUiShown shown { QStringLiteral("find"), {}, request.Fields.join(QLatin1Char(';')), request.Value };
    // A copy taken before the answer changes the request, so the record shows what was offered.
    shown.Find = request;
    FShown.append(shown);
    const TUiAnswer answer = Next();
    if (answer.Accept && answer.Find)
        answer.Find(request);
    return answer.Accept;
}

bool TScriptedUiServices::PrintDialog(TPrintRequest& request)
{
    TUiShown shown { QStringLiteral("print"), {}, {}, request.PrinterName };
    shown.Print = request;
    FShown.append(shown);
    const TUiAnswer answer = Next();
    if (answer.Accept && answer.Print)
        answer.Print(request);
    return answer.Accept;
}

int TScriptedUiServices::ExecModal(QDialog& dialog)
{
    FShown.append({ QStringLiteral("dialog"), dialog.windowTitle(), {}, {} });
    // Taken off the script before the dialog is shown, so dialogs opened by its action get the
    // answers that follow.
    const TUiAnswer answer = Next();
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    if (answer.Dialog)
        answer.Dialog(dialog);
    // The script's actions may have closed the dialog through one of its buttons.
    if (dialog.isVisible()) {
        // Accepting needs a Dialog action as well: a plain AnswerYes() rejects the dialog. One
        // already closed by a button, say with done(6), is not visible and keeps 6 as its result.
        if (answer.Accept && answer.Dialog)
            dialog.accept();
        else
            dialog.reject();
    }
    return dialog.result();
}

} // namespace Tarquil
