#include "platform/print/printer.h"
#include "platform/sheet/sheetoutput.h"
#include "platform/sheet/workbook.h"
#include "platform/ui/scripteduiservices.h"
#include "runtime/myzib.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace Tarquil;

namespace {

QApplication* Application = nullptr;

// Logs, printed PDFs and saved workbooks of the runs all land here, removed at exit.
QTemporaryDir& WorkDir()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray work = WorkDir().path().toUtf8();
    qputenv("XDG_STATE_HOME", work);
    // The documents folder, as the desktop's user directories name it.
    QDir().mkpath(WorkDir().filePath(QStringLiteral("config")));
    QFile dirs(WorkDir().filePath(QStringLiteral("config/user-dirs.dirs")));
    if (dirs.open(QIODevice::WriteOnly))
        dirs.write("XDG_DOCUMENTS_DIR=\"" + work + "\"\n");
    dirs.close();
    qputenv("XDG_CONFIG_HOME", WorkDir().filePath(QStringLiteral("config")).toUtf8());
    qputenv("HOME", work);
    Application = new QApplication(*argc, *argv);
    Printer().PdfFileName = WorkDir().filePath(QStringLiteral("out.pdf"));
    return 0;
}

// Loads the bytes as a document and runs it: bad documents are reported, never a crash or a hang.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TScriptedUiServices ui;
    TUiServicesScope scope(ui);
    auto zib = std::make_unique<TZib>();
    // Workbooks are saved but never handed to a program.
    zib->SheetFactory = [] {
        return std::make_unique<TSheetOutput>(
            std::make_unique<TWorkbook>(), [](const QString&) { return true; });
    };
    zib->FStyle = QStringLiteral("<html><!-- x.prefix -->$(1+1)<!-- x.suffix --></html>");
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    zib->LoadFromStream(buffer);
    try {
        zib->Run();
    } catch (const Exception&) {
        // Errors of a card's statements end its run; the program shows them.
    }
    if (zib->XML().DocumentElement() == nullptr && ui.Shown().isEmpty())
        abort();
    return 0;
}
