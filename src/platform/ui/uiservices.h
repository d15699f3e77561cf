#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QDialog;

namespace Tarquil {

// How a find dialog's value matches a field's text.
enum class TFindMode {
    fmWhole, // the whole value
    fmBeginPart, // the beginning of the value
    fmAnyPart, // anywhere in the value
};

// What a find dialog offers and, after OK, what the user chose.
struct TFindRequest {
    QStringList Fields; // the fields offered, in order
    QString Field; // the field chosen (offered: the one to preselect)
    QString Value; // the text to find
    TFindMode Mode = TFindMode::fmBeginPart;
    bool CaseInsensitive = true;
};

// What a print dialog offers and, after OK, what the user chose. Pages are 1-based.
struct TPrintRequest {
    QString PrinterName; // empty: the default printer
    bool AllPages = true; // false: FromPage to ToPage
    int FromPage = 1, ToPage = 1;
    int MinPage = 1, MaxPage = 9999;
    int Copies = 1;
};

// The one seam for every modal interaction. The program uses the Qt implementation; tests install
// a scripted one (scripteduiservices.h), so no test ever waits on a window.
class UiServices {
public:
    virtual ~UiServices() = default;

    // The plain message box with one OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // An error box; the exception barrier reports through it.
    virtual void ShowError(const QString& text) = 0;
    // A question with the buttons Yes and No; true for Yes (closing the box counts as No).
    virtual bool Confirm(const QString& text) = 0;
    // A single-line input prompt; on OK `value` holds the edited text and the result is true.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    // The file-open dialog; on OK `fileName` holds the chosen file.
    virtual bool OpenFileName(QString& fileName) = 0;
    // The same with a caption and a name filter ("Pictures (*.jpg *.png);;All files (*)"; empty:
    // every file).
    virtual bool OpenFileName(QString& fileName, const QString& title, const QString& filter) = 0;
    // The file-save dialog; `fileName` offers a name and, on OK, holds the chosen one.
    virtual bool SaveFileName(QString& fileName, const QString& title, const QString& filter) = 0;
    // The find dialog over a list of fields; on OK `request` holds the field, value and mode chosen.
    virtual bool FindDialog(TFindRequest& request) = 0;
    // The print dialog; on OK `request` holds the printer, page range and copies chosen.
    virtual bool PrintDialog(TPrintRequest& request) = 0;
    // Runs a dialog built by the caller (the multi-prompt dialog, modal cards) modally;
    // returns its result code (QDialog::Accepted or QDialog::Rejected).
    virtual int ExecModal(QDialog& dialog) = 0;
    // The warning sound of a refused key.
    virtual void Beep() = 0;
};

// The services in use: the one installed last, else the Qt implementation.
UiServices& Ui();

// Installs `services` for the scope's lifetime; the previous ones come back afterwards.
class TUiServicesScope {
public:
    explicit TUiServicesScope(UiServices& services);
    ~TUiServicesScope();
    TUiServicesScope(const TUiServicesScope&) = delete;
    TUiServicesScope& operator=(const TUiServicesScope&) = delete;

private:
    UiServices* FPrevious;
};

// The Qt dialogs.
class TQtUiServices : public UiServices {
public:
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
};

} // namespace Tarquil
