#include "controls/DBEditDateTimePicker.h"
#include "controls/button.h"
#include "controls/checkbox.h"
#include "controls/dbcheckbox.h"
#include "controls/dbedit.h"
#include "controls/dbmemo.h"
#include "controls/edit.h"
#include "controls/maskedit.h"
#include "controls/memo.h"
#include "controls/myDBLookup.h"
#include "controls/speedbutton.h"
#include "expr/myexp.h"
#include "inputfixture.h"
#include "platform/db/fields.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/controlsizes.h"

#include <cmath>

namespace Tarquil::Test {
namespace {

class InputTest : public FormDataTest { };

template <class T> T* Control(QWidget& form, const char* name)
{
    return form.findChild<T*>(QString::fromLatin1(name));
}

// Every kind of the table, bound and unbound, with the field's kind overriding the element's.
TEST_P(InputTest, EachKindMakesItsControl)
{
    struct TRow {
        const char* Name;
        const char* ClassName; // nullptr: no control
    };
    const TRow rows[] = {
        { "text", "Tarquil::TEdit" }, { "boundText", "Tarquil::TDBEdit" }, { "secret", "Tarquil::TEdit" },
        { "area", "Tarquil::TMemo" }, // a textarea of type checkbox is a memo
        { "boundArea", "Tarquil::TDBMemo" },
        { "memoField", "Tarquil::TDBMemo" }, // a check box on a memo field
        { "dateField", "Tarquil::TDateTimePickerDBEdit" }, // a button on a date field
        { "date", "Tarquil::TMaskEdit" }, { "box", "Tarquil::TCheckBox" },
        { "boundBox", "Tarquil::TDBCheckBox" }, { "button", "Tarquil::TButton" },
        { "combo", "Tarquil::TDBLookupCombo" },
        { "memoNotCombo", "Tarquil::TMemo" }, // named kinds come before the lookup
        { "file", "Tarquil::TEdit" }, { "picture", "Tarquil::TDBMyImage" }, // a graphic field
        { "unboundPicture", "Tarquil::TDBMyImage" }, { "boundButton", nullptr }, // a button cannot bind
    };
    std::map<std::string, std::string> seen;
    bool secretMasked = false, pictureClass = false;
    QSize unboundPictureSize;
    int speedButtons = 0, browseButtons = 0;
    TField* picture = nullptr;
    TFieldType pictureType = ftUnknown;
    const bool shown = RunForm(
        QStringLiteral("<dbtable name='it' tablename='item'><field fieldname='id'/><field fieldname='title'/>"
                       "<field fieldname='born'/><field fieldname='note'/>"
                       "<field fieldname='pic' type='graphic'/></dbtable>"
                       "<input name='text'/><input name='secret' type='password'/>"
                       "<textarea name='area' type='checkbox'/><input name='date' type='date'/>"
                       "<input name='box' type='checkbox'/><input name='button' type='button' value='Go'/>"
                       "<input type='speedbutton' value='ab'/>"
                       "<input name='combo' lookup='item;id;title'/>"
                       "<input name='memoNotCombo' type='memo' lookup='item;id;title'/>"
                       "<input name='file' type='file' field='title'/>"
                       "<input name='unboundPicture' type='graphic' width='64' height='48'/>"
                       "<datasource name='ds' dataset='it'>"
                       "<input name='boundText' field='title'/><textarea name='boundArea' field='title'/>"
                       "<input name='memoField' type='checkbox' field='note'/>"
                       "<input name='dateField' type='button' field='born'/>"
                       "<input name='boundBox' type='checkbox' field='title'/>"
                       "<input name='picture' field='pic'/>"
                       "<input name='boundButton' type='button' field='title'/>"
                       "</datasource>"),
        [&](QDialog& form) {
            for (const TRow& row : rows)
                if (QWidget* control = Control<QWidget>(form, row.Name))
                    seen[row.Name] = control->metaObject()->className();
            secretMasked = Control<QLineEdit>(form, "secret")->echoMode() == QLineEdit::Password;
            unboundPictureSize = Control<QWidget>(form, "unboundPicture")->size();
            for (TSpeedButton* button : form.findChildren<TSpeedButton*>()) {
                speedButtons += button->text() == QLatin1String("ab") ? 1 : 0;
                browseButtons += button->text() == QLatin1String("...") ? 1 : 0;
            }
            picture = DataSet(QStringLiteral("it"))->FieldByName(QStringLiteral("pic"));
            pictureType = picture->DataType();
            pictureClass = qobject_cast<TGraphicField*>(picture) != nullptr;
        });
    ASSERT_TRUE(shown) << LogText().toStdString();
    for (const TRow& row : rows)
        EXPECT_EQ(seen[row.Name], row.ClassName ? row.ClassName : "") << row.Name;
    EXPECT_TRUE(secretMasked);
    EXPECT_EQ(speedButtons, 1);
    EXPECT_EQ(browseButtons, 1);
    // The declared graphic field of a blob column is a picture field.
    EXPECT_EQ(pictureType, ftGraphic);
    EXPECT_TRUE(pictureClass);
    EXPECT_EQ(unboundPictureSize, QSize(64, 48));
    EXPECT_EQ(Shown(QStringLiteral("message")), 0);
    EXPECT_FALSE(FCard->Form.is_click);
}

// Widths in characters of the form's font: size, rows and columns, the field's size, the
// control's own width.
TEST_P(InputTest, WidthsFollowTheFormsFont)
{
    struct TRow {
        const char* Name;
        std::function<QSize(const QFont&, int cw, int ch)> Expected; // height 0: the control's own
    };
    auto tw
        = [](const QFont& font, const char* text) { return TCard::TextWidth(font, QString::fromUtf8(text)); };
    const int editWidth = DefaultControlSize(TControlKind::Edit).Width;
    const TRow rows[] = {
        { "sized", [](const QFont&, int cw, int) { return QSize(10 * cw + 6, 0); } },
        { "plain", [=](const QFont&, int, int) { return QSize(editWidth, 0); } },
        { "byField", [](const QFont&, int cw, int) { return QSize(20 * cw + 6, 0); } },
        { "noFieldSize", [=](const QFont&, int, int) { return QSize(editWidth, 0); } },
        { "boundSized", [](const QFont&, int cw, int) { return QSize(5 * cw + 6, 0); } },
        { "titled",
            [=](const QFont& f, int cw, int) {
                return QSize(int(std::lround((double(tw(f, "Key account")) / cw + 2) * cw + 6)), 0);
            } },
        { "untitled", [](const QFont&, int cw, int) { return QSize(cw + 6, 0); } },
        { "date", [](const QFont&, int cw, int) { return QSize(14 * cw + 6, 0); } },
        { "button", [=](const QFont& f, int, int) { return QSize(tw(f, "Go on") + 20, 0); } },
        { "sizedButton", [](const QFont&, int cw, int) { return QSize(3 * cw + 6, 0); } },
        { "boundMemo", [](const QFont&, int cw, int ch) { return QSize(10 * cw + 6, 3 * ch); } },
        { "memo", [](const QFont&, int cw, int) { return QSize(40 * cw + 6, 0); } },
        { "memoRows", [](const QFont&, int cw, int ch) { return QSize(10 * cw + 6, 3 * ch); } },
    };
    std::map<std::string, QSize> seen, expected;
    int speedWidth = 0, fourChars = 0;
    ASSERT_TRUE(
        RunForm(QStringLiteral("<dbtable name='it' tablename='item'/>"
                               "<input name='sized' size='10'/><input name='plain'/>"
                               "<input name='titled' type='checkbox' title='Key account'/>"
                               "<input name='untitled' type='checkbox'/><input name='date' type='date'/>"
                               "<input type='speedbutton' value='ab'/>"
                               "<input name='button' type='button' value='Go on'/>"
                               "<input name='sizedButton' type='button' value='Go on' size='3'/>"
                               "<textarea name='memo' rows='3' cols='10' size='40'/>"
                               "<textarea name='memoRows' rows='3' cols='10'/>"
                               "<datasource name='ds' dataset='it'>"
                               "<input name='byField' field='title'/><input name='noFieldSize' field='id'/>"
                               "<input name='boundSized' field='title' size='5'/>"
                               "<textarea name='boundMemo' field='note' rows='3' cols='10' size='40'/>"
                               "</datasource>"),
            [&](QDialog& form) {
                const QFont font = form.font();
                const int cw = TCard::TextWidth(font, QStringLiteral("0"));
                const int ch = TCard::TextHeight(font, QStringLiteral("0"));
                for (const TRow& row : rows) {
                    QWidget* control = Control<QWidget>(form, row.Name);
                    ASSERT_NE(control, nullptr) << row.Name;
                    QSize want = row.Expected(font, cw, ch);
                    if (want.height() == 0)
                        want.setHeight(control->height());
                    expected[row.Name] = want;
                    seen[row.Name] = control->size();
                }
                for (TSpeedButton* button : form.findChildren<TSpeedButton*>())
                    speedWidth = button->width();
                fourChars = 4 * cw + 6;
            }))
        << LogText().toStdString();
    for (const TRow& row : rows)
        EXPECT_EQ(seen[row.Name], expected[row.Name]) << row.Name;
    EXPECT_EQ(speedWidth, fourChars) << "a two-character speed button";
}

// Check boxes: the bound one writes its checked and unchecked texts, the unbound one its value
// or nothing; a click raises its event only once the box is built.
TEST_P(InputTest, CheckBoxesStoreTheirValues)
{
    QStringList values;
    QString afterClick, clicks;
    bool checkedAtStart = false;
    QString uncheckedDefault;
    ASSERT_TRUE(RunForm(
        QStringLiteral("<setvar name='clicks' value=\"''\"/>"
                       "<dbtable name='it' tablename='item'/>"
                       "<datasource name='ds' dataset='it'>"
                       "<input name='yn' type='checkbox' field='vip' value='Y;N'>"
                       "<onevent type='onclick'><setvar name='clicks' value=\"clicks + 'b'\"/></onevent>"
                       "</input>"
                       "<input name='yOnly' type='checkbox' field='vip' value='Y;'/>"
                       "</datasource>"
                       "<input name='u' type='checkbox' value='yes' checked='no'>"
                       "<onevent type='onclick'><setvar name='clicks' value=\"clicks + 'u'\"/></onevent>"
                       "</input>"
                       "<input name='v' type='checkbox' value='yes'/>"),
        [&](QDialog& form) {
            auto* yn = Control<TDBCheckBox>(form, "yn");
            auto* yOnly = Control<TDBCheckBox>(form, "yOnly");
            auto* u = Control<TCheckBox>(form, "u");
            ASSERT_TRUE(yn && yOnly && u);
            clicks = Var(QStringLiteral("clicks")).AsString(); // binding raised nothing
            checkedAtStart = u->isChecked();
            values << Var(QStringLiteral("u")).AsString() << Var(QStringLiteral("v")).AsString();
            uncheckedDefault = yOnly->ValueUnchecked();
            // Item 1 has vip 'Y'.
            FCard->DoEditExit(yn);
            values << Var(QStringLiteral("yn")).AsString();
            DataSet(QStringLiteral("it"))->Next(); // vip 'N': the boxes follow the record
            FCard->DoEditExit(yn);
            values << Var(QStringLiteral("yn")).AsString();
            u->click();
            values << Var(QStringLiteral("u")).AsString();
            afterClick = Var(QStringLiteral("clicks")).AsString();
        }));
    EXPECT_EQ(clicks, QString());
    EXPECT_TRUE(checkedAtStart) << "checked by presence";
    EXPECT_EQ(uncheckedDefault, QStringLiteral("False")) << "\"Y;\" sets only the checked value";
    EXPECT_EQ(values, QStringList({ "yes", "", "Y", "N", "" }));
    // Scrolling changed the bound box's state: a click as the platform raises it.
    EXPECT_EQ(afterClick, QStringLiteral("bu"));
}

// A check box whose element fails once its click guard is up leaves the guard down.
TEST_P(InputTest, AFailingCheckBoxLowersTheClickGuard)
{
    Load(
        QStringLiteral("<card id='f'><dbtable name='it' tablename='item'/><datasource name='ds' dataset='it'>"
                       "<input name='b' type='checkbox' field='vip' color='#zz0000'>"
                       "<onevent type='onclick'/></input></datasource></card>"));
    EXPECT_THROW(FCard->Run(nullptr), EConvertError);
    EXPECT_FALSE(FCard->Form.is_click);
    EXPECT_EQ(Shown(QStringLiteral("dialog")), 0);
}

// The unbound value is interpolated twice, so "$$name" shows that variable; a "$" that data brings
// in stays text.
TEST_P(InputTest, UnboundValueIsInterpolatedTwiceButDataStaysText)
{
    QString twice, data, caption;
    ASSERT_TRUE(RunForm(QStringLiteral("<setvar name='who' value=\"'Ann'\"/>"
                                       "<setvar name='stored' value=\"'$$(1+1) $$who US$$$$'\"/>"
                                       "<input name='a' value='$$who'/><input name='b' value='$stored'/>"
                                       "<input name='c' type='button' value='US$$'/>"),
        [&](QDialog& form) {
            twice = Control<TEdit>(form, "a")->text();
            data = Control<TEdit>(form, "b")->text();
            caption = Control<TButton>(form, "c")->text();
        }));
    EXPECT_EQ(twice, QStringLiteral("Ann"));
    EXPECT_EQ(Var(QStringLiteral("a")).AsString(), QStringLiteral("Ann"));
    EXPECT_EQ(data, QStringLiteral("$(1+1) $who US$$"));
    EXPECT_EQ(Var(QStringLiteral("b")).AsString(), QStringLiteral("$(1+1) $who US$$"));
    EXPECT_EQ(caption, QStringLiteral("US$")) << "a caption is interpolated once";
    EXPECT_EQ(Var(QStringLiteral("c")).AsString(), QStringLiteral("US"));
}

// Leaving an edit stores its text only when it differs from the variable, which keeps its type; a
// text that cannot be compared with its value replaces it as a text.
TEST_P(InputTest, ExitStoresOnlyAChangedValue)
{
    struct TRow {
        const char* Title;
        Value Before;
        const char* Text;
        Value After;
    };
    const TRow rows[] = {
        { "equal integer kept", Value(int32_t(5)), "5", Value(int32_t(5)) },
        { "equal float kept", Value(2.5), "2.5", Value(2.5) },
        { "different number", Value(int32_t(5)), "6", Value(int32_t(6)) },
        { "different text", Value(QStringLiteral("a")), "b", Value(QStringLiteral("b")) },
        { "letters against a number", Value(int32_t(5)), "abc", Value(QStringLiteral("abc")) },
        { "unset", Value::Null(), "x", Value(QStringLiteral("x")) },
    };
    std::vector<Value> seen;
    int exits = 0;
    ASSERT_TRUE(RunForm(QStringLiteral("<setvar name='exits' value='0'/>"
                                       "<input name='n'><onevent type='onexit'>"
                                       "<setvar name='exits' value='exits + 1'/></onevent></input>"),
        [&](QDialog& form) {
            auto* edit = Control<TEdit>(form, "n");
            ASSERT_NE(edit, nullptr);
            for (const TRow& row : rows) {
                FZib->Evaluator()->DelVar(QStringLiteral("n"));
                FZib->Evaluator()->SetVar(QStringLiteral("n"), row.Before);
                edit->setText(QString::fromLatin1(row.Text));
                FCard->DoEditExit(edit);
                seen.push_back(Var(QStringLiteral("n")));
            }
            exits = Var(QStringLiteral("exits")).AsInteger();
        }));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(seen[i].Kind(), rows[i].After.Kind()) << rows[i].Title;
        EXPECT_EQ(seen[i].AsString(), rows[i].After.AsString()) << rows[i].Title;
    }
    EXPECT_EQ(exits, int(std::size(rows)));
}

// Enter moves on as Tab does: the edit left raises its exit before the next one its enter, and
// the dialog's default button never sees the key.
TEST_P(InputTest, EnterMovesOnLikeTab)
{
    QString order;
    bool stillOpen = false, movedOn = false;
    ASSERT_TRUE(RunForm(QStringLiteral("<setvar name='trail' value=\"''\"/>"
                                       "<input name='a' value='1'><onevent type='onexit'>"
                                       "<setvar name='trail' value=\"trail + 'exit a;'\"/></onevent></input>"
                                       "<input name='b' onenter='x'><onevent type='onenter'>"
                                       "<setvar name='trail' value=\"trail + 'enter b;'\"/></onevent></input>"
                                       "<do name='ok' label='OK'><setvar name='pressed' value='1'/></do>"),
        [&](QDialog& form) {
            auto* a = Control<TEdit>(form, "a");
            auto* b = Control<TEdit>(form, "b");
            ASSERT_TRUE(a && b);
            Focus(a);
            a->setText(QStringLiteral("typed"));
            Key(a, Qt::Key_Return, QStringLiteral("\r"));
            QApplication::processEvents();
            movedOn = b->hasFocus();
            stillOpen = form.isVisible();
            order = Var(QStringLiteral("trail")).AsString();
        }));
    EXPECT_TRUE(movedOn);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(Var(QStringLiteral("pressed")).IsNull()) << "the default button never saw Enter";
    EXPECT_EQ(order, QStringLiteral("exit a;enter b;"));
    EXPECT_EQ(Var(QStringLiteral("a")).AsString(), QStringLiteral("typed"));
}

// F4 copies the field's value in the record that was current when the insert began, and moves on;
// in a browsing dataset it starts an edit first.
TEST_P(InputTest, F4RepeatsTheRecordBeforeTheInsert)
{
    QString city, name, nameAfterBrowse;
    bool movedOn = false;
    TDataSetState stateAfterBrowse = dsInactive;
    ASSERT_TRUE(RunForm(QStringLiteral("<dbtable name='c' tablename='client' indexfieldnames='cust'/>"
                                       "<datasource name='ds' dataset='c'>"
                                       "<input name='nm' field='name'/><input name='ct' field='city'/>"
                                       "<input name='id' field='cust'/></datasource>"),
        [&](QDialog& form) {
            TDataSet* clients = DataSet(QStringLiteral("c"));
            auto* nm = Control<TDBEdit>(form, "nm");
            auto* ct = Control<TDBEdit>(form, "ct");
            auto* id = Control<TDBEdit>(form, "id");
            ASSERT_TRUE(clients && nm && ct && id);
            clients->Insert(); // from Acme, Taipei
            Focus(ct);
            Key(ct, Qt::Key_F4);
            QApplication::processEvents();
            city = clients->FieldByName(QStringLiteral("city"))->AsString();
            name = clients->FieldByName(QStringLiteral("name"))->AsString();
            movedOn = id->hasFocus();
            clients->Cancel();
            clients->Last(); // Zen
            Focus(nm);
            Key(nm, Qt::Key_F4);
            stateAfterBrowse = clients->State();
            nameAfterBrowse = clients->FieldByName(QStringLiteral("name"))->AsString();
            clients->Cancel();
        }));
    EXPECT_EQ(city, QStringLiteral("Taipei"));
    EXPECT_EQ(name, QString()) << "only the field of the edit";
    EXPECT_TRUE(movedOn);
    EXPECT_EQ(stateAfterBrowse, dsEdit);
    EXPECT_EQ(nameAfterBrowse, QStringLiteral("Acme"));
}

// Bound controls: read-only colouring, the field's size as the edit's length, a card that may not
// write making the field read-only; an input outside every data source is reported once and the
// card goes on.
TEST_P(InputTest, BoundControlsFollowTheirFields)
{
    struct TSeen {
        QColor Color;
        bool TabStop = true;
        bool ReadOnly = false;
    };
    std::map<std::string, TSeen> seen;
    int maxLength = 0;
    bool after = false, outside = false;
    const QColor silver(0xC0, 0xC0, 0xC0);
    ASSERT_TRUE(
        RunForm(QStringLiteral("<input name='outside' field='name' yy='7'/>"
                               "<dbtable name='c' tablename='client' indexfieldnames='cust'>"
                               "<field fieldname='cust'/><field fieldname='name'/><field fieldname='city'/>"
                               "<field fieldname='twice' type='string' value='c.name + c.name'/></dbtable>"
                               "<datasource name='ds' dataset='c'>"
                               "<input name='ro' field='name' readonly='no'/><input name='rw' field='city'/>"
                               "<input name='calc' field='twice'/>"
                               "<input name='box' type='checkbox' field='city' readonly=''/>"
                               "</datasource><input name='after' readonly='1'/>"),
            [&](QDialog& form) {
                for (const char* name : { "ro", "rw", "calc", "box", "after" }) {
                    auto* control = Control<QWidget>(form, name);
                    ASSERT_NE(control, nullptr) << name;
                    auto* data = dynamic_cast<TDataControl*>(control);
                    auto* line = qobject_cast<QLineEdit*>(control);
                    seen[name] = { ControlColor(control), TabStop(control),
                        data ? data->ReadOnly() : line != nullptr && line->isReadOnly() };
                }
                maxLength = Control<QLineEdit>(form, "rw")->maxLength();
                outside = Control<QWidget>(form, "outside") != nullptr;
                after = true;
            }));
    EXPECT_TRUE(after);
    EXPECT_FALSE(outside);
    ASSERT_EQ(Shown(QStringLiteral("message")), 1);
    EXPECT_EQ(
        FUi.Shown()[0].Text, QStringLiteral("input of field name stands outside every datasource (line 7)"));
    for (const char* name : { "ro", "calc", "box", "after" }) {
        EXPECT_EQ(seen[name].Color, silver) << name;
        EXPECT_FALSE(seen[name].TabStop) << name;
    }
    for (const char* name : { "ro", "box", "after" })
        EXPECT_TRUE(seen[name].ReadOnly) << name << ": readonly by presence";
    EXPECT_NE(seen["rw"].Color, silver);
    EXPECT_TRUE(seen["rw"].TabStop);
    EXPECT_EQ(maxLength, 20);

    // A card that may not write makes the fields of its inputs read-only.
    FZib = std::make_unique<TZib>();
    FZib->Connection = FConnection.get();
    FZib->FDriver = QStringLiteral("LOCAL");
    Load(QStringLiteral(
        "<card id='f'><dbtable name='c' tablename='client'/>"
        "<datasource name='ds' dataset='c'><input name='rw' field='city'/></datasource></card>"));
    FCard->Writable = false;
    QColor color;
    bool fieldReadOnly = false;
    FUi.AnswerDialog([&](QDialog& form) {
        color = ControlColor(Control<QWidget>(form, "rw"));
        fieldReadOnly = DataSet(QStringLiteral("c"))->FieldByName(QStringLiteral("city"))->ReadOnly();
    });
    ASSERT_TRUE(FCard->Run(nullptr));
    EXPECT_TRUE(fieldReadOnly);
    EXPECT_EQ(color, silver);
}

// The file input's button offers the edit's text and writes the chosen path into the edit and its
// variable; a cancelled dialog changes nothing.
TEST_P(InputTest, FileInputBrowsesForAPath)
{
    QStringList texts;
    ASSERT_TRUE(
        RunForm(QStringLiteral("<input name='doc' type='file' value='old.txt'/>"), [&](QDialog& form) {
            TSpeedButton* browse = nullptr;
            for (TSpeedButton* button : form.findChildren<TSpeedButton*>())
                if (button->text() == QLatin1String("..."))
                    browse = button;
            auto* edit = Control<TEdit>(form, "doc");
            ASSERT_TRUE(browse && edit);
            EXPECT_EQ(browse->x(), edit->x() + edit->width()) << "right of the edit";
            FUi.AnswerText(QStringLiteral("/home/u/new.txt"));
            browse->click();
            texts << edit->text() << Var(QStringLiteral("doc")).AsString();
            FUi.AnswerNo();
            browse->click();
            texts << edit->text();
        }));
    EXPECT_EQ(texts, QStringList({ "/home/u/new.txt", "/home/u/new.txt", "/home/u/new.txt" }));
    QStringList offered;
    for (const TUiShown& shown : FUi.Shown())
        if (shown.Kind == QLatin1String("open"))
            offered << shown.Value;
    EXPECT_EQ(offered, QStringList({ "old.txt", "/home/u/new.txt" }));
}

// Hints and clicks: a button follows its onclick, an unbound edit's onenter raises its enter
// event; a lookup combo's close-up stores a text that is not empty before its event.
TEST_P(InputTest, ClickEnterAndCloseUpRaiseTheirEvents)
{
    QString hint, enterHint;
    QStringList seen;
    ASSERT_TRUE(RunForm(QStringLiteral("<function id='f'><setvar name='went' value=\"'yes'\"/></function>"
                                       "<input name='go' type='button' value='Go' onclick='@f'/>"
                                       "<input name='e' onenter='there'><onevent type='onenter'>"
                                       "<setvar name='entered' value='1'/></onevent></input>"
                                       "<input name='pick' lookup='item;id;title'><onevent type='oncloseup'>"
                                       "<setvar name='closed' value='pick'/></onevent></input>"),
        [&](QDialog& form) {
            auto* go = Control<TButton>(form, "go");
            auto* e = Control<TEdit>(form, "e");
            auto* pick = Control<TDBLookupCombo>(form, "pick");
            ASSERT_TRUE(go && e && pick);
            hint = go->Hint();
            enterHint = e->Hint();
            go->click();
            Focus(e);
            seen << Var(QStringLiteral("went")).AsString() << Var(QStringLiteral("entered")).AsString();
            pick->setText(QStringLiteral("2"));
            pick->DropDown();
            pick->CloseUp();
            seen << Var(QStringLiteral("closed")).AsString();
            FZib->Evaluator()->SetVar(QStringLiteral("pick"), Value(QStringLiteral("kept")));
            pick->setText(QString());
            pick->DropDown();
            pick->CloseUp();
            seen << Var(QStringLiteral("pick")).AsString();
        }));
    EXPECT_EQ(hint, QStringLiteral("@f"));
    EXPECT_EQ(enterHint, QStringLiteral("there"));
    EXPECT_EQ(seen, QStringList({ "yes", "1", "2", "kept" }));
}

// Outside form mode an input is copied as markup: no control, no variable.
TEST_P(InputTest, OutsideTheFormInputsPassThrough)
{
    const QString html = RunDocument(QStringLiteral(
        "<wml><card type='SUB'><setvar name='w' value='3'/><input name='q' size='$w' yy='2'/></card></wml>"));
    EXPECT_EQ(html, QStringLiteral("<input name=\"q\" size=\"3\"/>"));
    EXPECT_TRUE(Var(QStringLiteral("q")).IsNull());
}

// A lookup that cannot be opened, or a bound field the dataset lacks, stops the card: no control and
// nothing after it, the logged line shown once.
TEST_P(InputTest, ALookupOrFieldThatFailsStopsTheCard)
{
    struct TRow {
        const char* Title;
        const char* Input;
        const char* Shown;
    };
    const TRow rows[] = {
        { "lookup", "<input name='pick' lookup='missing;id' yy='3'/>", "no such table: missing" },
        { "field",
            "<datasource name='ds' dataset='it'><input name='pick' field='nothere' yy='3'/></datasource>",
            "Field not find: nothere (line 3)" },
    };
    for (const TRow& row : rows) {
        FZib = std::make_unique<TZib>();
        FZib->Connection = FConnection.get();
        FZib->FDriver = QStringLiteral("LOCAL");
        const int before = int(FUi.Shown().size());
        Load(
            QStringLiteral("<card id='f'><dbtable name='it' tablename='item'/>%1<input name='later'/></card>")
                .arg(QString::fromLatin1(row.Input)));
        EXPECT_FALSE(FCard->Run(nullptr)) << row.Title;
        EXPECT_TRUE(Var(QStringLiteral("later")).IsNull())
            << row.Title << ": nothing after the failing input";
        ASSERT_EQ(int(FUi.Shown().size()), before + 1) << row.Title;
        EXPECT_EQ(FUi.Shown().last().Kind, QStringLiteral("message")) << row.Title;
        EXPECT_TRUE(FUi.Shown().last().Text.contains(QString::fromLatin1(row.Shown)))
            << row.Title << ": " << FUi.Shown().last().Text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(SQLite, InputTest, ::testing::Values(TBackend::SQLite), BackendTitle);

} // namespace
} // namespace Tarquil::Test
