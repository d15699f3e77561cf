#pragma once

#include "platform/ui/scripteduiservices.h"
#include "qstringprint.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace Tarquil::Test {

// A runtime with scripted dialogs and its log under a temporary state directory.
class RuntimeTest : public ::testing::Test {
protected:
    RuntimeTest()
        : FScope(FUi)
    {
        FOldState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", FState.path().toUtf8());
        FZib = std::make_unique<TZib>();
    }
    ~RuntimeTest() override
    {
        FZib.reset();
        qputenv("XDG_STATE_HOME", FOldState);
    }

    // Loads and runs a document; returns the HTML.
    QString RunDocument(const QString& text)
    {
        FZib->LoadFromString(text);
        return FZib->Run();
    }
    // A card of the runtime on the given device, bound to an empty card element.
    TCard* NewCard(const QString& device)
    {
        TCard* card = FZib->Deck()->Add(QStringLiteral("t"));
        card->RunState.SetDevice(device);
        return card;
    }
    QString LogText() const
    {
        QFile file(FState.path() + QStringLiteral("/tarquil/tarquil.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir FState;
    QByteArray FOldState;
    TScriptedUiServices FUi;
    TUiServicesScope FScope;
    std::unique_ptr<TZib> FZib;
};

} // namespace Tarquil::Test
