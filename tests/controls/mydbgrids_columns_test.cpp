/*
 * Checks the grid's column collection: default and assigned values, copying, saving and loading as
 * JSON, and keeping in step with the dataset's fields and with the header. The collection has two
 * states: in csDefault it mirrors the visible fields, and once columns are added or rebuilt it is
 * csCustomized and survives reopening the dataset. A column property that was not assigned is
 * taken from the field or the grid, and AssignedValues records which ones were set. Changes run
 * both ways between collection and header, so widths and order are checked on each side.
 */
#include "gridfixture.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "qstringprint.h"

#include <QBuffer>
#include <QHeaderView>

namespace Tarquil::Test {
namespace {

using GridColumnsTest = GridTest;

TEST_F(GridColumnsTest, NewColumnsHaveTheirDefaultsAndFollowFieldAndGrid)
{
    EXPECT_EQ(FGrid->Options(), 27901u);
    EXPECT_EQ(FGrid->Columns()->State(), csDefault);
    EXPECT_EQ(FGrid->Columns()->Count(), 6); // one per field while default
    // The first added column replaces the six default ones instead of joining them, so the count
    // falls to 1.
    TmyColumn* column = AddColumn(QStringLiteral("qty"));
    EXPECT_EQ(FGrid->Columns()->State(), csCustomized);
    EXPECT_EQ(FGrid->Columns()->Count(), 1);
    EXPECT_EQ(column->ButtonStyle(), cbsAuto);
    EXPECT_EQ(column->DropDownRows(), 7);
    EXPECT_EQ(column->DropDownWidth(), 0);
    EXPECT_TRUE(column->Visible());
    EXPECT_TRUE(column->Expanded());
    EXPECT_EQ(column->Field(), Field(QStringLiteral("qty")));
    EXPECT_EQ(column->Alignment(), taRightJustify); // the numeric field's
    EXPECT_EQ(column->Title()->Caption(), QStringLiteral("qty"));
    EXPECT_EQ(column->Color(), FGrid->Color());
    EXPECT_FALSE(column->ReadOnly());
    // Until ReadOnly is assigned, the column reports the grid's setting.
    FGrid->SetReadOnly(true);
    EXPECT_TRUE(column->ReadOnly());
    column->SetReadOnly(false);
    EXPECT_FALSE(column->ReadOnly()); // assigned wins
    // Assigning false counts as assigning, and it sets only its own bit: reading the color,
    // caption and alignment above marked nothing.
    EXPECT_EQ(column->AssignedValues(), ColumnValue(cvReadOnly));
    // The width of the field's display width in digits, and the header shows it.
    EXPECT_EQ(column->Width(), column->DefaultWidth());
    EXPECT_EQ(FGrid->horizontalHeader()->sectionSize(0), column->Width());
    column->SetWidth(90);
    EXPECT_EQ(FGrid->horizontalHeader()->sectionSize(0), 90);

    // A name without a field is accepted. The caption falls back to the name and the width to 64,
    // as there is no field to measure.
    TmyColumn* missing = AddColumn(QStringLiteral("nosuch"));
    EXPECT_EQ(missing->Field(), nullptr);
    EXPECT_EQ(missing->Title()->Caption(), QStringLiteral("nosuch"));
    EXPECT_EQ(missing->Width(), 64);
}

TEST_F(GridColumnsTest, AssignAndRestoreDefaultsLeaveTheLookupPropertiesAlone)
{
    TmyColumn* source = AddLookupColumn();
    source->SetColor(0x0000FF);
    source->SetWidth(77);
    source->Title()->SetCaption(QStringLiteral("客戶"));
    source->SetPickList({ QStringLiteral("a"), QStringLiteral("b") });
    source->SetDropDownRows(4);
    TmyColumn* target = AddColumn(QStringLiteral("item"));
    // A collection without a grid, to show that copying works outside one.
    TDBGridColumns other(nullptr);
    TmyColumn* lookupTarget = other.Add();
    lookupTarget->SetLookupDataSet(FLines);
    lookupTarget->SetLookupKeyFields(QStringLiteral("id"));
    lookupTarget->SetLookupResultField(QStringLiteral("item"));
    lookupTarget->SetKeyFields(QStringLiteral("qty"));
    lookupTarget->SetDropDownWidth(5);

    // One target has no lookup settings and the other has its own. Assign must leave both as they
    // are, neither filling in the source's nor clearing what is there.
    for (TmyColumn* into : { target, lookupTarget }) {
        // The values are saved before Assign, since they are what the target must still hold
        // afterwards.
        const QPointer<TDataSet> lookup = into->LookupDataSet();
        const QString keys = into->LookupKeyFields(), result = into->LookupResultField(),
                      key = into->KeyFields();
        const int dropDownWidth = into->DropDownWidth();
        into->Assign(*source);
        EXPECT_EQ(into->FieldName(), QStringLiteral("cust"));
        EXPECT_EQ(into->ButtonStyle(), cbsLookup);
        EXPECT_EQ(into->Color(), 0x0000FF);
        EXPECT_EQ(into->Width(), 77);
        EXPECT_EQ(into->Title()->Caption(), QStringLiteral("客戶"));
        EXPECT_EQ(into->PickList(), source->PickList());
        EXPECT_EQ(into->DropDownRows(), 4);
        EXPECT_EQ(into->LookupDataSet(), lookup.data());
        EXPECT_EQ(into->LookupKeyFields(), keys);
        EXPECT_EQ(into->LookupResultField(), result);
        EXPECT_EQ(into->KeyFields(), key);
        EXPECT_EQ(into->DropDownWidth(), dropDownWidth);
    }

    source->RestoreDefaults();
    EXPECT_EQ(source->AssignedValues(), 0u);
    EXPECT_EQ(source->ButtonStyle(), cbsAuto);
    EXPECT_TRUE(source->PickList().isEmpty());
    EXPECT_EQ(source->Title()->Caption(), QStringLiteral("cust"));
    EXPECT_EQ(source->Width(), source->DefaultWidth());
    // Assign copies the row count, but RestoreDefaults does not reset it: 4 stays instead of going
    // back to 7. The drop-down width and the lookup settings are left alone as well.
    EXPECT_EQ(source->DropDownRows(), 4);
    EXPECT_EQ(source->DropDownWidth(), 220);
    EXPECT_EQ(source->LookupDataSet(), FCustomers);
    EXPECT_EQ(source->LookupResultField(), QStringLiteral("id;cname"));
    EXPECT_EQ(source->KeyFields(), QStringLiteral("cust"));
}

TEST_F(GridColumnsTest, TheStreamCarriesEveryStoredPropertyBack)
{
    TmyColumn* lookup = AddLookupColumn();
    lookup->SetDropDownRows(5);
    lookup->Title()->SetCaption(QStringLiteral("客戶"));
    lookup->Title()->SetAlignment(taCenter);
    // The text is split into lines, and the line break at the end adds no empty entry: the list
    // loads back as the single item "4711".
    lookup->SetPickListText(QStringLiteral("4711\r\n"));
    TmyColumn* check = AddColumn(QStringLiteral("done"), cbsCheck);
    check->SetWidth(30);
    check->SetReadOnly(true);
    check->SetVisible(false);
    TGridFont font { QFont(QStringLiteral("Noto Sans CJK TC"), 14), 0x00FF00 };
    check->SetFont(font);

    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    FGrid->Columns()->SaveToStream(stream);
    FGrid->Columns()->Clear();
    // Saving leaves the position at the end of the buffer; without going back to the start,
    // loading would find no data.
    stream.seek(0);
    FGrid->Columns()->LoadFromStream(stream);

    ASSERT_EQ(FGrid->Columns()->Count(), 2);
    TmyColumn* a = FGrid->Columns()->Items(0);
    EXPECT_EQ(a->ButtonStyle(), cbsLookup);
    EXPECT_EQ(a->Field(), Field(QStringLiteral("cust")));
    EXPECT_EQ(a->LookupDataSet(), FCustomers); // found again by its name
    EXPECT_EQ(a->LookupKeyFields(), QStringLiteral("id"));
    EXPECT_EQ(a->LookupResultField(), QStringLiteral("id;cname"));
    EXPECT_EQ(a->KeyFields(), QStringLiteral("cust"));
    EXPECT_EQ(a->DropDownWidth(), 220);
    EXPECT_EQ(a->DropDownRows(), 5);
    EXPECT_EQ(a->Title()->Caption(), QStringLiteral("客戶"));
    EXPECT_EQ(a->Title()->Alignment(), taCenter);
    EXPECT_EQ(a->PickList(), QStringList { QStringLiteral("4711") });
    // Only the title's two settings count as assigned. The pick list, the drop-down rows and the
    // lookup settings travel in the stream without having a bit here.
    EXPECT_EQ(a->AssignedValues(), ColumnValue(cvTitleCaption) | ColumnValue(cvTitleAlignment));
    TmyColumn* b = FGrid->Columns()->Items(1);
    EXPECT_EQ(b->ButtonStyle(), cbsCheck);
    EXPECT_EQ(b->Width(), 30);
    EXPECT_TRUE(b->ReadOnly());
    EXPECT_FALSE(b->Visible());
    // The loaded visibility has reached the view as well, not just the column object.
    EXPECT_TRUE(FGrid->isColumnHidden(1));
    EXPECT_EQ(b->Font(), font);

    // Through a file as well.
    const QString file = FDir.filePath(QStringLiteral("columns.json"));
    FGrid->Columns()->SaveToFile(file);
    FGrid->Columns()->Clear();
    FGrid->Columns()->LoadFromFile(file);
    EXPECT_EQ(FGrid->Columns()->Count(), 2);
}

TEST_F(GridColumnsTest, ABadStreamIsRefusedAndTheColumnsStay)
{
    AddColumn(QStringLiteral("item"));
    // Reason is searched for within the message, so it may be only a part of it; for text that is
    // not JSON just the fixed beginning is compared. Paths in the messages count columns from 0.
    const struct {
        const char* Name;
        QByteArray Text;
        const char* Reason;
    } cases[] = {
        { "not JSON", "{\"Columns\": [", "Invalid column stream: " },
        { "no list", "{\"Rows\": []}", "no Columns list" },
        { "unknown property", "{\"Columns\": [{\"FieldName\": \"qty\", \"Colour\": 1}]}",
            "property Columns[0].Colour does not exist" },
        { "bad enumeration", "{\"Columns\": [{\"ButtonStyle\": \"cbsRadio\"}]}",
            "Columns[0].ButtonStyle has the invalid value 'cbsRadio'" },
        { "wrong type", "{\"Columns\": [{}, {\"Width\": \"wide\"}]}",
            "Columns[1].Width has a value of the wrong type" },
        { "bad font", "{\"Columns\": [{\"Title\": {\"Font\": 3}}]}", "Columns[0].Title.Font is not a font" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QBuffer stream;
        // The data has to be set before the buffer is opened, as QBuffer ignores setData while it
        // is open.
        stream.setData(c.Text);
        stream.open(QIODevice::ReadOnly);
        try {
            FGrid->Columns()->LoadFromStream(stream);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Reason))) << e.Message().toStdString();
        }
        // In the wrong type case the first entry is valid and only the second fails, yet the old
        // column is still there: the stream is checked in full before the collection is replaced.
        ASSERT_EQ(FGrid->Columns()->Count(), 1);
        EXPECT_EQ(FGrid->Columns()->Items(0)->FieldName(), QStringLiteral("item"));
    }
    // A file that cannot be opened raises EInvalidOperation, while bad content raises
    // EConvertError.
    EXPECT_THROW(
        FGrid->Columns()->LoadFromFile(FDir.filePath(QStringLiteral("none.json"))), EInvalidOperation);
}

TEST_F(GridColumnsTest, LookupSettersNeitherRepaintNorRelayTheGrid)
{
    TmyColumn* column = AddLookupColumn();
    // Lets the layout and painting caused by adding the column finish, so they are not counted
    // against the setters.
    Settle();
    TRecordingStyle style;
    FGrid->setStyle(&style);
    // Changing the style causes painting of its own. It is drawn here and then cleared, which
    // leaves an empty record to start from.
    FGrid->viewport()->repaint();
    style.Drawn.clear();
    column->SetDropDownWidth(300);
    column->SetLookupDataSet(FLines);
    column->SetLookupKeyFields(QStringLiteral("id"));
    column->SetLookupResultField(QStringLiteral("item"));
    column->SetKeyFields(QStringLiteral("qty"));
    // A repaint may be queued and not immediate, so pending work has to run before the record can
    // be called empty.
    Settle();
    EXPECT_TRUE(style.Drawn.empty());
    // Also the counter-check: it shows that the recorder does notice a repaint.
    column->SetButtonStyle(cbsCheck); // the button style lays the grid out again
    Settle();
    EXPECT_FALSE(style.Drawn.empty());
    // The style is a local that the grid does not own, so it is taken off before the test ends.
    FGrid->setStyle(nullptr);
}

TEST_F(GridColumnsTest, ColumnsFollowTheHeaderWhenMovedOrResized)
{
    AddColumn(QStringLiteral("id"));
    AddColumn(QStringLiteral("item"));
    AddColumn(QStringLiteral("qty"));
    std::vector<std::pair<int, int>> moved;
    FGrid->OnColumnMoved = [&](QObject* sender, int from, int to) {
        EXPECT_EQ(sender, FGrid);
        moved.emplace_back(from, to);
    };
    FGrid->SetSelectedIndex(2);
    FGrid->horizontalHeader()->moveSection(2, 0); // as a drag of the title does
    // One event only: putting the header's own section order back afterwards is not reported as a
    // second move.
    EXPECT_EQ(moved, (std::vector<std::pair<int, int>> { { 2, 0 } }));
    EXPECT_EQ(FGrid->Columns()->Items(0)->FieldName(), QStringLiteral("qty"));
    // The move is carried over into the collection and the header returns to its natural order. If
    // it kept its moved section too, the columns would be shifted twice.
    EXPECT_EQ(FGrid->horizontalHeader()->visualIndex(0), 0); // the header shows the collection's order
    EXPECT_EQ(FGrid->SelectedIndex(), 0); // the current column went along
    EXPECT_EQ(FGrid->SelectedField(), Field(QStringLiteral("qty")));

    FGrid->horizontalHeader()->resizeSection(1, 123);
    EXPECT_EQ(FGrid->Columns()->Items(1)->Width(), 123);
    // A width set by dragging counts as assigned, just as one set through SetWidth.
    EXPECT_TRUE(FGrid->Columns()->Items(1)->AssignedValues() & ColumnValue(cvWidth));

    std::vector<QString> clicked;
    FGrid->OnTitleClick = [&](QObject*, TmyColumn* column) { clicked.push_back(column->FieldName()); };
    // After the move the columns are qty, id and item, so section 1 is id. The second click, on
    // item, comes after dgTitleClick is removed and adds nothing.
    emit FGrid->horizontalHeader()->sectionClicked(1);
    FGrid->SetOptions(FGrid->Options() & ~GridOption(dgTitleClick));
    emit FGrid->horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(clicked, std::vector<QString> { QStringLiteral("id") });
}

TEST_F(GridColumnsTest, DefaultColumnsFollowTheFieldsUntilColumnsAreGiven)
{
    Field(QStringLiteral("flag"))->SetVisible(false);
    // The hidden field flag gets no default column, which leaves five of the six fields.
    FGrid->Columns()->RebuildDefaults();
    EXPECT_EQ(FGrid->Columns()->Count(), 5); // the visible fields
    FGrid->Columns()->RebuildColumns(); // customized, one per field
    EXPECT_EQ(FGrid->Columns()->State(), csCustomized);
    // RebuildColumns takes in hidden fields too, unlike the defaults.
    EXPECT_EQ(FGrid->Columns()->Count(), 6);
    // Removes the column for id, so item moves up to index 0.
    FGrid->Columns()->Delete(0);
    Reopen();
    EXPECT_EQ(FGrid->Columns()->Count(), 5); // given columns stay
    EXPECT_EQ(FGrid->Columns()->Items(0)->Field(), Field(QStringLiteral("item")));
    FGrid->Columns()->SetState(csDefault);
    EXPECT_EQ(FGrid->Columns()->Count(), 6);
    FGrid->Columns()->Clear(); // no columns at all is a choice too
    Reopen();
    // An empty customized collection is not taken for an unset one: reopening does not bring the
    // default columns back.
    EXPECT_EQ(FGrid->Columns()->Count(), 0);
    EXPECT_EQ(FGrid->model()->columnCount(), 0);

    // The grid's Columns setter copies.
    TDBGridColumns given(nullptr);
    given.Add()->SetFieldName(QStringLiteral("qty"));
    FGrid->SetColumns(given);
    ASSERT_EQ(FGrid->Columns()->Count(), 1);
    // The copied column is bound to the grid's field, although the collection it came from had no
    // grid.
    EXPECT_EQ(FGrid->Columns()->Items(0)->Field(), Field(QStringLiteral("qty")));
    // Valid indexes end at Count() - 1, which is 0 here.
    EXPECT_THROW(FGrid->Columns()->Items(1), ERangeError);
}

TEST_F(GridColumnsTest, PublishedPropertiesReachTheGrid)
{
    TDataSource other;
    EXPECT_EQ(FGrid->property("DataSource").value<QObject*>(), FSource);
    // setProperty returns true only for a property declared in the class; an unknown name would
    // merely create a dynamic property and return false.
    EXPECT_TRUE(FGrid->setProperty("DataSource", QVariant::fromValue<QObject*>(&other)));
    EXPECT_EQ(FGrid->DataSource(), &other);
    EXPECT_TRUE(FGrid->setProperty("Hint", QStringLiteral("訂單")));
    EXPECT_EQ(FGrid->Hint(), QStringLiteral("訂單"));
    EXPECT_TRUE(FGrid->setProperty("Color", 0x00FFFF)); // yellow as a TColor
    EXPECT_EQ(FGrid->Color(), 0x00FFFF);
    // A TColor keeps red in its lowest byte and blue in its third: 0x00FFFF is red 255, green 255,
    // blue 0.
    EXPECT_EQ(FGrid->viewport()->palette().color(QPalette::Base), QColor(255, 255, 0));
    EXPECT_EQ(FGrid->property("Options").toInt(), 27901);
    // The source is a local that is gone when the test body ends, so the grid is detached from it
    // first.
    FGrid->SetDataSource(nullptr);
}

} // namespace
} // namespace Tarquil::Test
