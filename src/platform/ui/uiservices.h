#pragma once

#include <QString>

#include <memory>

class QDialog;

namespace Tarquil {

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
    // Runs a dialog built by the caller (the multi-prompt dialog, modal cards) modally;
    // returns its result code (QDialog::Accepted or QDialog::Rejected).
    virtual int ExecModal(QDialog& dialog) = 0;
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
    int ExecModal(QDialog& dialog) override;
};

} // namespace Tarquil
