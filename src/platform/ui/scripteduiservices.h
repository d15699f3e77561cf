#pragma once

#include "uiservices.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Tarquil {

// What a scripted session was shown.
struct TUiShown {
    QString Kind; // "message", "error", "confirm", "input", "open", "save", "find", "print", "dialog", "beep"
    QString Caption; // the dialog's caption, when it has one
    QString Text; // message, question or prompt; a file dialog's filter; the find dialog's fields
    QString Value; // the value offered (input prompt, file name, find value)
    TFindRequest Find = {}; // what a find dialog offered
    TPrintRequest Print = {}; // what a print dialog offered
};

// One scripted answer. Accept: OK or Yes. Text: the edited text or chosen file name. Dialog: called
// with a dialog given to ExecModal while it is shown; it may fill in and press the dialog's buttons.
// Find and Print: the choice a find or print dialog returns (applied to the request when set).
struct TUiAnswer {
    bool Accept = true;
    QString Text;
    std::function<void(QDialog&)> Dialog;
    std::function<void(TFindRequest&)> Find = {};
    std::function<void(TPrintRequest&)> Print = {};
};

// Records what it is asked to show and answers from a script, first answer first. Message and
// error boxes take no answer; without an answer left, the rest answer No / Cancel.
class TScriptedUiServices : public UiServices {
public:
    void Answer(TUiAnswer answer) { FScript.append(std::move(answer)); }
    void AnswerYes() { Answer({ true, {}, {} }); }
    void AnswerNo() { Answer({ false, {}, {} }); }
    void AnswerText(const QString& text) { Answer({ true, text, {} }); }
    void AnswerDialog(std::function<void(QDialog&)> act) { Answer({ true, {}, std::move(act) }); }
    // Fills a dialog's labelled inputs (line edits and combo boxes, in label order) and accepts it.
    void AnswerInputs(const QStringList& texts);
    // A find dialog's choice.
    void AnswerFind(const QString& field, const QString& value, TFindMode mode = TFindMode::fmBeginPart);
    // A print dialog confirmed with all pages (`from` 0) or a page range, and a number of copies.
    void AnswerPrint(int from = 0, int to = 0, int copies = 1, const QString& printer = {});

    const QList<TUiShown>& Shown() const { return FShown; }
    int AnswersLeft() const { return int(FScript.size()); }

    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;
    bool Confirm(const QString& text) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool OpenFileName(QString& fileName) override;
    bool OpenFileName(QString& fileName, const QString& title, const QString& filter) override;
    bool SaveFileName(QString& fileName, const QString& title, const QString& filter) override;
    bool FindDialog(TFindRequest& request) override;
    bool PrintDialog(TPrintRequest& request) override;
    int ExecModal(QDialog& dialog) override;
    void Beep() override;

private:
    QList<TUiAnswer> FScript;
    QList<TUiShown> FShown;
    TUiAnswer Next();
    bool FileName(const QString& kind, QString& fileName, const QString& title, const QString& filter);
};

} // namespace Tarquil
