#pragma once

#include "forms/myfrm.h"
#include "platform/ui/scripteduiservices.h"
#include "qstringprint.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace Tarquil::Test {

// Frees the card forms left open, then the deletions they posted. A form frees its pop-ups (a
// lookup list) with it, so the forms are held weakly while they go.
inline void DeleteOpenForms()
{
    QList<QPointer<TMyForm>> forms;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TMyForm*>(widget))
            forms.append(form);
    for (const QPointer<TMyForm>& form : forms)
        delete form.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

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
