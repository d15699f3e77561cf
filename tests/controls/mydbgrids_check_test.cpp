/*
 * Checks grid columns shown as check boxes: what is drawn for each row, what Space and mouse
 * clicks write into the field, and how the grid's options change while such a column is current.
 * Drawing is read back through a recording style, and toggles are read from the dataset fields.
 * Entering a check column takes dgEditing out of the options and leaving it puts the earlier
 * options back, so the order of column moves matters to the editing tests. A toggle puts the
 * dataset into edit and leaves the Post to the caller or to a move to another record.
 */
#include "controls/mydbgrids_inplace.h"
#include "gridfixture.h"
#include "platform/db/field.h"
#include "qstringprint.h"

#include <map>

namespace Tarquil::Test {
namespace {

using GridCheckTest = GridTest;

// The check boxes drawn, as "on"/"off" by row and column.
std::map<std::pair<int, int>, QString> CheckBoxes(TmyDBGrid& grid)
{
    TRecordingStyle style;
    grid.setStyle(&style);
    // repaint() draws at once, so the recording is complete when it returns.
    grid.viewport()->repaint();
    // setStyle does not take ownership and the recorder is a local, so the grid must let go of it
    // before this function returns.
    grid.setStyle(nullptr);
    std::map<std::pair<int, int>, QString> boxes;
    for (const TDrawn& drawn : style.Drawn)
        if (drawn.What == TDrawn::dkCheck) {
            // The cell is worked out from where the box was drawn, so a box painted in the wrong
            // place shows up under the wrong key.
            const QModelIndex index = grid.indexAt(drawn.Rect.center());
            boxes[{ index.row(), index.column() }] = drawn.Text;
        }
    return boxes;
}

TEST_F(GridCheckTest, EachRowShowsItsOwnCheckedState)
{
    AddColumn(QStringLiteral("item"));
    AddColumn(QStringLiteral("done"), cbsCheck); // Boolean 1, 0, null, 1
    AddColumn(QStringLiteral("qty"), cbsCheck); // 2, 1, 7, 0
    AddColumn(QStringLiteral("flag"), cbsCheck); // "yes", "1", "TRUE", null
    // A number is checked only when it is 1: 2 and 7 draw as off. Of the texts, "1" and "TRUE" are
    // on, while "yes" counts as off. Null is off for each of the three types.
    const std::map<std::pair<int, int>, QString> expected = {
        { { 0, 1 }, "on" },
        { { 1, 1 }, "off" },
        { { 2, 1 }, "off" },
        { { 3, 1 }, "on" },
        { { 0, 2 }, "off" },
        { { 1, 2 }, "on" },
        { { 2, 2 }, "off" },
        { { 3, 2 }, "off" },
        { { 0, 3 }, "off" },
        { { 1, 3 }, "on" },
        { { 2, 3 }, "on" },
        { { 3, 3 }, "off" },
    };
    EXPECT_EQ(CheckBoxes(*FGrid), expected);
    FGrid->SetSelectedIndex(2);
    FLines->Last();
    EXPECT_EQ(CheckBoxes(*FGrid), expected); // whichever column and record are current
}

TEST_F(GridCheckTest, TogglesFollowTheFieldsType)
{
    // The new rows leave done and qty null and become records 5 to 8, which gives the cases below
    // their null number and further spellings of the text.
    Exec(QStringLiteral("INSERT INTO lines (id, flag) VALUES (5, '0'), (6, 't'), (7, 'F'), (8, 'false')"));
    Reopen();
    AddColumn(QStringLiteral("done"), cbsCheck);
    AddColumn(QStringLiteral("qty"), cbsCheck);
    AddColumn(QStringLiteral("flag"), cbsCheck);
    // Each case presses Space once per entry in Texts. A value that does not count as checked,
    // null included, goes to checked first: 2 becomes 1, then 0, then 1. Text keeps the style of
    // its old value: "1" gives "0", "t" gives "F" and then "T", while "yes", "false" and null give
    // "True".
    const struct {
        const char* Name;
        int RecNo;
        int Column;
        QStringList Texts; // the field's text after each toggle
    } cases[] = {
        { "Boolean null", 3, 0, { "True", "False", "True" } },
        { "Boolean true", 1, 0, { "False", "True" } },
        { "numeric 2", 1, 1, { "1", "0", "1" } },
        { "numeric null", 5, 1, { "1", "0" } },
        { "text yes", 1, 2, { "True", "False", "True" } },
        { "text 1", 2, 2, { "0", "1" } },
        { "text 0", 5, 2, { "1" } },
        { "text t", 6, 2, { "F", "T" } },
        { "text F", 7, 2, { "T" } },
        { "text false", 8, 2, { "True" } },
        { "text null", 4, 2, { "True", "False" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FLines->SetRecNo(c.RecNo);
        FGrid->SetSelectedIndex(c.Column);
        TField* field = FGrid->SelectedField();
        for (const QString& text : c.Texts) {
            Key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            EXPECT_EQ(field->AsString(), text);
        }
        EXPECT_EQ(FLines->State(), dsEdit); // the toggle leaves posting to the record's move
        // Posting ends the edit, so that the next case's dsEdit comes from its own toggles.
        // Records 1 and 5 serve several cases, each on another column.
        FLines->Post();
    }
    EXPECT_EQ(FConnection->Database().isOpen(), true);
    // Rereads the records, so the values below come from the table and not from the edit buffer.
    // They are the last entries of the two cases for record 1.
    FLines->Refresh();
    FLines->SetRecNo(1);
    EXPECT_EQ(Field(QStringLiteral("flag"))->AsString(), QStringLiteral("True"));
    EXPECT_EQ(Field(QStringLiteral("qty"))->AsInteger(), 1);
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

TEST_F(GridCheckTest, AClickOnAnotherRowsCheckBoxMovesThereAndToggles)
{
    AddColumn(QStringLiteral("item"));
    AddColumn(QStringLiteral("done"), cbsCheck);
    int cellClicks = 0;
    FGrid->OnCellClick = [&](QObject*, TmyColumn*) { ++cellClicks; };
    ASSERT_EQ(FLines->RecNo(), 1);
    Click(3, 1);
    // Rows count from 0 and record numbers from 1, so row 3 is record 4.
    EXPECT_EQ(FLines->RecNo(), 4);
    EXPECT_EQ(FGrid->SelectedIndex(), 1);
    EXPECT_FALSE(Field(QStringLiteral("done"))->AsBoolean()); // was 1
    // The cell is already current this time, and the click toggles it back: the first click on a
    // row and later ones act alike.
    Click(3, 1);
    EXPECT_TRUE(Field(QStringLiteral("done"))->AsBoolean());
    Click(0, 0); // a text cell: the click moves and toggles nothing
    EXPECT_EQ(FLines->RecNo(), 1);
    EXPECT_TRUE(Field(QStringLiteral("done"))->AsBoolean());
    EXPECT_EQ(cellClicks, 0); // never raised
}

TEST_F(GridCheckTest, SpaceIsTheCheckColumnsOnly)
{
    AddColumn(QStringLiteral("item"));
    AddColumn(QStringLiteral("done"), cbsCheck);
    std::vector<int> keys;
    // The handler gets the key by reference and runs before the grid acts on it, which lets it
    // both record the key and suppress it.
    FGrid->OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) { keys.push_back(key); };
    FGrid->SetSelectedIndex(1);
    Key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_FALSE(Field(QStringLiteral("done"))->AsBoolean());
    EXPECT_FALSE(FGrid->EditorMode()); // consumed: it starts no editing
    FGrid->SetSelectedIndex(0);
    Key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_TRUE(FGrid->EditorMode()); // on a text column Space types, as any character
    EXPECT_EQ(FGrid->InplaceEditor()->text(), QStringLiteral(" "));
    EXPECT_EQ(keys, (std::vector<int> { Qt::Key_Space, Qt::Key_Space }));
    // A handler that clears the key keeps the grid from toggling.
    FGrid->OnKeyDown = [](QObject*, int& key, Qt::KeyboardModifiers) { key = 0; };
    Key(Qt::Key_Escape);
    FGrid->SetSelectedIndex(1);
    Key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // The value is still the False of the first Space; a toggle here would have made it True.
    EXPECT_FALSE(Field(QStringLiteral("done"))->AsBoolean());
}

TEST_F(GridCheckTest, TheOptionsComeBackWhenTheCheckColumnIsLeft)
{
    AddColumn(QStringLiteral("item"));
    AddColumn(QStringLiteral("done"), cbsCheck);
    std::vector<std::string> steps;
    FGrid->OnColExit = [&](QObject*) { steps.push_back("exit " + std::to_string(FGrid->SelectedIndex())); };
    FGrid->OnColEnter = [&](QObject*) {
        steps.push_back("enter " + std::to_string(FGrid->SelectedIndex())
            + (FGrid->HasOption(dgEditing) ? " editing" : ""));
    };
    // Taken while the text column is current, so it still includes dgEditing.
    const TDBGridOptions original = FGrid->Options();
    Key(Qt::Key_Right);
    EXPECT_EQ(FGrid->Options(), original & ~GridOption(dgEditing));
    // Leaving the check column restores the whole set saved on entry and does not merely add
    // dgEditing back, so an option set in between is lost.
    FGrid->SetOptions(FGrid->Options() | GridOption(dgMultiSelect)); // a change made meanwhile is undone
    Key(Qt::Key_Left);
    EXPECT_EQ(FGrid->Options(), original);
    // OnColExit still sees the old index and OnColEnter the new one. The options have changed
    // before OnColEnter runs: "enter 1" comes without editing and "enter 0" with it.
    EXPECT_EQ(steps, (std::vector<std::string> { "exit 0", "enter 1", "exit 1", "enter 0 editing" }));
    // The mouse takes the same steps.
    Click(1, 1);
    EXPECT_FALSE(FGrid->HasOption(dgEditing));
    Click(1, 0);
    EXPECT_EQ(FGrid->Options(), original);
}

TEST_F(GridCheckTest, AGridThatOpensOnACheckColumnEditsNoText)
{
    // The first column is current from the start: it follows the rule of a column entered later.
    AddColumn(QStringLiteral("done"), cbsCheck);
    AddColumn(QStringLiteral("item"));
    const TDBGridOptions original = DefaultGridOptions;
    EXPECT_EQ(FGrid->Options(), original & ~GridOption(dgEditing));
    // F2, Return and a typed character are three ways into the editor; with dgEditing gone none of
    // them opens it.
    Key(Qt::Key_F2);
    Key(Qt::Key_Return);
    Type(QStringLiteral("x"));
    EXPECT_FALSE(FGrid->EditorMode());
    EXPECT_EQ(Field(QStringLiteral("done"))->AsString(), QStringLiteral("True"));
    Key(Qt::Key_Right);
    EXPECT_EQ(FGrid->Options(), original);

    // The same for a grid whose dataset opens after its columns were made.
    TmyDBGrid other(FWindow.get());
    TDataSource source;
    other.Columns()->Add()->SetFieldName(QStringLiteral("done"));
    other.Columns()->Items(0)->SetButtonStyle(cbsCheck);
    // Closing first means the second grid is connected while there are no open fields; the rule
    // has to be applied when the dataset opens.
    FLines->Close();
    source.SetDataSet(FLines);
    other.SetDataSource(&source);
    FLines->Open();
    EXPECT_FALSE(other.HasOption(dgEditing));
}

TEST_F(GridCheckTest, ReadOnlyGridsColumnsAndFieldsKeepTheirValues)
{
    AddColumn(QStringLiteral("item"));
    TmyColumn* check = AddColumn(QStringLiteral("done"), cbsCheck);
    FGrid->SetSelectedIndex(1);
    const struct {
        const char* Name;
        std::function<void(bool)> Set;
    } cases[] = {
        { "grid", [this](bool on) { FGrid->SetReadOnly(on); } },
        { "column", [check](bool on) { check->SetReadOnly(on); } },
        { "field", [this](bool on) { Field(QStringLiteral("done"))->SetReadOnly(on); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Set(true);
        Key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        Click(0, 1);
        EXPECT_TRUE(Field(QStringLiteral("done"))->AsBoolean());
        // The refusal comes before the dataset is touched: it does not even enter edit.
        EXPECT_EQ(FLines->State(), dsBrowse);
        c.Set(false);
        // SetReadOnly(false) leaves an assigned value on the column, which would override the
        // grid. RestoreDefaults removes it, but resets the button style as well, so that has to be
        // set again.
        check->RestoreDefaults();
        check->SetButtonStyle(cbsCheck);
    }
    // A dataset that cannot be edited says so; the value stays.
    FLines->SetReadOnly(true);
    Key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(Field(QStringLiteral("done"))->AsBoolean());
    // Exactly one message in total, so the three cases above refused silently.
    ASSERT_EQ(FUi.Shown().size(), 1);
    EXPECT_EQ(FUi.Shown().front().Kind, QStringLiteral("error"));
}

} // namespace
} // namespace Tarquil::Test
