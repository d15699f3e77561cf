/*
 * Drives a database grid with simulated keys, clicks and focus changes, then checks the result in
 * up to three places: the in-place editor, the dataset's state and fields, and the table itself.
 * Input goes through the fixture's Key, Type and Click, and Stored reads back what has reached the
 * table. Messages the grid would show gather in FUi, which is also given its yes or no before a
 * question comes up. The steps within a test build on each other, so the record, column and editor
 * state left by one step is the starting point of the next.
 */
#include "controls/mydbgrids_inplace.h"
#include "gridfixture.h"
#include "platform/db/field.h"
#include "qstringprint.h"

#include <QLineEdit>
#include <QSqlQuery>

namespace Tarquil::Test {
namespace {

// The order in SetUp fixes the column numbers used throughout: 0 is id, 1 is item, 2 is qty.
class GridEditTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        AddColumn(QStringLiteral("id"));
        AddColumn(QStringLiteral("item"));
        AddColumn(QStringLiteral("qty"));
    }
    // Asks the table with a query of its own and so bypasses the dataset's edit buffer: a value
    // shows up here only once it has been posted. A query that fails looks the same as one without
    // rows, since both give "(none)".
    QString Stored(const QString& sql)
    {
        QSqlQuery query(FConnection->Database());
        query.exec(sql);
        return query.next() ? query.value(0).toString() : QStringLiteral("(none)");
    }
};

TEST_F(GridEditTest, TypedTextIsWrittenWhenTheRecordIsLeft)
{
    FGrid->SetSelectedIndex(1);
    Type(QStringLiteral("Pu"));
    TDBGridInplaceEdit* editor = FGrid->InplaceEditor();
    ASSERT_TRUE(editor && editor->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("Pu")); // the first key replaced the text
    EXPECT_EQ(FLines->State(), dsEdit);
    Type(QStringLiteral("er"));
    // Leaving the record does two things at once: it writes the editor's text into the field and
    // posts the record. Stored finds "Puer" below only if both happened.
    Key(Qt::Key_Down);
    EXPECT_EQ(FLines->RecNo(), 2);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(Stored(QStringLiteral("SELECT item FROM lines WHERE id = 1")), QStringLiteral("Puer"));

    // Escape takes back the typed text, a second Escape the record's changes.
    Type(QStringLiteral("x"));
    Key(Qt::Key_Escape);
    EXPECT_EQ(editor->text(), QStringLiteral("green tea"));
    Key(Qt::Key_F2);
    // The result is "y" and not "green teay", so after F2 the first typed character replaces the
    // old text as well.
    Type(QStringLiteral("y"));
    Key(Qt::Key_Return); // written into the record, not posted
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(Field(QStringLiteral("item"))->AsString(), QStringLiteral("y"));
    // With the editor already hidden, this Escape acts on the record: the unposted "y" is dropped
    // and the dataset goes back to browsing.
    Key(Qt::Key_Escape);
    EXPECT_EQ(FLines->State(), dsBrowse);
    EXPECT_EQ(Field(QStringLiteral("item"))->AsString(), QStringLiteral("green tea"));
}

TEST_F(GridEditTest, ATextTheFieldRefusesKeepsTheEditorAndTheRecord)
{
    FGrid->SetSelectedIndex(2);
    // The column is qty, so "a" can be typed but cannot be stored as a number. The refusal comes
    // only when Down tries to write it.
    Type(QStringLiteral("a"));
    Key(Qt::Key_Down);
    // Must be an ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(FUi.Shown().size(), 1);
    EXPECT_EQ(FUi.Shown().front().Kind, QStringLiteral("error"));
    EXPECT_EQ(FLines->RecNo(), 1);
    ASSERT_TRUE(FGrid->EditorMode());
    EXPECT_EQ(FGrid->InplaceEditor()->text(), QStringLiteral("a"));
    // The editor still holds the refused "a", so it is removed first; the text is then "9" and the
    // same Down goes through.
    Key(Qt::Key_Backspace);
    Type(QStringLiteral("9"));
    Key(Qt::Key_Down);
    EXPECT_EQ(FLines->RecNo(), 2);
    EXPECT_EQ(Stored(QStringLiteral("SELECT qty FROM lines WHERE id = 1")), QStringLiteral("9"));
}

TEST_F(GridEditTest, DownAtTheEndAppendsAndAnUntouchedNewRecordGoesAgain)
{
    FLines->Last();
    Key(Qt::Key_Down);
    EXPECT_EQ(FLines->State(), dsInsert);
    // Four stored records plus the one not yet posted.
    EXPECT_EQ(FGrid->model()->rowCount(), 5); // the new record shows as a row
    EXPECT_EQ(FGrid->CurrentRow(), 4);
    Key(Qt::Key_Down); // nothing typed: it stays where it is
    EXPECT_EQ(FLines->State(), dsInsert);
    Key(Qt::Key_Up); // and goes when left upwards
    EXPECT_EQ(FLines->State(), dsBrowse);
    EXPECT_EQ(FGrid->model()->rowCount(), 4);
    EXPECT_EQ(FLines->RecNo(), 4);

    // Typed into, it is posted when left.
    Key(Qt::Key_Down);
    // The typed 9 becomes the id of the new record. Up then posts the record instead of dropping
    // it, so both the dataset and the table count 5.
    FGrid->SetSelectedIndex(0);
    Type(QStringLiteral("9"));
    Key(Qt::Key_Up);
    EXPECT_EQ(FLines->RecordCount(), 5);
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM lines")), QStringLiteral("5"));

    // A read-only grid appends nothing.
    FGrid->SetReadOnly(true);
    FLines->Last();
    Key(Qt::Key_Down);
    EXPECT_EQ(FLines->State(), dsBrowse);
}

TEST_F(GridEditTest, InsertAndCancelOnExit)
{
    QLineEdit elsewhere(FWindow.get());
    elsewhere.show();
    // Record numbers start at 1 and grid rows at 0, so the record inserted before record 2 takes
    // row 1.
    FLines->SetRecNo(2);
    Key(Qt::Key_Insert);
    EXPECT_EQ(FLines->State(), dsInsert);
    EXPECT_EQ(FGrid->CurrentRow(), 1); // the new record shows before the current one
    elsewhere.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(FLines->State(), dsBrowse); // left untouched: cancelled
    EXPECT_EQ(FLines->RecordCount(), 4);

    FGrid->setFocus(Qt::TabFocusReason);
    // This second insert differs from the first only in that something is typed, and that alone
    // decides between keeping and cancelling on exit.
    Key(Qt::Key_Insert);
    FGrid->SetSelectedIndex(1);
    Type(QStringLiteral("new"));
    elsewhere.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(FLines->State(), dsInsert); // typed into: kept, with the text written
    EXPECT_EQ(Field(QStringLiteral("item"))->AsString(), QStringLiteral("new"));

    // Without dgCancelOnExit even an untouched one stays.
    FLines->Cancel();
    // The Cancel above ends the insert left over from the previous step. Without it the final
    // check could pass on that old record. The mask clears this one option and leaves the others
    // as they were.
    FGrid->SetOptions(FGrid->Options() & ~GridOption(dgCancelOnExit));
    FGrid->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Insert);
    elsewhere.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(FLines->State(), dsInsert);
}

TEST_F(GridEditTest, TheGridAndItsEditorAreEnteredAndLeftAsOneControl)
{
    QLineEdit elsewhere(FWindow.get());
    elsewhere.show();
    elsewhere.setFocus(Qt::TabFocusReason);
    std::vector<std::string> events;
    FGrid->OnEnter = [&](QObject* sender) {
        EXPECT_EQ(sender, FGrid);
        events.push_back("enter");
    };
    FGrid->OnExit = [&](QObject*) { events.push_back("exit"); };
    FGrid->setFocus(Qt::TabFocusReason);
    FGrid->SetSelectedIndex(2);
    Type(QStringLiteral("a")); // into the editor, and the text is no number
    // The focus has moved from the grid to its editor. The list of events at the end shows that
    // this raised no exit.
    ASSERT_TRUE(FGrid->InplaceEditor()->hasFocus());
    elsewhere.setFocus(Qt::TabFocusReason);
    // Leaving writes the text; the field refuses it, so the focus stays and nothing is lost.
    ASSERT_EQ(FUi.Shown().size(), 1);
    EXPECT_EQ(FUi.Shown().front().Kind, QStringLiteral("error"));
    EXPECT_TRUE(FGrid->InplaceEditor()->hasFocus());
    EXPECT_EQ(FGrid->InplaceEditor()->text(), QStringLiteral("a"));
    // The refused "a" is still in the editor; once it is replaced by a number, the same change of
    // focus succeeds.
    Key(Qt::Key_Backspace);
    Type(QStringLiteral("5"));
    elsewhere.setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(elsewhere.hasFocus());
    EXPECT_EQ(Field(QStringLiteral("qty"))->AsInteger(), 5);
    // Exactly one pair: neither the step into the editor nor the refused attempt to leave added an
    // event.
    EXPECT_EQ(events, (std::vector<std::string> { "enter", "exit" }));
}

TEST_F(GridEditTest, CtrlDeleteAsksFirst)
{
    FLines->SetRecNo(2);
    // The answer has to be set before the key is sent, since the question is asked while the key
    // is handled.
    FUi.AnswerNo();
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(FLines->RecordCount(), 4);
    FUi.AnswerYes();
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(FLines->RecordCount(), 3);
    // Shown keeps adding up over the test: one entry for the No and one for the Yes. The count is
    // still 2 after the later deletes, which proves that those asked nothing.
    ASSERT_EQ(FUi.Shown().size(), 2);
    EXPECT_EQ(FUi.Shown()[0].Kind, QStringLiteral("confirm"));
    EXPECT_EQ(FUi.Shown()[0].Text, QStringLiteral("Delete record?"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM lines WHERE id = 2")), QStringLiteral("0"));
    FGrid->SetOptions(FGrid->Options() & ~GridOption(dgConfirmDelete));
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(FLines->RecordCount(), 2);
    EXPECT_EQ(FUi.Shown().size(), 2);
    FGrid->SetReadOnly(true);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(FLines->RecordCount(), 2);
}

TEST_F(GridEditTest, SelectedRowsFollowClicksAndShiftedKeysAndAreDeletedTogether)
{
    FGrid->SetOptions(FGrid->Options() | GridOption(dgMultiSelect));
    // Reads the ids by moving the dataset to each bookmark, so a call leaves the cursor on the
    // last selected record. Before the Shift+Up below that is record 3, just where the shifted
    // Downs had ended, and the step goes from 3 to 2 as it should.
    const auto selected = [this] {
        std::vector<int> ids;
        for (int i = 0; i < FGrid->SelectedRows().Count(); ++i) {
            FLines->GotoBookmark(FGrid->SelectedRows().Items(i));
            ids.push_back(Field(QStringLiteral("id"))->AsInteger());
        }
        return ids;
    };
    // Click takes row and column, both from 0, so this is the record with id 3. A Ctrl click adds
    // a row or, on a selected one, takes it out; a plain click starts over with its own row.
    Click(2, 1);
    Click(0, 1, Qt::ControlModifier);
    Click(3, 1, Qt::ControlModifier);
    EXPECT_EQ(selected(), (std::vector<int> { 1, 3, 4 })); // in dataset order
    Click(3, 1, Qt::ControlModifier);
    EXPECT_EQ(selected(), (std::vector<int> { 1, 3 }));
    Click(1, 1);
    EXPECT_EQ(selected(), std::vector<int> { 2 });
    // The range runs from the last plain click, row 1, to row 3, which gives ids 2, 3 and 4.
    Click(3, 1, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (std::vector<int> { 2, 3, 4 }));
    Click(0, 0);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (std::vector<int> { 1, 2, 3 }));
    Key(Qt::Key_Up, Qt::ShiftModifier); // back towards the anchor
    EXPECT_EQ(selected(), (std::vector<int> { 1, 2 }));

    FUi.AnswerYes();
    Key(Qt::Key_Delete, Qt::ControlModifier);
    // A single question covers both selected records.
    ASSERT_EQ(FUi.Shown().size(), 1);
    EXPECT_EQ(FUi.Shown()[0].Text, QStringLiteral("Delete all selected records?"));
    EXPECT_EQ(FGrid->SelectedRows().Count(), 0);
    EXPECT_EQ(Stored(QStringLiteral("SELECT group_concat(id) FROM lines")), QStringLiteral("3,4"));
    Key(Qt::Key_Down); // a plain move clears the selection
    EXPECT_EQ(FGrid->SelectedRows().Count(), 0);
}

TEST_F(GridEditTest, TabGoesAcrossTheColumnsAndOnToTheNextRecord)
{
    std::vector<int> entered;
    FGrid->OnColEnter = [&](QObject*) { entered.push_back(FGrid->SelectedIndex()); };
    // Hiding a column does not renumber the others: qty keeps index 2, so Tab goes from 0 straight
    // to 2.
    FGrid->Columns()->Items(1)->SetVisible(false);
    Key(Qt::Key_Tab);
    EXPECT_EQ(FGrid->SelectedIndex(), 2); // the hidden column is passed over
    Key(Qt::Key_Tab);
    EXPECT_EQ(FGrid->SelectedIndex(), 0);
    EXPECT_EQ(FLines->RecNo(), 2);
    Key(Qt::Key_Backtab);
    EXPECT_EQ(FGrid->SelectedIndex(), 2);
    EXPECT_EQ(FLines->RecNo(), 1);
    EXPECT_EQ(entered, (std::vector<int> { 2, 0, 2 }));
    // From the editor too; OnKeyDown may turn Enter into Tab.
    FGrid->OnKeyDown = [](QObject*, int& key, Qt::KeyboardModifiers) {
        // The key comes by reference, so the grid carries on with the changed value. Return in
        // column 2 of record 1 therefore acts as Tab and lands in column 0 of record 2.
        if (key == Qt::Key_Return)
            key = Qt::Key_Tab;
    };
    Key(Qt::Key_F2);
    ASSERT_TRUE(FGrid->EditorMode());
    Key(Qt::Key_Return);
    EXPECT_EQ(FGrid->SelectedIndex(), 0);
    EXPECT_EQ(FLines->RecNo(), 2);
    // Without dgTabs the grid leaves Tab to the form.
    FGrid->SetOptions(FGrid->Options() & ~GridOption(dgTabs));
    Key(Qt::Key_Escape);
    Key(Qt::Key_Tab);
    // With dgTabs set, Tab would have gone on to column 2.
    EXPECT_EQ(FGrid->SelectedIndex(), 0);
}

TEST_F(GridEditTest, ClicksMoveAndDoubleClicksAreReported)
{
    int doubleClicks = 0;
    FGrid->OnDblClick = [&](QObject* sender) {
        EXPECT_EQ(sender, FGrid);
        ++doubleClicks;
    };
    Click(2, 2);
    EXPECT_EQ(FLines->RecNo(), 3);
    EXPECT_EQ(FGrid->SelectedField(), Field(QStringLiteral("qty")));
    EXPECT_FALSE(FGrid->EditorMode());
    Click(2, 2); // a click on the current cell edits it
    EXPECT_TRUE(FGrid->EditorMode());
    const QPointF at(CellCentre(1, 1));
    // Sent straight to the viewport, which is the widget that receives the mouse in a scrolling
    // view. sendEvent delivers at once and does not take the event over, so it can live on the
    // stack.
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, FGrid->viewport()->mapToGlobal(at), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FGrid->viewport(), &twice);
    EXPECT_EQ(doubleClicks, 1);
}

TEST_F(GridEditTest, AReadOnlyCellShowsItsTextButTakesNoKeys)
{
    FGrid->Columns()->Items(1)->SetReadOnly(true);
    FGrid->SetSelectedIndex(1);
    Key(Qt::Key_F2);
    ASSERT_TRUE(FGrid->EditorMode());
    EXPECT_TRUE(FGrid->InplaceEditor()->isReadOnly());
    Type(QStringLiteral("x"));
    EXPECT_EQ(FGrid->InplaceEditor()->text(), QStringLiteral("烏龍茶"));
    // The refused key did not put the record into edit state either.
    EXPECT_EQ(FLines->State(), dsBrowse);
}

} // namespace
} // namespace Tarquil::Test
