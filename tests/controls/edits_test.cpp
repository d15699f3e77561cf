/*
 * Sends synthetic key, input-method and focus events to edits, memos, check boxes, lookups and
 * buttons, and compares what the control shows with the state and field values of the customers
 * data set. The bound tests follow one path: bind a control, show the form, give it the focus,
 * type, then move the focus to a second control, because typing puts the data set into dsEdit
 * while the field takes the text on leaving. The controls share the fixture's form and data
 * source. Beeps and error dialogs land in the scripted services, where Count finds them by kind.
 */
#include "controlfixture.h"
#include "controls/DBEditDateTimePicker.h"
#include "controls/button.h"
#include "controls/dbcheckbox.h"
#include "controls/dbedit.h"
#include "controls/dbmemo.h"
#include "controls/myDBLookup.h"
#include "controls/speedbutton.h"
#include "expr/mysys.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/propertybridge.h"
#include "qstringprint.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarquil::Test {
namespace {

using TFactory = std::function<QWidget*(QWidget*)>;

// Hides a control's constructor behind one function type, so controls of different classes fit in
// one table. The parent passed to the factory owns the new control; with a null parent the caller
// does.
template <class T> TFactory Make()
{
    return [](QWidget* parent) { return new T(parent); };
}

TEST_F(ControlTest, DataAwareControlsBindThroughThePropertyBridge)
{
    struct TCase {
        const char* Name;
        TFactory Create;
        const char* Field;
        std::function<QString(QWidget*)> Shown;
    };
    // The cast is unchecked, so this reader may be paired only with controls that derive from
    // QLineEdit; the lookup combo in the table below is one of them.
    auto lineText = [](QWidget* w) { return static_cast<QLineEdit*>(w)->text(); };
    const std::vector<TCase> cases = {
        { "edit", Make<TDBEdit>(), "name", lineText },
        { "date edit", Make<TDateTimePickerDBEdit>(), "born", lineText },
        { "memo", Make<TDBMemo>(), "note",
            [](QWidget* w) { return static_cast<TDBMemo*>(w)->toPlainText(); } },
        { "check box", Make<TDBCheckBox>(), "active",
            [](QWidget* w) {
                // A check box has no text to compare, so the checked state becomes "1" and the
                // others a null string.
                return static_cast<TDBCheckBox*>(w)->isChecked() ? QStringLiteral("1") : QString();
            } },
        { "lookup combo", Make<TDBLookupCombo>(), "product", lineText },
        { "lookup list", Make<TDBLookupList>(), "product",
            [](QWidget* w) { return static_cast<TDBLookupList*>(w)->Value(); } },
    };
    // Runs parallel to the cases by index: a new case needs its expected text at the same
    // position, or the loop reads the wrong entry or past the end.
    const std::vector<QString> expected = { QStringLiteral("王小明"), QStringLiteral("2024/01/31"),
        QStringLiteral("first line"), QStringLiteral("1"), QStringLiteral("TEA"), QStringLiteral("TEA") };
    for (size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        QWidget* control = c.Create(FForm.get());
        // The bridge works on a plain QWidget and reports through its result whether the control
        // took the source, so a failure stops here before the shown text is compared.
        ASSERT_TRUE(SetControlDataSource(control, FCustomerSource.get()));
        ASSERT_TRUE(SetControlDataField(control, QString::fromLatin1(c.Field)));
        EXPECT_EQ(
            control->property("DataSource").value<QObject*>(), static_cast<QObject*>(FCustomerSource.get()));
        EXPECT_EQ(c.Shown(control), expected[i]);
        ASSERT_TRUE(FindPublishedProperty(control, QStringLiteral("Hint")).has_value());
        // Written through the bridge and read back through QObject::property, which shows that
        // both routes reach the same value.
        FindPublishedProperty(control, QStringLiteral("Hint"))->Write(control, QStringLiteral("#NEXT"));
        EXPECT_EQ(control->property("Hint").toString(), QStringLiteral("#NEXT"));
    }
}

TEST_F(ControlTest, UnboundControlsPublishAHintButNoDataSource)
{
    const std::vector<std::pair<const char*, TFactory>> cases = { { "edit", Make<TEdit>() },
        { "mask edit", Make<TMaskEdit>() }, { "memo", Make<TMemo>() }, { "check box", Make<TCheckBox>() },
        { "button", Make<TButton>() }, { "speed button", Make<TSpeedButton>() } };
    for (const auto& [name, create] : cases) {
        SCOPED_TRACE(name);
        QWidget* control = create(FForm.get());
        EXPECT_TRUE(FindPublishedProperty(control, QStringLiteral("Hint")).has_value());
        // False is the expected answer for a control without a data source property; it must be an
        // ordinary result, not an error.
        EXPECT_FALSE(SetControlDataSource(control, FCustomerSource.get()));
    }
}

TEST(ControlSizeTest, ControlsStartAtTheClassicSizes)
{
    const std::vector<std::tuple<const char*, TFactory, QSize>> cases = {
        { "edit", Make<TEdit>(), { 121, 21 } },
        { "data-aware edit", Make<TDBEdit>(), { 121, 21 } },
        { "date edit", Make<TDateTimePickerDBEdit>(), { 121, 21 } },
        { "memo", Make<TDBMemo>(), { 185, 89 } },
        { "check box", Make<TCheckBox>(), { 97, 17 } },
        { "button", Make<TButton>(), { 75, 25 } },
        { "speed button", Make<TSpeedButton>(), { 23, 22 } },
        { "lookup list", Make<TDBLookupList>(), { 121, 97 } },
    };
    for (const auto& [name, create, size] : cases) {
        SCOPED_TRACE(name);
        // No parent is given, so the unique_ptr is the sole owner and deletes the control at the
        // end of the pass.
        std::unique_ptr<QWidget> control(create(nullptr));
        EXPECT_EQ(control->size(), size);
    }
    TDBLookupCombo combo;
    EXPECT_EQ(combo.width(), 145);
    // 25 is the starting height unless the font needs more: a minimum of 21 gives 25, a minimum of
    // 31 gives 31.
    EXPECT_EQ(combo.height(), std::max(25, combo.MinHeight()));
    // The runtime asks for 6 pixels: the combo takes the least its font needs.
    combo.resize(combo.width(), 6);
    EXPECT_EQ(combo.height(), combo.MinHeight());
    const int metrics = combo.fontMetrics().height();
    // The minimum is the font height plus a quarter of the smaller of the two font heights, in
    // integer division, plus 5. With 17 for the combo's font and 20 for the application's, that is
    // 17 + 17 / 4 + 5 = 26.
    EXPECT_EQ(
        combo.MinHeight(), metrics + std::min(QFontMetrics(QApplication::font()).height(), metrics) / 4 + 5);
    QFont big = combo.font();
    // pointSize() is -1 for a font sized in pixels, so the tripling relies on a font given in
    // points.
    big.setPointSize(big.pointSize() * 3);
    combo.setFont(big);
    EXPECT_GT(combo.MinHeight(), metrics * 2);
    // No resize is called after setFont, so the combo has to grow by itself when its font does.
    EXPECT_GE(combo.height(), combo.MinHeight());
}

// Two bound edits on the form, the first entered.
class DBEditTest : public ControlTest {
protected:
    // Binds FEdit to the given field and FNext to "name" on the same source, then enters FEdit.
    // The handlers are set before the form is shown and focused, otherwise the first "edit enter"
    // would be missing from FLog. Inside the fixture this name hides the factory template above.
    void Make(const char* field)
    {
        FEdit = new TDBEdit(FForm.get());
        FEdit->SetDataSource(FCustomerSource.get());
        FEdit->SetDataField(QString::fromLatin1(field));
        FNext = new TDBEdit(FForm.get());
        FNext->move(0, 40);
        FNext->SetDataSource(FCustomerSource.get());
        FNext->SetDataField(QStringLiteral("name"));
        for (TDBEdit* edit : { FEdit, FNext }) {
            const std::string name = edit == FEdit ? "edit" : "next";
            // The name is captured by value because the loop's string is gone by the time the
            // handler runs.
            edit->OnEnter = [this, name](QObject*) { FLog.push_back(name + " enter"); };
            edit->OnExit = [this, name](QObject*) { FLog.push_back(name + " exit"); };
        }
        ShowForm();
        Focus(FEdit);
        // Puts the cursor at the end with nothing selected, so that typed characters are appended
        // instead of replacing the text.
        FEdit->end(false);
    }
    // Plain pointers: both edits are children of the form, which deletes them. They stay null
    // until Make has run.
    TDBEdit* FEdit = nullptr;
    TDBEdit* FNext = nullptr;
    std::vector<std::string> FLog;
};

TEST_F(DBEditTest, TypingEditsTheRecordAndLeavingWritesIt)
{
    Make("name");
    EXPECT_TRUE(FEdit->isReadOnly() == false) << "entered over a field it may modify";
    // Entering alone leaves the data set browsing; the first typed character starts the edit.
    EXPECT_EQ(FCustomers->State(), dsBrowse);
    Type(FEdit, QStringLiteral("x"));
    EXPECT_EQ(FCustomers->State(), dsEdit);
    EXPECT_EQ(FEdit->text(), QStringLiteral("王小明x"));
    EXPECT_EQ(Customer("name")->AsString(), QStringLiteral("王小明")) << "written only on leaving";
    Focus(FNext);
    EXPECT_EQ(Customer("name")->AsString(), QStringLiteral("王小明x"));
    EXPECT_EQ(FLog, (std::vector<std::string> { "edit enter", "edit exit", "next enter" }));
    // Leaving the edit has changed the field but not ended the record's edit; Post does that, and
    // FNext, bound to the same field, must show the result.
    FCustomers->Post();
    EXPECT_EQ(FNext->text(), QStringLiteral("王小明x"));
}

TEST_F(DBEditTest, EscBringsTheFieldBack)
{
    Make("name");
    Type(FEdit, QStringLiteral("zz"));
    // Built by hand so that its accepted flag can be read after delivery. Qt passes a key press
    // that is not accepted on to the parent widget, and a QDialog closes on Esc.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    QApplication::sendEvent(FEdit, &esc);
    EXPECT_TRUE(esc.isAccepted()) << "a dialog must not take the Esc as its cancel";
    EXPECT_EQ(FEdit->text(), QStringLiteral("王小明"));
    EXPECT_EQ(FEdit->selectedText(), FEdit->text());
    // Leaving after Esc must not write the discarded "zz" into the field.
    Focus(FNext);
    EXPECT_EQ(Customer("name")->AsString(), QStringLiteral("王小明"));
}

TEST_F(DBEditTest, CharactersAFieldRefusesBeep)
{
    Make("qty");
    // The edit starts with "3". The letter and the Chinese character are refused with a beep for
    // each, while "5" and "-" go in, giving "35-". The check is made per character, so a minus is
    // accepted even where the whole text is no number.
    Type(FEdit, QStringLiteral("a5明-"));
    EXPECT_EQ(FEdit->text(), QStringLiteral("35-"));
    EXPECT_EQ(Count(QStringLiteral("beep")), 2);
    // Control characters and Delete are no characters of the field's.
    Key(FEdit, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    // Backspace has taken the "-" and left "35"; Delete at the start then takes the "3", which
    // leaves "5".
    Key(FEdit, Qt::Key_Home);
    Key(FEdit, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
    EXPECT_EQ(FEdit->text(), QStringLiteral("5"));
    EXPECT_EQ(Count(QStringLiteral("beep")), 2);
}

TEST_F(DBEditTest, ATextTheFieldRefusesKeepsTheFocus)
{
    Make("ratio");
    // "e" is let in as a character of a float, but "0.5e" does not convert, so the refusal comes
    // when the edit is left.
    Type(FEdit, QStringLiteral("e"));
    FNext->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(FEdit->hasFocus());
    ASSERT_EQ(Count(QStringLiteral("error")), 1);
    EXPECT_EQ(FLog, (std::vector<std::string> { "edit enter" }))
        << "no exit, and the next edit never entered";
    // The refused text is left selected, so the next typing replaces it: "1.25" goes in place of
    // "0.5e", not behind it.
    EXPECT_EQ(FEdit->selectedText(), QStringLiteral("0.5e"));
    Type(FEdit, QStringLiteral("1.25"));
    Focus(FNext);
    EXPECT_EQ(Customer("ratio")->AsFloat(), 1.25);
    EXPECT_EQ(FLog, (std::vector<std::string> { "edit enter", "edit exit", "next enter" }));
}

TEST_F(DBEditTest, AReadOnlyEditNeverEdits)
{
    Make("name");
    FEdit->SetReadOnly(true);
    EXPECT_TRUE(FEdit->isReadOnly());
    Type(FEdit, QStringLiteral("x"));
    Key(FEdit, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
    // An input method delivers its text without key presses, so the read-only state has to hold on
    // this path as well as for keys.
    QInputMethodEvent composed(QString(), {});
    composed.setCommitString(QStringLiteral("茶"));
    QApplication::sendEvent(FEdit, &composed);
    EXPECT_EQ(FEdit->text(), QStringLiteral("王小明"));
    EXPECT_EQ(FCustomers->State(), dsBrowse);
    EXPECT_EQ(Count(QStringLiteral("error")), 0);
}

TEST_F(DBEditTest, AnInputMethodStartsEditing)
{
    Make("name");
    QInputMethodEvent composed(QString(), {});
    composed.setCommitString(QStringLiteral("茶"));
    QApplication::sendEvent(FEdit, &composed);
    EXPECT_EQ(FCustomers->State(), dsEdit);
    EXPECT_EQ(FEdit->text(), QStringLiteral("王小明茶"));
    // A paste from the menu edits too: the change survives the record being shown again.
    FCustomers->Cancel();
    // Cancel has brought back the stored name; the cursor goes to its end so that "!" is appended
    // to it.
    FEdit->end(false);
    FEdit->insert(QStringLiteral("!"));
    // No key or input-method event is sent here; textEdited is the signal that carries the change
    // to the data set.
    emit FEdit->textEdited(FEdit->text());
    EXPECT_EQ(FCustomers->State(), dsEdit);
    EXPECT_EQ(FEdit->text(), QStringLiteral("王小明!"));
    Focus(FNext);
    EXPECT_EQ(Customer("name")->AsString(), QStringLiteral("王小明!"));
}

TEST_F(DBEditTest, TheFocusedEditShowsTheEditFormat)
{
    Customer("ratio")->SetDisplayFormat(QStringLiteral("#,##0.000"));
    Make("ratio");
    EXPECT_EQ(FEdit->text(), QStringLiteral("0.5"));
    Focus(FNext);
    // The same value, 0.5, is shown plain for editing while the edit has the focus and through the
    // display format, as "0.500", once it is left.
    EXPECT_EQ(FEdit->text(), QStringLiteral("0.500"));
}

TEST_F(ControlTest, KeyEventsComeBeforeTheControlsOwnHandling)
{
    // A control on the stack is destroyed before the fixture's form and takes itself off the
    // form's children, so it is not deleted twice.
    TEdit edit(FForm.get());
    std::vector<std::string> heard;
    // The key is passed by reference, and setting it to 0 drops it: for "x" the log has "down 88"
    // with no press after it.
    edit.OnKeyDown = [&](QObject* sender, int& key, Qt::KeyboardModifiers) {
        EXPECT_EQ(sender, &edit);
        heard.push_back("down " + std::to_string(key));
        if (key == Qt::Key_X)
            key = 0;
    };
    // Runs after OnKeyDown and may change the character: "a" goes in as "b", and a null QChar
    // drops the key. Typing "axc" therefore leaves "bc".
    edit.OnKeyPress = [&](QObject*, QChar& key) {
        heard.push_back("press " + QString(key).toStdString());
        if (key == QChar(13))
            key = QChar();
        else if (key == u'a')
            key = u'b';
    };
    Type(&edit, QStringLiteral("axc"));
    EXPECT_EQ(edit.text(), QStringLiteral("bc"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(&edit, &enter);
    // A key that the handler drops still counts as handled and does not travel on to the parent.
    EXPECT_TRUE(enter.isAccepted());
    // The event carries the text "v", but the handler hears the control character: V is the 22nd
    // letter, hence \x16.
    Key(&edit, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
    EXPECT_EQ(heard,
        (std::vector<std::string> { "down 65", "press a", "down 88", "down 67", "press c", "down 16777220",
            "press \r", "down 86", "press \x16" }));
}

TEST_F(ControlTest, AFailingHandlerDropsItsKeyAndIsReported)
{
    TEdit edit(FForm.get());
    edit.OnKeyPress
        = [](QObject*, QChar&) { throw EConvertError(QStringLiteral("'x' is not a valid integer value")); };
    // The exception must end inside the control: the character is not inserted, and the message
    // comes out as an error dialog.
    Type(&edit, QStringLiteral("x"));
    EXPECT_TRUE(edit.text().isEmpty());
    ASSERT_EQ(Count(QStringLiteral("error")), 1);
    EXPECT_EQ(FUi.Shown()[0].Text, QStringLiteral("'x' is not a valid integer value"));
}

TEST_F(ControlTest, WindowActivationIsNoEnterOrExit)
{
    TEdit edit(FForm.get());
    int enters = 0, exits = 0;
    edit.OnEnter = [&](QObject*) { ++enters; };
    edit.OnExit = [&](QObject*) { ++exits; };
    ShowForm();
    Focus(&edit);
    // These reasons mean that the window or a popup took the focus, not another control. The
    // events are sent straight to the edit, so the single enter counted below comes from the Focus
    // call.
    for (Qt::FocusReason reason : { Qt::ActiveWindowFocusReason, Qt::PopupFocusReason }) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(&edit, &out);
        QFocusEvent in(QEvent::FocusIn, reason);
        QApplication::sendEvent(&edit, &in);
    }
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 0);
}

TEST_F(ControlTest, TheMemoShowsItsContentAndWritesOnLeaving)
{
    auto* memo = new TDBMemo(FForm.get());
    memo->SetDataSource(FCustomerSource.get());
    memo->SetDataField(QStringLiteral("note"));
    auto* next = new TEdit(FForm.get());
    next->move(0, 100);
    ShowForm();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("first line")) << "not the field's (MEMO) display text";
    Focus(memo);
    memo->moveCursor(QTextCursor::End);
    Key(memo, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    Type(memo, QStringLiteral("second"));
    EXPECT_EQ(FCustomers->State(), dsEdit);
    Focus(next);
    EXPECT_EQ(Customer("note")->AsString(), QStringLiteral("first line\nsecond"));
    FCustomers->Post();
    // The next record's note is empty, and the memo must follow the data set rather than keep the
    // text it wrote.
    FCustomers->Next();
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    // Tab leaves the memo instead of typing into it.
    Focus(memo);
    Key(memo, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_TRUE(memo->toPlainText().isEmpty());
}

TEST_F(ControlTest, ButtonsRaiseOnClick)
{
    TButton button(FForm.get());
    TSpeedButton speed(FForm.get());
    std::vector<QObject*> clicked;
    button.OnClick = [&](QObject* sender) { clicked.push_back(sender); };
    speed.OnClick = [&](QObject* sender) { clicked.push_back(sender); };
    button.click();
    speed.click();
    EXPECT_EQ(clicked, (std::vector<QObject*> { &button, &speed }));
    // Without a focus policy a click on the speed button leaves the focus where it was, so it does
    // not cause an exit from the edit being filled in.
    EXPECT_EQ(speed.focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(button.autoDefault()) << "Enter in a card's edit must not press a button";
}

} // namespace
} // namespace Tarquil::Test
