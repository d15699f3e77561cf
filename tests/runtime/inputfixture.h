#pragma once

#include "datafixture.h"
#include "expr/mysys.h"
#include "forms/myfrm.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

#include <functional>

namespace Tarquil::Test {

// Cards with controls on a SQLite database: the fixture's `client` and `ord` tables and `item`
// (id, title VARCHAR(20), vip, born DATE, note TEXT, pic BLOB) with two rows. A card runs as a
// modal form whose dialog the test acts on while it is shown and active.
class FormDataTest : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        FSettings = Settings().Text();
        Exec(QStringLiteral("CREATE TABLE item (id INTEGER PRIMARY KEY, title VARCHAR(20) NOT NULL,"
                            " vip VARCHAR(1), born DATE, note TEXT, pic BLOB)"));
        Exec(QStringLiteral("INSERT INTO item VALUES (1, 'Tea', 'Y', '2024-01-31', 'first', NULL),"
                            " (2, 'Cup', 'N', NULL, NULL, NULL)"));
    }
    void TearDown() override
    {
        DeleteOpenForms();
        DataTest::TearDown();
        Settings().SetText(FSettings);
    }

    // Loads the cards after a statement start card; the last card is the one to run.
    TCard* Load(const QString& cards)
    {
        FZib->LoadFromString(
            QStringLiteral("<wml><card id='start' type='SUB'/>") + Sql(cards) + QStringLiteral("</wml>"));
        FZib->Run();
        FCard = FZib->Deck()->Card(FZib->Deck()->Count() - 1);
        return FCard;
    }
    // Runs `body` as a modal card; `act` is called with its dialog while it is shown. True when the
    // form was built and shown.
    bool RunForm(const QString& body, const std::function<void(QDialog&)>& act)
    {
        Load(QStringLiteral("<card id='f' title='F'>") + body + QStringLiteral("</card>"));
        FUi.AnswerDialog([act](QDialog& dialog) {
            dialog.activateWindow();
            for (int i = 0; i < 100 && !dialog.isActiveWindow(); ++i)
                QApplication::processEvents();
            ASSERT_TRUE(dialog.isActiveWindow());
            act(dialog);
        });
        return FCard->Run(nullptr);
    }
    Value Var(const QString& name) const { return FZib->Evaluator()->GetVar(name); }
    int Shown(const QString& kind) const
    {
        int n = 0;
        for (const TUiShown& shown : FUi.Shown())
            n += shown.Kind == kind ? 1 : 0;
        return n;
    }

    // A key typed as the keyboard sends it: the press with its text, then the release.
    static void Key(QWidget* widget, int key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &release);
    }
    static void Focus(QWidget* control)
    {
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
    }

    TCard* FCard = nullptr;
    QString FSettings;
};

} // namespace Tarquil::Test
