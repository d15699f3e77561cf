/*
 * Drives the input dialog through scripted answers and checks both what it offers and what it
 * writes back into the list of values. An answer is queued on FUi before InputQueryMulti is
 * called; its callback then gets the finished dialog, reads or fills the inputs and presses a
 * button. The last test replaces the script with the Qt services and a real modal loop.
 */
#include "expr/inputquerymulti.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/scripteduiservices.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <gtest/gtest.h>

namespace Tarquil {
namespace {

// The leading character 31 marks a prompt whose input is masked; it doesn't appear in the label.
const QStringList LoginPrompts = { "Computer", "Username", QString(QChar(31)) + "Password" };

// The caption must match exactly. The result is null when no button has it, and the callers use it
// unchecked.
QPushButton* Button(QDialog& dialog, const QString& caption)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == caption)
            return button;
    return nullptr;
}

// The inputs in prompt order, as their labels point to them.
QList<QWidget*> Inputs(QDialog& dialog)
{
    // The order is that of the labels among the dialog's children. A label without a buddy would
    // add a null entry, which is why most callbacks check the cast before using the input.
    QList<QWidget*> inputs;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        inputs.append(label->buddy());
    return inputs;
}

class InputQueryMultiTest : public testing::Test {
protected:
    // Must be declared before FScope, which refers to it and so has to be destroyed first.
    TScriptedUiServices FUi;
    TUiServicesScope FScope { FUi };
};

TEST_F(InputQueryMultiTest, TheLoginDialog)
{
    // The semicolons in the first value turn its input into an editable combo box; the two others
    // become plain edits.
    QStringList values = { "http://a/;http://b/;", "", "" };
    QStringList labels;
    QStringList entries;
    QString comboText;
    bool masked = false;
    QChar echo;
    // Runs inside InputQueryMulti, so the locals captured by reference are still alive. A failed
    // ASSERT leaves only this callback, not the test, which is why the findings are stored and
    // checked afterwards.
    FUi.AnswerDialog([&](QDialog& dialog) {
        for (QLabel* label : dialog.findChildren<QLabel*>())
            labels.append(label->text());
        const QList<QWidget*> inputs = Inputs(dialog);
        ASSERT_EQ(inputs.size(), 3);
        auto* combo = qobject_cast<QComboBox*>(inputs[0]);
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(combo->isEditable());
        for (int i = 0; i < combo->count(); ++i)
            entries.append(combo->itemText(i));
        comboText = combo->currentText();
        auto* user = qobject_cast<QLineEdit*>(inputs[1]);
        auto* password = qobject_cast<QLineEdit*>(inputs[2]);
        ASSERT_TRUE(user && password);
        EXPECT_EQ(user->echoMode(), QLineEdit::Normal);
        masked = password->echoMode() == QLineEdit::Password;
        // The mask character comes from the style, so the widget's own style is asked, with the
        // widget passed along.
        echo = QChar(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password));
        user->setText("admin");
        password->setText("secret");
        Button(dialog, "Connect")->click();
    });
    ASSERT_TRUE(InputQueryMulti("Login to Tarquil", LoginPrompts, values));
    EXPECT_EQ(FUi.Shown().at(0).Caption, "Login to Tarquil");
    EXPECT_EQ(labels, QStringList({ "Computer", "Username", "Password" }));
    // The closing semicolon yields a last, empty entry.
    EXPECT_EQ(entries, QStringList({ "http://a/", "http://b/", "" }));
    EXPECT_EQ(comboText, "http://a/");
    EXPECT_TRUE(masked);
    EXPECT_EQ(echo, u'*');
    EXPECT_EQ(values, QStringList({ "http://a/;http://b/;", "admin", "secret" }));
}

// One run of the combo box: the starting list, the entries it must offer, the text typed and the
// list written back.
struct ComboCase {
    QString Value;
    QStringList Entries;
    QString Typed; // null: left as offered
    QString Result;
};

// The chosen text goes to the front, and the other entries follow in their old order, each closed
// by a semicolon. Typing c over a;b gives c;a;b; and typing b gives b;a; because the chosen entry
// isn't repeated. An empty first token is left alone: ;x comes back without a closing semicolon.
TEST_F(InputQueryMultiTest, ComboResults)
{
    // clang-format off
    const ComboCase cases[] = {
        { "a;b", { "a", "b", "" }, QString(), "a;b;" },
        { "a;b", { "a", "b", "" }, "c", "c;a;b;" },
        { "a;b", { "a", "b", "" }, "b", "b;a;" },
        { "a;;b", { "a", "b", "" }, QString(), "a;b;" }, // the servers after an empty token are kept
        { "a;", { "a", "" }, QString(), "a;" },
        { ";x", { "x", "" }, QString(), ";x" },
        { "A;a", { "A", "a", "" }, "a", "a;A;" }, // letter case counts
    };
    // clang-format on
    for (const ComboCase& c : cases) {
        QStringList values = { c.Value };
        QStringList entries;
        FUi.AnswerDialog([&](QDialog& dialog) {
            auto* combo = qobject_cast<QComboBox*>(Inputs(dialog).value(0));
            ASSERT_NE(combo, nullptr);
            for (int i = 0; i < combo->count(); ++i)
                entries.append(combo->itemText(i));
            // Tests for null, not for empty, so a row could also type an empty text.
            if (!c.Typed.isNull())
                combo->setEditText(c.Typed);
            Button(dialog, "Connect")->click();
        });
        ASSERT_TRUE(InputQueryMulti("C", { "Computer" }, values)) << c.Value.toStdString();
        EXPECT_EQ(entries, c.Entries) << c.Value.toStdString();
        EXPECT_EQ(values.at(0), c.Result) << c.Value.toStdString();
    }
}

TEST_F(InputQueryMultiTest, EditBoxesAndExtraValues)
{
    // Without a semicolon the value gets a plain edit box. The second value has no prompt and must
    // come back untouched.
    QStringList values = { "srv1", "kept" };
    FUi.AnswerDialog([](QDialog& dialog) {
        auto* edit = qobject_cast<QLineEdit*>(Inputs(dialog).value(0));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), "srv1");
        // The whole text starts selected, so typing replaces it.
        EXPECT_EQ(edit->selectedText(), "srv1");
        edit->setText(QString(300, u'x')); // at most 255 characters
        Button(dialog, "Connect")->click();
    });
    ASSERT_TRUE(InputQueryMulti("C", { "Computer" }, values));
    EXPECT_EQ(values, QStringList({ QString(255, u'x'), "kept" }));

    // A prompt that is only the control character is not masked.
    QStringList one = { "v" };
    // Starts as true so that the check below fails if the callback never runs.
    bool masked = true;
    FUi.AnswerDialog([&](QDialog& dialog) {
        masked = qobject_cast<QLineEdit*>(Inputs(dialog).value(0))->echoMode() == QLineEdit::Password;
        Button(dialog, "Connect")->click();
    });
    ASSERT_TRUE(InputQueryMulti("C", { QString(QChar(31)) }, one));
    EXPECT_FALSE(masked);
}

TEST_F(InputQueryMultiTest, AScriptFillsTheInputsInPromptOrder)
{
    QStringList values = { "a;b", "", "" };
    FUi.AnswerInputs({ "http://c/", "admin", "pw" });
    ASSERT_TRUE(InputQueryMulti("Login to Tarquil", LoginPrompts, values));
    EXPECT_EQ(values, QStringList({ "http://c/;a;b;", "admin", "pw" }));
}

TEST_F(InputQueryMultiTest, CancelAndCloseLeaveTheValues)
{
    // Two answers are queued for the two calls below: the first edits a field and cancels, the
    // second closes the window. Neither may change the list, so edits have to stay in the dialog
    // until it is accepted.
    QStringList values = { "a;b", "user", "pw" };
    FUi.AnswerDialog([](QDialog& dialog) {
        qobject_cast<QLineEdit*>(Inputs(dialog).value(1))->setText("changed");
        Button(dialog, "Cancel")->click();
    });
    FUi.AnswerDialog([](QDialog& dialog) { dialog.close(); });
    EXPECT_FALSE(InputQueryMulti("Login", LoginPrompts, values));
    EXPECT_FALSE(InputQueryMulti("Login", LoginPrompts, values));
    EXPECT_EQ(values, QStringList({ "a;b", "user", "pw" }));
}

TEST_F(InputQueryMultiTest, RaisesBeforeShowingAnything)
{
    // Two values for three prompts are too few.
    QStringList two = { "", "" };
    QStringList none;
    try {
        InputQueryMulti("Login", LoginPrompts, two);
        FAIL() << "no exception";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "Length of value array must be >= length of prompt array");
    }
    try {
        // Both lists are empty here, so the length rule holds and the separate check for missing
        // prompts has to raise.
        InputQueryMulti("Login", {}, none);
        FAIL() << "no exception";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "Prompt array must not be empty");
    }
    // Both checks must come before any dialog is opened.
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

TEST(InputQueryMultiQt, RunsModallyAndConnectsWithTheDefaultButton)
{
    TQtUiServices qt;
    TUiServicesScope scope(qt);
    QStringList values = { "srv1", "u", "" };
    bool defaultButton = false;
    // Queued before the call because InputQueryMulti doesn't return until the dialog ends. The
    // timer fires once the dialog's event loop is running.
    QTimer::singleShot(0, [&] {
        // This is null unless a modal dialog is open, so the next line also checks that the dialog
        // is modal.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Read before the click, while the dialog is certainly still open.
        defaultButton = Button(*dialog, "Connect")->isDefault();
        qobject_cast<QLineEdit*>(Inputs(*dialog).value(2))->setText("pw");
        Button(*dialog, "Connect")->click();
    });
    ASSERT_TRUE(InputQueryMulti("Login to Tarquil", LoginPrompts, values));
    EXPECT_TRUE(defaultButton);
    EXPECT_EQ(values, QStringList({ "srv1", "u", "pw" }));
}

} // namespace
} // namespace Tarquil
