#include "platform/ui/scripteduiservices.h"
#include "runtime/myzib.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace Tarquil;

namespace {

QGuiApplication* Application = nullptr;
QTemporaryDir* StateDir = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    StateDir = new QTemporaryDir();
    qputenv("XDG_STATE_HOME", StateDir->path().toUtf8());
    Application = new QGuiApplication(*argc, *argv);
    return 0;
}

// Loads the bytes as a document and runs it: bad documents are reported, never a crash or a hang.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TScriptedUiServices ui;
    TUiServicesScope scope(ui);
    auto zib = std::make_unique<TZib>();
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
