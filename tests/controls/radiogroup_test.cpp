/*
 * Checks radio groups in two modes: bound to a field of the firms table, and unbound with items,
 * values and hint set directly. In the bound tests, moving the record, editing the field or
 * clicking a button must keep selection, field and events in step. The form, table and source come
 * from the fixture and are rebuilt for each test. Edits and values that are refused must leave
 * both the selection and the record as they were. Column layout and focus events are checked last.
 */
#include "controls/radiogroup.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/controlsizes.h"
#include "qstringprint.h"
#include "recordfixture.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tarquil::Test {
namespace {

class RadioGroupTest : public RecordControlTest {
public:
    // A group on the firms' kind: "Agent" stands for A, "Buyer" for B, "C" for itself.
    TDBRadioGroup* NewKindGroup()
    {
        // The form is the parent and owns the group, so a test does not delete it; it goes when
        // the fixture resets the form.
        auto* group = new TDBRadioGroup(FForm.get());
        group->SetItems({ QStringLiteral("Agent"), QStringLiteral("Buyer"), QStringLiteral("C") });
        group->SetValues({ QStringLiteral("A"), QStringLiteral("B") });
        group->SetDataSource(FSource.get());
        group->SetDataField(QStringLiteral("kind"));
        return group;
    }
    QString Kind() const { return FFirms->FieldByName(QStringLiteral("kind"))->AsString(); }
};

TEST_F(RadioGroupTest, BoundSelectionFollowsTheField)
{
    TDBRadioGroup* group = NewKindGroup();
    EXPECT_EQ(group->size(),
        QSize(DefaultControlSize(TControlKind::RadioGroup).Width,
            DefaultControlSize(TControlKind::RadioGroup).Height));
    // The first record comes back at the end, so the group must find a selection again after
    // showing none: -1 on record 5, then 0. On record 4 the value "Z" is still reported although
    // no button stands for it.
    struct TCase {
        int RecNo;
        int ItemIndex;
        QString Value;
    };
    // A, B, C, a value of no option, null.
    const std::vector<TCase> cases
        = { { 1, 0, "A" }, { 2, 1, "B" }, { 3, 2, "C" }, { 4, -1, "Z" }, { 5, -1, "" }, { 1, 0, "A" } };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.RecNo);
        FFirms->SetRecNo(c.RecNo);
        EXPECT_EQ(group->ItemIndex(), c.ItemIndex);
        EXPECT_EQ(group->Value(), c.Value);
        // Looking at the three buttons, not just the index, shows that -1 leaves them all
        // unchecked, since no i equals it.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(group->Button(i)->isChecked(), i == c.ItemIndex) << i;
    }
    // Values given later, or an edit of the field, select again.
    FFirms->SetRecNo(4);
    // "Z" becomes the third value and so belongs to the third item. Record 4, which had no option
    // a moment ago, now selects index 2, and that item no longer stands for its caption "C".
    group->AddValue(QStringLiteral("Z"));
    EXPECT_EQ(group->ItemIndex(), 2);
    FFirms->Edit();
    // The edit is not posted: the group follows the field's current value, not the stored one.
    FFirms->FieldByName(QStringLiteral("kind"))->SetAsString(QStringLiteral("B"));
    EXPECT_EQ(group->ItemIndex(), 1);
    // A closed dataset selects nothing.
    FFirms->Cancel();
    FFirms->Close();
    EXPECT_EQ(group->ItemIndex(), -1);
    EXPECT_TRUE(group->Value().isEmpty());
}

TEST_F(RadioGroupTest, ClickWritesTheOptionsValue)
{
    TDBRadioGroup* group = NewKindGroup();
    std::vector<std::string> log;
    group->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, group);
        log.push_back("click");
    };
    // The value is read inside the handler, so the log also proves that the new value is in place
    // by the time the change is announced.
    group->OnChange = [&](QObject*) { log.push_back("change " + group->Value().toStdString()); };
    FFirms->SetRecNo(1);
    // Drops whatever the move to the record logged, so that the comparison below sees the two
    // clicks alone.
    log.clear();
    group->Button(1)->click();
    EXPECT_EQ(FFirms->State(), dsEdit);
    EXPECT_EQ(Kind(), QStringLiteral("B"));
    EXPECT_EQ(group->ItemIndex(), 1);
    // An option without a value writes its caption.
    group->Button(2)->click();
    EXPECT_EQ(Kind(), QStringLiteral("C"));
    // The order matters: for one click, OnClick comes before OnChange.
    EXPECT_EQ(log, (std::vector<std::string> { "click", "change B", "click", "change C" }));
    FFirms->Post();
    // Asks the database itself instead of the table, to prove that the post was written and not
    // just kept in the record buffer.
    QSqlQuery query(FConnection->Database());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT kind FROM firms WHERE id = 1")) && query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("C"));
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

TEST_F(RadioGroupTest, GroupThatCannotEditKeepsItsSelection)
{
    struct TCase {
        const char* Name;
        std::function<void(RadioGroupTest&, TDBRadioGroup&)> Arrange;
    };
    const std::vector<TCase> cases = {
        { "read-only group", [](RadioGroupTest&, TDBRadioGroup& g) { g.SetReadOnly(true); } },
        { "read-only dataset",
            [](RadioGroupTest& t, TDBRadioGroup&) {
                // The table is closed around the change and opened again, so it is read-only from
                // its opening on. The record is chosen afterwards, below.
                t.FFirms->Close();
                t.FFirms->SetReadOnly(true);
                t.FFirms->Open();
            } },
        { "no automatic edit", [](RadioGroupTest& t, TDBRadioGroup&) { t.FSource->SetAutoEdit(false); } },
        { "no such field",
            [](RadioGroupTest&, TDBRadioGroup& g) { g.SetDataField(QStringLiteral("grade")); } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases change the group, the table or the source, so each starts from fresh ones.
        // googletest has already called SetUp once and will call TearDown once more, hence this
        // order: tear down first, then set up.
        TearDown();
        SetUp();
        TDBRadioGroup* group = NewKindGroup();
        c.Arrange(*this, *group);
        FFirms->SetRecNo(1);
        // Read instead of written as 0, because the case whose field does not exist need not have
        // a selection.
        const int before = group->ItemIndex();
        int clicks = 0;
        group->OnClick = [&](QObject*) { ++clicks; };
        group->Button(1)->click();
        EXPECT_EQ(group->ItemIndex(), before);
        // A QRadioButton checks itself when clicked, so the group has to prevent that or take it
        // back; comparing the index alone would not show it.
        EXPECT_EQ(group->Button(1)->isChecked(), false);
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(FFirms->State(), dsBrowse);
        EXPECT_EQ(Kind(), QStringLiteral("A"));
    }
}

TEST_F(RadioGroupTest, ValueTheFieldRefusesShowsTheFieldAgain)
{
    auto* group = new TDBRadioGroup(FForm.get());
    group->SetItems({ QStringLiteral("one"), QStringLiteral("many") });
    // "1" matches the first firm's quantity, which gives a selection to return to. "lots" is no
    // number, so the integer field cannot take it.
    group->SetValues({ QStringLiteral("1"), QStringLiteral("lots") });
    group->SetDataSource(FSource.get());
    group->SetDataField(QStringLiteral("qty"));
    FFirms->SetRecNo(1);
    ASSERT_EQ(group->ItemIndex(), 0);
    group->Button(1)->click();
    EXPECT_EQ(group->ItemIndex(), 0);
    EXPECT_TRUE(group->Button(0)->isChecked());
    EXPECT_EQ(FFirms->FieldByName(QStringLiteral("qty"))->AsInteger(), 1);
    // One error for the click, and still one after the post below: the refused value must not be
    // tried a second time.
    ASSERT_EQ(Count(QStringLiteral("error")), 1);
    // Posting afterwards writes nothing of the refused value.
    FFirms->Post();
    EXPECT_EQ(FFirms->FieldByName(QStringLiteral("qty"))->AsInteger(), 1);
    EXPECT_EQ(Count(QStringLiteral("error")), 1);
}

TEST_F(RadioGroupTest, UnboundGroupKeepsOneValueAnOption)
{
    struct TCase {
        const char* Name;
        QStringList Values;
        int Selected;
        QString Value;
        QString Hint;
    };
    // The hint joins the values with ";" and cannot always be split back: "a;b", "c", "d" gives
    // "a;b;c;d", yet index 1 must still answer "c". The values therefore have to be kept as a
    // list. In the last case index 2 has no value and yields an empty one, not its caption as in
    // the bound group.
    const std::vector<TCase> cases = {
        { "plain", { "a", "b", "c" }, 1, "b", "a;b;c" },
        { "an empty value shifts nothing", { "a", "", "c" }, 2, "c", "a;;c" },
        { "an empty first value", { "", "b", "c" }, 0, "", ";b;c" },
        { "a value that holds ;", { "a;b", "c", "d" }, 1, "c", "a;b;c;d" },
        { "past the values", { "a" }, 2, "", "a" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // On the stack although it has a parent: its destructor takes it off the form at the end
        // of each round, so the form never deletes it.
        TRadioGroup group(FForm.get());
        // One by one, as the runtime adds them.
        for (const char* caption : { "first", "second", "third" })
            group.AddItem(QString::fromLatin1(caption));
        for (const QString& value : c.Values)
            group.AddValue(value);
        group.SetItemIndex(c.Selected);
        EXPECT_EQ(group.Values(), c.Values);
        EXPECT_EQ(group.Value(), c.Value);
        EXPECT_EQ(group.Hint(), c.Hint);
        EXPECT_EQ(group.property("Hint").toString(), c.Hint);
    }
    // Writing the hint splits it into the values.
    TRadioGroup group(FForm.get());
    group.SetItems({ QStringLiteral("x"), QStringLiteral("y") });
    // setProperty returns true for a declared property only; for an unknown name it would add a
    // dynamic one and return false, so the assertion also guards the name.
    ASSERT_TRUE(group.setProperty("Hint", QStringLiteral("X;Y")));
    group.Button(1)->click();
    EXPECT_EQ(group.ItemIndex(), 1);
    EXPECT_EQ(group.Value(), QStringLiteral("Y"));
    // Selection within the items only.
    group.SetItemIndex(7);
    EXPECT_EQ(group.ItemIndex(), 1);
    // Unlike 7, which is ignored and leaves index 1, -1 is accepted and clears the selection.
    group.SetItemIndex(-1);
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_FALSE(group.Button(0)->isChecked() || group.Button(1)->isChecked());
}

TEST_F(RadioGroupTest, ColumnsFillTopToBottom)
{
    TRadioGroup group(FForm.get());
    group.resize(300, 100);
    group.SetItems({ "1", "2", "3", "4", "5" });
    auto at = [&](int i) { return group.Button(i)->geometry().topLeft(); };
    // One column: the buttons stand one under another.
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(at(i).x(), at(0).x());
        EXPECT_GT(at(i).y(), at(i - 1).y());
    }
    // Two columns: three in the first, two in the second.
    group.SetColumns(2);
    // Five items in two columns need three rows, 5 / 2 rounded up. Items 0 to 2 fill the first
    // column, and items 3 and 4 stand beside 0 and 1.
    EXPECT_EQ(at(1).x(), at(0).x());
    EXPECT_EQ(at(2).x(), at(0).x());
    EXPECT_GT(at(3).x(), at(0).x());
    EXPECT_EQ(at(3).y(), at(0).y());
    EXPECT_EQ(at(4).y(), at(1).y());
    // As many columns as items: one row.
    group.SetColumns(5);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(at(i).y(), at(0).y());
        EXPECT_GT(at(i).x(), at(i - 1).x());
        EXPECT_LE(group.Button(i)->geometry().right(), group.width());
    }
    // The number of columns is limited to 16, however many are asked for.
    group.SetColumns(40);
    EXPECT_EQ(group.Columns(), 16);
}

TEST_F(RadioGroupTest, EnterAndExitWhenTheFocusCrossesTheGroup)
{
    auto* before = new QLineEdit(FForm.get());
    auto* group = NewKindGroup();
    group->move(0, 40);
    auto* after = new QLineEdit(FForm.get());
    after->move(0, 160);
    std::vector<std::string> log;
    // A wrong sender is logged as "?", which makes the comparison of the whole log fail.
    group->OnEnter = [&](QObject* sender) { log.push_back(sender == group ? "enter" : "?"); };
    group->OnExit = [&](QObject* sender) { log.push_back(sender == group ? "exit" : "?"); };
    FFirms->SetRecNo(1);
    // The form has to be shown before the focus moves, as a widget in a hidden window does not
    // receive it.
    ShowForm();
    before->setFocus(Qt::TabFocusReason);
    group->Button(0)->setFocus(Qt::TabFocusReason);
    // Moving from one button to another stays inside the group, so it must log neither an exit nor
    // a second enter.
    group->Button(2)->setFocus(Qt::OtherFocusReason);
    after->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(log, (std::vector<std::string> { "enter", "exit" }));
    EXPECT_TRUE(after->hasFocus());

    // TabStop off keeps Tab away from the buttons, not a click.
    group->SetTabStop(false);
    EXPECT_EQ(group->Button(0)->focusPolicy(), Qt::ClickFocus);
    EXPECT_FALSE(group->property("TabStop").toBool());
}

} // namespace
} // namespace Tarquil::Test
