/*
 * Routes modal prompts to whichever UiServices is installed and supplies the Qt version as
 * fallback. Ui() reads one process-wide pointer, which TUiServicesScope swaps and restores.
 */
#include "uiservices.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace Tarquil {

namespace {

UiServices*& Installed()
{
    // Returned by reference so that the scope can assign through it; null means that nothing is
    // installed.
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
    static TQtUiServices qt;
    UiServices* services = Installed();
    return services ? *services : qt;
}

// Keeps a bare pointer, so the services must outlive the scope. Scopes may nest, but must end in
// reverse order, since each puts back what it found.
TUiServicesScope::TUiServicesScope(UiServices& services)
    : FPrevious(Installed())
{
    Installed() = &services;
}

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

bool TQtUiServices::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    // On cancel the caller's value stays as it was.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

bool TQtUiServices::OpenFileName(QString& fileName)
{
    const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), fileName);
    // Qt returns an empty string when the user cancels, so fileName is overwritten just for a real
    // choice.
    if (chosen.isEmpty())
        return false;
    fileName = chosen;
    return true;
}

int TQtUiServices::ExecModal(QDialog& dialog)
{
    return dialog.exec();
}

} // namespace Tarquil
