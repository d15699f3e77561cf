/*
 * Routes modal prompts through one replaceable services object and implements the Qt version of
 * it. Ui() picks the object on each call from a single pointer, which TUiServicesScope swaps and
 * restores. The Qt methods build their dialog on the stack under the active window and block until
 * it closes. Those that edit a reference argument write to it only after acceptance, so a
 * cancelled dialog leaves the caller's data as it was.
 */
#include "uiservices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace Tarquil {

namespace {

// Returns the pointer by reference so that the scope class can overwrite it; null means that
// nothing is installed.
UiServices*& Installed()
{
    static UiServices* services = nullptr;
    return services;
}

QString Title()
{
    return QGuiApplication::applicationDisplayName();
}

} // namespace

UiServices& Ui()
{
    // Constructed on the first call, even when another implementation is installed, and kept until
    // the program exits.
    static TQtUiServices qt;
    UiServices* services = Installed();
    return services ? *services : qt;
}

// Holds only the address: `services` must outlive the scope.
TUiServicesScope::TUiServicesScope(UiServices& services)
    : FPrevious(Installed())
{
    Installed() = &services;
}

// Restores what the constructor saw, so nested scopes must end in reverse order. With A then B
// installed, ending B brings A back, and ending A brings back null, hence the Qt dialogs.
TUiServicesScope::~TUiServicesScope()
{
    Installed() = FPrevious;
}

void TQtUiServices::ShowMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, Title(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void TQtUiServices::ShowError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool TQtUiServices::Confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text,
        QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    return box.exec() == QMessageBox::Yes;
}

// Accepting an empty line still returns true with `value` empty; only the result tells that from a
// cancel.
bool TQtUiServices::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

bool TQtUiServices::OpenFileName(QString& fileName)
{
    // The incoming name serves as the starting path. An empty result is how Qt reports a cancel.
    const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), fileName);
    if (chosen.isEmpty())
        return false;
    fileName = chosen;
    return true;
}

bool TQtUiServices::OpenFileName(QString& fileName, const QString& title, const QString& filter)
{
    const QString chosen
        = QFileDialog::getOpenFileName(QApplication::activeWindow(), title, fileName, filter);
    if (chosen.isEmpty())
        return false;
    fileName = chosen;
    return true;
}

bool TQtUiServices::SaveFileName(QString& fileName, const QString& title, const QString& filter)
{
    const QString chosen
        = QFileDialog::getSaveFileName(QApplication::activeWindow(), title, fileName, filter);
    if (chosen.isEmpty())
        return false;
    fileName = chosen;
    return true;
}

bool TQtUiServices::FindDialog(TFindRequest& request)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Find"));
    auto* form = new QFormLayout(&dialog);
    auto* fields = new QComboBox(&dialog);
    fields->addItems(request.Fields);
    // An unknown field gives index -1, raised to 0: with fields A and B, "B" selects 1 and "C"
    // selects 0.
    fields->setCurrentIndex(qMax(0, int(request.Fields.indexOf(request.Field))));
    auto* value = new QLineEdit(request.Value, &dialog);
    auto* mode = new QComboBox(&dialog);
    // Each entry carries its enum value as data, so the order shown can change without affecting
    // the mode read back.
    mode->addItem(QStringLiteral("Whole field"), int(TFindMode::fmWhole));
    mode->addItem(QStringLiteral("Beginning of field"), int(TFindMode::fmBeginPart));
    mode->addItem(QStringLiteral("Any part of field"), int(TFindMode::fmAnyPart));
    mode->setCurrentIndex(mode->findData(int(request.Mode)));
    auto* caseInsensitive = new QCheckBox(QStringLiteral("Ignore case"), &dialog);
    caseInsensitive->setChecked(request.CaseInsensitive);
    form->addRow(QStringLiteral("&Field:"), fields);
    form->addRow(QStringLiteral("&Value:"), value);
    form->addRow(QStringLiteral("&Match:"), mode);
    form->addRow(caseInsensitive);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // With no fields to offer the index stays -1, so even OK returns false and leaves the request
    // unchanged.
    if (dialog.exec() != QDialog::Accepted || fields->currentIndex() < 0)
        return false;
    request.Field = fields->currentText();
    request.Value = value->text();
    request.Mode = TFindMode(mode->currentData().toInt());
    request.CaseInsensitive = caseInsensitive->isChecked();
    return true;
}

bool TQtUiServices::PrintDialog(TPrintRequest& request)
{
    QPrinter printer;
    if (!request.PrinterName.isEmpty())
        printer.setPrinterName(request.PrinterName);
    // Zero or negative counts become 1; 3 stays 3.
    printer.setCopyCount(qMax(1, request.Copies));
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setMinMax(request.MinPage, request.MaxPage);
    dialog.setFromTo(request.FromPage, request.ToPage);
    dialog.setPrintRange(request.AllPages ? QAbstractPrintDialog::AllPages : QAbstractPrintDialog::PageRange);
    // Replaces the whole option set, so the page range is the one optional feature left enabled.
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog stores the printer and copies in `printer`, but keeps the page range itself,
    // hence the two sources.
    request.PrinterName = printer.printerName();
    // Any choice other than an explicit page range counts as all pages.
    request.AllPages = dialog.printRange() != QAbstractPrintDialog::PageRange;
    request.FromPage = dialog.fromPage();
    request.ToPage = dialog.toPage();
    request.Copies = printer.copyCount();
    return true;
}

int TQtUiServices::ExecModal(QDialog& dialog)
{
    return dialog.exec();
}

void TQtUiServices::Beep()
{
    QApplication::beep();
}

} // namespace Tarquil
