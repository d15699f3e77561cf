/*
 * Checks how grid elements of a card become grid widgets, by loading small XML documents over a
 * temporary SQLite database and inspecting the widgets offscreen. The base fixture fills two
 * tables, runs a card as an open window and offers helpers that find the grid, move its column and
 * send it key and mouse events. One derived fixture skips the widgets and asks the card directly
 * for the colours its rules give each record; another paints a real grid through a recording style
 * and reads back what was drawn. The tests share the document, the connection and the table rows,
 * so expected values such as 7 or 'cups' come from the rows inserted in SetUp. Tear-down order
 * matters, because windows, document and connection refer to one another.
 */
#include "controls/mydbgrids.h"
#include "controls/mydbgrids_inplace.h"
#include "expr/myexp.h"
#include "forms/myfrm.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "recordingstyle.h"
#include "runtimefixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace Tarquil::Test {
namespace {

// Cards with grids on a SQLite database, run as modeless windows (offscreen) that stay open:
//   lines: id, code VARCHAR(5), item VARCHAR(20), qty, done BOOLEAN, prod (a product's id)
//   prods: prodid, pname
class GridElementTest : public RuntimeTest {
protected:
    // Makes the database and hands it to the document as a raw pointer, so the fixture keeps
    // ownership of the connection. Both tables must be filled before a card is loaded, since the
    // cards open them when they run.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FConnection = ConnectSqlite(FDir.filePath(QStringLiteral("grid.db")));
        FZib->FDriver = QStringLiteral("LOCAL");
        FZib->Connection = FConnection.get();
        FConnection->ExecDirect(
            QStringLiteral("CREATE TABLE prods (prodid VARCHAR(6) PRIMARY KEY, pname VARCHAR(20))"));
        FConnection->ExecDirect(
            QStringLiteral("INSERT INTO prods VALUES ('P1', 'Oolong'), ('P2', 'Black'), ('P3', 'Green')"));
        FConnection->ExecDirect(
            QStringLiteral("CREATE TABLE lines (id INTEGER PRIMARY KEY, code VARCHAR(5),"
                           " item VARCHAR(20), qty INTEGER, done BOOLEAN, prod VARCHAR(6))"));
        // The tests quote these rows: qty is 2, 7, 9 for records 1, 2, 3, so a condition such as
        // qty > 5 splits them one against two. The third row leaves done NULL, so a check box
        // column also meets a value that is neither true nor false.
        FConnection->ExecDirect(
            QStringLiteral("INSERT INTO lines VALUES (1, 'A1', 'tea', 2, 1, 'P1'),"
                           " (2, 'B2', 'cups', 7, 0, 'P2'), (3, 'C3', 'pot', 9, NULL, 'P3')"));
    }
    // The document holds a raw pointer to FConnection, and FZib is a base class member that would
    // otherwise be destroyed after it. Resetting it here ends the document while the connection
    // still exists.
    void TearDown() override
    {
        // The modeless windows are still open at this point and their grids show the document's
        // datasets, so they go before the document does.
        DeleteOpenForms();
        FZib.reset();
    }

    // Runs card "c" (its body inside the table `ln` on lines) as a window that stays open; `cards`
    // are further cards of the document. The document's first card runs nothing.
    TCard* Open(const QString& body, const QString& cards = {})
    {
        FZib->LoadFromString(QStringLiteral("<wml><card id='start' type='SUB'/><card id='c'>"
                                            "<dbtable name='ln' tablename='lines' indexfieldnames='id'/>")
            + body + QStringLiteral("</card>") + cards + QStringLiteral("</wml>"));
        // This runs the empty start card; card c is then started by hand, which gives the test its
        // TCard while the window stays open.
        FZib->Run();
        TCard* card = FZib->Deck()->Card(FZib->Deck()->IndexOf(QStringLiteral("c")));
        card->FMyStyle = QStringLiteral("XYZ");
        card->Run(nullptr);
        if (card->Form.NEO) {
            // Qt reports a focus widget only for the active window, so without activating the form
            // and letting the events through, Key would find nothing to send to.
            card->Form.NEO->activateWindow();
            QApplication::processEvents();
        }
        return card;
    }
    // A grid of the card's form by name; the first grid when no name is given.
    static TmyDBGrid* GridOf(const TCard* card, const QString& name = {})
    {
        // A card that made no window gives null, so callers assert on the result before using it.
        if (!card->Form.NEO)
            return nullptr;
        return name.isEmpty() ? card->Form.NEO->findChild<TmyDBGrid*>()
                              : card->Form.NEO->findChild<TmyDBGrid*>(name);
    }
    // Looks the table up by name at each call instead of keeping a pointer, because loading
    // another document replaces the datasets. Null when no dataset of that name exists.
    TDataSet* Lines() const
    {
        const int index = FZib->DataSets.IndexOf(QStringLiteral("ln"));
        return index >= 0 ? qobject_cast<TDataSet*>(FZib->DataSets.Objects(index)) : nullptr;
    }
    // A variable's text; empty when it was never set.
    QString Var(const QString& name) const
    {
        const Value value = FZib->Evaluator()->GetVar(name);
        return value.IsNull() ? QString() : value.AsString();
    }
    // Sends a key press, without a release, straight to the widget that has the focus, so its
    // handlers have run when this returns. The focus may be the grid, its in-place editor or
    // something else, depending on what earlier keys did. A failed assertion here leaves this
    // helper but not the calling test.
    static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &event);
    }
    // Focus on the grid, with the given column current.
    static void Enter(TmyDBGrid* grid, int column)
    {
        grid->setFocus();
        QApplication::processEvents();
        grid->SetSelectedIndex(column);
    }
    // Double-clicks the middle of the first record's first cell. The event goes to the viewport,
    // because that is the widget that receives the mouse in a Qt item view, and visualRect is
    // given in its coordinates.
    static void DoubleClick(TmyDBGrid* grid)
    {
        const QPointF at(grid->visualRect(grid->model()->index(0, 0)).center());
        QMouseEvent event(QEvent::MouseButtonDblClick, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &event);
    }
    // The width of one digit is the unit in which column and drop-down widths are counted.
    static int Digit(const QFont& font) { return TCard::TextWidth(font, QStringLiteral("0")); }

    // Declared before the connection and therefore destroyed after it, so the database file is
    // closed before its folder is removed.
    QTemporaryDir FDir;
    std::unique_ptr<TConnection> FConnection;
};

// Seven children that could give columns or be passed over yield four columns: the unknown field
// is logged, while the column without a field and the label are skipped. The accepted ones keep
// document order, with item and column mixed.
TEST_F(GridElementTest, BuildsPlainCheckBoxLookupAndButtonColumns)
{
    TCard* card
        = Open(QStringLiteral("<datasource name='ds' dataset='ln'>"
                              "<dbgrid multiselect='' yy='7'>"
                              "<column field='QTY'/>"
                              "<column field='done' type='checkbox' title='Done'/>"
                              "<column field='prod' lookup='prods;prodid;pname'>"
                              "<onevent type='onenter'><setvar name='x' value='1'/></onevent></column>"
                              "<item field='item' oncustomdlg=' #dlg '/>"
                              "<column field='nosuch'/><column title='no field'/><label>skipped</label>"
                              "</dbgrid></datasource>"));
    TmyDBGrid* grid = GridOf(card);
    ASSERT_NE(grid, nullptr);
    // An unnamed grid gets a name derived from its tag. Child 0 of the card is the dbtable and
    // child 1 the datasource, whose first child is the grid.
    EXPECT_EQ(grid->objectName(), FZib->DefaultName(card->MyTag->ChildNodes()[1]->FirstChild()));
    EXPECT_TRUE(grid->objectName().startsWith(u'A'));
    EXPECT_EQ(grid->parentWidget(), card->Form.RecordPanel.data());
    EXPECT_TRUE(grid->isVisible());
    EXPECT_EQ(Lines()->Grid(), grid);
    // The attribute is present but empty in the document, so its presence alone turns the option
    // on.
    EXPECT_TRUE(grid->HasOption(dgMultiSelect));
    EXPECT_EQ(grid->Font().Face.pointSize(), 10);
    EXPECT_TRUE(LogText().contains(QStringLiteral("Field not found: nosuch")));

    TDBGridColumns* columns = grid->Columns();
    ASSERT_EQ(columns->Count(), 4);
    const TmyColumnButtonStyle styles[] = { cbsAuto, cbsCheck, cbsLookup, cbsEllipsis };
    const char* fields[] = { "qty", "done", "prod", "item" };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(columns->Items(i)->ButtonStyle(), styles[i]) << i;
        EXPECT_EQ(columns->Items(i)->FieldName(), QString::fromLatin1(fields[i])) << i;
        EXPECT_EQ(columns->Items(i)->Title()->Alignment(), taCenter) << i;
    }
    // Without a title the caption is the field's name as the table spells it, although the
    // document wrote QTY.
    EXPECT_EQ(columns->Items(0)->Title()->Caption(), QStringLiteral("qty"));
    EXPECT_EQ(columns->Items(1)->Title()->Caption(), QStringLiteral("Done"));

    TmyColumn* lookup = columns->Items(2);
    TDataSet* list = lookup->LookupDataSet();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->FieldCount(), 2);
    EXPECT_EQ(lookup->LookupKeyFields(), QStringLiteral("prodid"));
    // The key field is put in front of the field asked for, so the drop-down lists both, and its
    // width below adds up both display widths plus 30 pixels.
    EXPECT_EQ(lookup->LookupResultField(), QStringLiteral("prodid;pname"));
    EXPECT_EQ(lookup->KeyFields(), QStringLiteral("prod"));
    EXPECT_EQ(lookup->DropDownWidth(),
        Digit(card->Form.NEO->font()) * (list->Fields(0)->DisplayWidth() + list->Fields(1)->DisplayWidth())
            + 30);
    // A lookup column carries its identity in PickListText, and the card files the column's events
    // under that identity followed by the event's name. The button column uses the same property
    // for its target, kept with its blanks; they are dropped when the button is pressed.
    EXPECT_EQ(lookup->PickListText(), TCard::ColumnIdentity(lookup));
    EXPECT_GE(card->EventIndex(TCard::ColumnIdentity(lookup) + QStringLiteral("onenter")), 0);
    EXPECT_EQ(columns->Items(3)->PickListText(), QStringLiteral(" #dlg "));

    // Handlers are attached where the document gives them work: the lookup has an onenter but no
    // onexit, and no colour or ondblclick appears, so those three stay empty.
    EXPECT_TRUE(bool(grid->OnKeyDown));
    EXPECT_TRUE(bool(grid->OnColEnter));
    EXPECT_FALSE(bool(grid->OnColExit));
    EXPECT_TRUE(bool(grid->OnEditButtonClick));
    EXPECT_FALSE(bool(grid->OnDrawColumnCell));
    EXPECT_FALSE(bool(grid->OnDblClick));
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

// A column is as wide as the larger of its title and its size, in digits of the grid's font, plus
// 2 pixels. A size attribute takes the place of the field's own size, so item falls from 20 to 12,
// but a longer title still wins: size 2 with a ten-character title gives 10.
TEST_F(GridElementTest, ColumnWidthsCountTitleBytesAndFieldSizes)
{
    struct TCase {
        const char* Title;
        const char* Column;
        int Characters;
    };
    // The first title has four characters that count two each, so 8 beats the field's 5; counting
    // characters would give 5 and counting UTF-8 bytes 12.
    const TCase cases[] = {
        { "four double-byte characters on a field of size 5", "field='code' title='品名規格'", 8 },
        { "a size under the title's length", "field='code' size='2' title='ten chars!'", 10 },
        { "the field's size over its label", "field='item'", 20 },
        { "a size given", "field='item' size='12'", 12 },
        { "a larger font", "field='code' title='ab'", 5 },
    };
    QString body = QStringLiteral("<datasource name='ds' dataset='ln'>");
    // All cases sit as grids g0 to g4 in one card, the index tying each grid to its row. Only the
    // last sets a font size, so its width is measured with a wider digit.
    for (int i = 0; i < int(std::size(cases)); ++i)
        body += QStringLiteral("<dbgrid name='g%1' %2><column %3/></dbgrid>")
                    .arg(i)
                    .arg(i == 4 ? QStringLiteral("fontsize='20'") : QString())
                    .arg(QString::fromUtf8(cases[i].Column));
    TCard* card = Open(body + QStringLiteral("</datasource>"));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].Title);
        TmyDBGrid* grid = GridOf(card, QStringLiteral("g%1").arg(i));
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->Columns()->Count(), 1);
        EXPECT_EQ(grid->Columns()->Items(0)->Width(), Digit(grid->Font().Face) * cases[i].Characters + 2);
    }
    EXPECT_EQ(GridOf(card, QStringLiteral("g4"))->Font().Face.pointSize(), 20);
}

// A grid without children shows a column for each field of the table. Once a column child is
// present the defaults are gone, even if its field does not exist, so the grid named none ends up
// with no columns at all. A canvas child adds no column to the count.
TEST_F(GridElementTest, ChildrenReplaceTheDefaultColumns)
{
    TCard* card
        = Open(QStringLiteral("<datasource name='ds' dataset='ln'><dbgrid name='all'/>"
                              "<dbgrid name='none'><column field='nosuch'/></dbgrid>"
                              "<dbgrid name='one'><canvas/><column field='item'/></dbgrid>"
                              "<dbgrid name='item'><item field='qty' color='1'/></dbgrid></datasource>"));
    EXPECT_EQ(GridOf(card, QStringLiteral("all"))->Columns()->Count(), Lines()->FieldCount());
    EXPECT_EQ(GridOf(card, QStringLiteral("none"))->Columns()->Count(), 0);
    TmyDBGrid* one = GridOf(card, QStringLiteral("one"));
    ASSERT_EQ(one->Columns()->Count(), 1);
    // A canvas alone switches the drawing handler on, and so does an item's colour.
    EXPECT_TRUE(bool(one->OnDrawColumnCell));
    EXPECT_TRUE(bool(GridOf(card, QStringLiteral("item"))->OnDrawColumnCell));
    EXPECT_FALSE(bool(GridOf(card, QStringLiteral("all"))->OnDrawColumnCell));
}

// Grids are stacked 2 pixels apart, and a share is taken of the 600 pixels the widest one needs.
// The second starts at 40 + 2 = 42 and is 300 wide; the third starts at 42 + 30 + 2 = 74 and,
// having no width, takes the whole line.
TEST_F(GridElementTest, GridsTakeWholeLinesAndShares)
{
    TCard* card
        = Open(QStringLiteral("<datasource name='ds' dataset='ln'>"
                              "<dbgrid name='wide' width='600' height='40'/>"
                              "<dbgrid name='half' width='50%' height='30'/>"
                              "<dbgrid name='whole' height='20'/>"
                              "<dbgrid name='loose' parent='' width='70' height='20'/></datasource>"));
    TmyDBGrid* wide = GridOf(card, QStringLiteral("wide"));
    TmyDBGrid* half = GridOf(card, QStringLiteral("half"));
    TmyDBGrid* whole = GridOf(card, QStringLiteral("whole"));
    TmyDBGrid* loose = GridOf(card, QStringLiteral("loose"));
    ASSERT_TRUE(wide && half && whole && loose);
    EXPECT_EQ(wide->geometry(), QRect(0, 0, 600, 40));
    EXPECT_EQ(half->geometry(), QRect(0, 42, 300, 30));
    EXPECT_EQ(whole->geometry(), QRect(0, 74, 600, 20));
    // With `parent` the grid is left unplaced: no layout entry, not on the record panel, not shown.
    EXPECT_EQ(loose->parentWidget(), card->Form.NEO.data());
    EXPECT_FALSE(loose->isVisible());
    QStringList grids;
    for (const TLayoutEntry& entry : card->Layout().Entries())
        if (entry.Kind == QLatin1String("DBGRID"))
            grids << entry.Value;
    EXPECT_EQ(grids, QStringList({ "600", "50%", "100%" }));
}

// A card of type SUB has no form, so its grid element makes no widget and reports nothing. In a
// form, a grid outside a datasource is reported to the user once per element, and the rest of the
// card still runs.
TEST_F(GridElementTest, OutsideFormModeOrEveryDataSourceNoGrid)
{
    FZib->LoadFromString(QStringLiteral("<wml><card id='c' type='SUB'><dbtable name='ln' tablename='lines'/>"
                                        "<datasource name='ds' dataset='ln'><dbgrid name='g'/></datasource>"
                                        "</card></wml>"));
    EXPECT_EQ(FZib->Run(), QString());
    const QWidgetList widgets = QApplication::allWidgets();
    EXPECT_FALSE(std::any_of(
        widgets.begin(), widgets.end(), [](QWidget* w) { return qobject_cast<TmyDBGrid*>(w) != nullptr; }));
    EXPECT_TRUE(FUi.Shown().isEmpty());

    TCard* card = Open(QStringLiteral("<dbgrid name='g' yy='12'/><dbgrid name='h' yy='13'/>after"));
    ASSERT_TRUE(card->Form.NEO);
    EXPECT_EQ(GridOf(card), nullptr);
    ASSERT_EQ(FUi.Shown().size(), 2);
    // The line number in the message comes from the element's yy attribute, which the document
    // sets to 12 here.
    EXPECT_TRUE(FUi.Shown()[0].Text.contains(QStringLiteral("(line 12)")))
        << FUi.Shown()[0].Text.toStdString();
    // The card goes on.
    EXPECT_FALSE(card->RunState.IsExit);
}

TEST_F(GridElementTest, TwoGridsKeepTheirEventsApart)
{
    TCard* card
        = Open(QStringLiteral("<datasource name='ds' dataset='ln'>"
                              "<dbgrid><onevent type='ondblclick'><setvar name='hit' value=\"'first'\"/>"
                              "</onevent></dbgrid>"
                              "<dbgrid><onevent type='ondblclick'><setvar name='hit' value=\"'second'\"/>"
                              "</onevent></dbgrid></datasource>"));
    const QList<TmyDBGrid*> grids = card->Form.NEO->findChildren<TmyDBGrid*>();
    ASSERT_EQ(grids.size(), 2);
    EXPECT_NE(grids[0]->objectName(), grids[1]->objectName());
    // The second grid is clicked first: if both shared one handler, or the names clashed, one of
    // the two clicks would leave the other grid's text in hit.
    DoubleClick(grids[1]);
    EXPECT_EQ(Var(QStringLiteral("hit")), QStringLiteral("second"));
    DoubleClick(grids[0]);
    EXPECT_EQ(Var(QStringLiteral("hit")), QStringLiteral("first"));
}

// The events read ln.prod from the record, so they show whether the chosen key was already stored
// when they ran. On closing the list and on leaving the column they must see the new key, not the
// P1 that was there on entry.
TEST_F(GridElementTest, LookupColumnEventsSeeTheRecordAsWritten)
{
    TCard* card = Open(
        QStringLiteral("<datasource name='ds' dataset='ln'><dbgrid name='g'><column field='item'/>"
                       "<column field='prod' lookup='prods;prodid;pname'>"
                       "<onevent type='onenter'><setvar name='entered' value='ln.prod'/></onevent>"
                       "<onevent type='oncloseup'><setvar name='closed' value='ln.prod'/></onevent>"
                       "<onevent type='onexit'><setvar name='left' value='ln.prod'/></onevent></column>"
                       "<column field='qty'/></dbgrid></datasource>"));
    TmyDBGrid* grid = GridOf(card);
    ASSERT_NE(grid, nullptr);
    Enter(grid, 1);
    EXPECT_EQ(Var(QStringLiteral("entered")), QStringLiteral("P1"));
    EXPECT_EQ(Var(QStringLiteral("left")), QString());

    Key(Qt::Key_F2);
    ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->isVisible());
    // The first Down opens the list and must not move the grid to the next record, hence the check
    // that record 1 is still current. The second Down moves within the list and Return takes the
    // entry.
    Key(Qt::Key_Down);
    ASSERT_TRUE(grid->InplaceEditor()->ListVisible());
    EXPECT_EQ(Lines()->RecNo(), 1);
    Key(Qt::Key_Down);
    Key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    const QString chosen = Lines()->FieldByName(QStringLiteral("prod"))->AsString();
    EXPECT_NE(chosen, QStringLiteral("P1"));
    EXPECT_EQ(Var(QStringLiteral("closed")), chosen);

    grid->SetSelectedIndex(2);
    EXPECT_EQ(Var(QStringLiteral("left")), chosen);
    // Another column raises nothing of the lookup column's.
    FZib->Evaluator()->SetVar(QStringLiteral("left"), Value(QString()));
    grid->SetSelectedIndex(0);
    EXPECT_EQ(Var(QStringLiteral("left")), QString());
}

// The target is trimmed, its card opens as a dialog, and the parameter is evaluated against the
// current record. After one Next that record has id 2, so the dialog sees which as 2.
TEST_F(GridElementTest, TheColumnButtonFollowsItsHref)
{
    TCard* card = Open(QStringLiteral("<datasource name='ds' dataset='ln'><dbgrid>"
                                      "<column field='item' oncustomdlg='  #pick?which=ln.id  '/></dbgrid>"
                                      "</datasource>"),
        QStringLiteral("<card id='pick' title='Pick'><param name='which'/>$which</card>"));
    TmyDBGrid* grid = GridOf(card);
    ASSERT_NE(grid, nullptr);
    QString seen;
    // The answer is set before the key is sent, because it runs while the dialog is open; the
    // title and the variable are captured at that moment.
    FUi.AnswerDialog(
        [&](QDialog& dialog) { seen = dialog.windowTitle() + u':' + Var(QStringLiteral("which")); });
    Enter(grid, 0);
    Lines()->Next();
    Key(Qt::Key_F2);
    ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->isVisible());
    Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(seen, QStringLiteral("Pick:2"));
}

// F4 copies one field at a time from the record that was current when Insert was pressed, then
// moves one column on. From the cups record, the first F4 fills qty with 7 and goes to column 1,
// the second fills item with cups and goes to column 2, and the new record remains unposted.
TEST_F(GridElementTest, EnterMovesOnAndF4RepeatsTheRecordOfTheLastInsert)
{
    TCard* card = Open(QStringLiteral("<datasource name='ds' dataset='ln'><dbgrid>"
                                      "<column field='qty'/><column field='item'/><column field='code'/>"
                                      "</dbgrid></datasource>"));
    TmyDBGrid* grid = GridOf(card);
    ASSERT_NE(grid, nullptr);
    TDataSet* lines = Lines();
    Enter(grid, 0);
    Key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // Pending events are processed before the column is read, so a move that is queued rather than
    // made at once is seen too.
    QApplication::processEvents();
    EXPECT_EQ(grid->SelectedIndex(), 1);

    // No insert yet: F4 has nothing to repeat.
    Key(Qt::Key_F4);
    QApplication::processEvents();
    EXPECT_EQ(lines->State(), dsBrowse);
    EXPECT_EQ(lines->FieldByName(QStringLiteral("item"))->AsString(), QStringLiteral("tea"));
    EXPECT_EQ(grid->SelectedIndex(), 1);

    lines->Next(); // cups, 7
    Key(Qt::Key_Insert);
    ASSERT_EQ(lines->State(), dsInsert);
    grid->SetSelectedIndex(0);
    Key(Qt::Key_F4);
    QApplication::processEvents();
    EXPECT_EQ(lines->FieldByName(QStringLiteral("qty"))->AsInteger(), 7);
    EXPECT_EQ(grid->SelectedIndex(), 1);
    Key(Qt::Key_F4);
    QApplication::processEvents();
    EXPECT_EQ(lines->FieldByName(QStringLiteral("item"))->AsString(), QStringLiteral("cups"));
    EXPECT_EQ(lines->State(), dsInsert);
    EXPECT_EQ(grid->SelectedIndex(), 2);
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

// The rules of a grid read by the element, without painting.
class GridRulesTest : public GridElementTest {
protected:
    // Colours the rules give each record, as "font/brush" ("-" where no rule set one).
    QStringList Resolve(TGridColorRules& rules, const QString& field)
    {
        // The result has one entry per record, in the table's order. The row context is not passed
        // on: it takes effect by being alive while the rules read fields such as ln.qty, so it
        // must be created before the colours are asked for.
        QStringList out;
        TDataSet* lines = Lines();
        for (int row = 0; row < lines->RecordCount(); ++row) {
            TRowContext context(lines, row);
            const TCellColors colors = FCard->GridCellColors(rules, field);
            out << (colors.Font ? Value(int32_t(*colors.Font)).AsString() : QStringLiteral("-")) + u'/'
                    + (colors.Brush ? Value(int32_t(*colors.Brush)).AsString() : QStringLiteral("-"));
        }
        return out;
    }
    // The base set-up comes first, since the card opened here reads the tables it creates. FCard
    // belongs to the document's deck and is valid as long as this document stays loaded.
    void SetUp() override
    {
        GridElementTest::SetUp();
        FZib->LoadFromString(
            QStringLiteral("<wml><card id='start' type='SUB'/>"
                           "<card id='c' type='SUB'><dbtable name='ln' tablename='lines'/></card></wml>"));
        FZib->Run();
        // A statement card whose data stays open after its run.
        FCard = FZib->Deck()->Card(1);
        FCard->FMyStyle = QStringLiteral("XYZ");
        FCard->Run(nullptr);
    }
    TCard* FCard = nullptr;
};

// Rules are applied in order and a later one that holds replaces the colour it sets. With 255
// first and 65280 where qty > 5, record 1 (qty 2) keeps 255 while records 2 and 3 get 65280. A
// rule with no field applies to each column, including one that has no field itself.
TEST_F(GridRulesTest, LaterRulesOverrideAndConditionsHoldPerRecord)
{
    struct TCase {
        const char* Title;
        std::vector<TGridColorRule> Rules;
        const char* Field;
        QStringList Expected; // records 1, 2, 3 (qty 2, 7, 9)
    };
    // A rule is written as field, text colour, fill colour, condition and, where a test needs it,
    // source line. An empty condition holds for each record. An interpolated one is expanded per
    // record first: $ln.qty = 7 becomes 2 = 7, then 7 = 7, then 9 = 7, so only record 2 is
    // coloured.
    const TCase cases[] = {
        { "two rules on one field, the later one conditional",
            { { "qty", "255", "", "" }, { "qty", "65280", "", "ln.qty > 5" } }, "qty",
            { "255/-", "65280/-", "65280/-" } },
        { "a false condition leaves the earlier rule",
            { { "qty", "255", "", "" }, { "qty", "1", "2", "ln.id = 9" } }, "qty",
            { "255/-", "255/-", "255/-" } },
        { "a rule without field on every column", { { "", "", "$(ln.id * 100)", "" } }, "item",
            { "-/100", "-/200", "-/300" } },
        { "an interpolated condition", { { "item", "16711680", "", "$ln.qty = 7" } }, "item",
            { "-/-", "16711680/-", "-/-" } },
        { "a rule's field matches with letter case", { { "QTY", "255", "", "" } }, "qty",
            { "-/-", "-/-", "-/-" } },
        { "a rule on another field", { { "item", "255", "", "" } }, "qty", { "-/-", "-/-", "-/-" } },
        { "a column without a field", { { "qty", "255", "", "" }, { "", "", "3", "" } }, "",
            { "-/3", "-/3", "-/3" } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // Resolving takes the rules by non-const reference, so each case gets its own copy.
        TGridColorRules rules { QStringLiteral("g"), c.Rules };
        EXPECT_EQ(Resolve(rules, QString::fromLatin1(c.Field)), c.Expected);
    }
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

// Four rules fail in different ways: a broken expression, a condition that is text, an unknown
// function and a colour that is not a number. Each is skipped and the first rule's 255 stands.
TEST_F(GridRulesTest, AFailingRuleIsLoggedOnceAndAppliesNowhere)
{
    TGridColorRules rules { QStringLiteral("g"),
        { { "qty", "255", "", "" }, { "qty", "(1 +", "", "", 31 }, { "qty", "", "1", "'abc'", 32 },
            { "qty", "$(nosuch(1))", "", "", 33 }, { "qty", "'red'", "", "", 34 } } };
    // The same rules object goes through all three passes. That makes nine evaluations over three
    // records, yet one log line per failing rule, so a grid that repaints often does not flood the
    // log.
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(Resolve(rules, QStringLiteral("qty")), QStringList({ "255/-", "255/-", "255/-" }));
    const QString log = LogText();
    for (const char* line : { "(line 31)", "(line 32)", "(line 33)", "(line 34)" })
        EXPECT_EQ(log.count(QString::fromLatin1(line)), 1) << line << "\n" << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("g: colour rule failed: ")));
    EXPECT_TRUE(FUi.Shown().isEmpty());
    // The failures go to the log alone, neither to the user nor into the document's output.
    EXPECT_EQ(FZib->HTML, QString());
}

class GridPaintRulesTest : public GridElementTest {
protected:
    // What the grid's cells are drawn with, through the recording style.
    std::vector<TDrawn> Paint(TmyDBGrid* grid)
    {
        // A widget does not own the style it is given. Resetting it at the end sends the grid back
        // to the application's style, so no window keeps a pointer to this fixture's member. The
        // record is cleared after the style is set and just before an immediate repaint, so it
        // holds that one painting.
        grid->setStyle(&FStyle);
        FStyle.Drawn.clear();
        grid->viewport()->repaint();
        grid->setStyle(nullptr);
        return FStyle.Drawn;
    }
    // The last colour the text was drawn in, and the last fill of the cell it was drawn in.
    static QColor TextColor(const std::vector<TDrawn>& drawn, const QString& text)
    {
        // Starts as an invalid colour, so a text that was never drawn fails the comparison. Cells
        // are told apart by their text alone, which works only for values that occur once in the
        // grid.
        QColor colour;
        for (const TDrawn& d : drawn)
            if (d.What == TDrawn::dkText && d.Text == text)
                colour = d.Color;
        return colour;
    }
    static QColor FillOf(const std::vector<TDrawn>& drawn, const QRect& cell)
    {
        QColor colour;
        // Only fills lying wholly inside the cell count, so a background painted across the whole
        // viewport is not taken for the cell's own. The last one wins, as it does on the screen.
        for (const TDrawn& d : drawn)
            if (d.What == TDrawn::dkFill && cell.contains(d.Rect))
                colour = d.Color;
        return colour;
    }
    TRecordingStyle FStyle;
};

// Colours are numbers with red in the lowest byte: 255 is pure red and 65535, which is 255 + 255 *
// 256, is yellow. The column without a field adds a rule but no column, so three columns remain,
// and its fill shows in record 3 only.
TEST_F(GridPaintRulesTest, RulesColourTheCellsTheyHoldFor)
{
    TCard* card = Open(QStringLiteral("<datasource name='ds' dataset='ln'><dbgrid width='300' height='200'>"
                                      "<item field='item' color='65280'/>"
                                      "<column field='qty' color='255' cnd='ln.qty &gt; 5'/>"
                                      "<column bgcolor='$(65535)' cnd='$ln.id = 3'/>"
                                      "<column field='code' bgcolor='nosuch +' yy='40'/>"
                                      "</dbgrid></datasource>"));
    TmyDBGrid* grid = GridOf(card);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->Columns()->Count(), 3);
    const QColor text = grid->palette().color(QPalette::Text);
    const QColor base = grid->palette().color(QPalette::Base);
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<TDrawn> drawn = Paint(grid);
        // The item's own colour is never applied: rules come from `column` children only.
        EXPECT_EQ(TextColor(drawn, QStringLiteral("cups")), text);
        EXPECT_EQ(TextColor(drawn, QStringLiteral("7")), QColor(255, 0, 0));
        EXPECT_EQ(TextColor(drawn, QStringLiteral("9")), QColor(255, 0, 0));
        // Model indexes count from zero: row 1, column 1 is the qty of record 2, and row 2, column
        // 2 is the code of record 3.
        const QRect qty2 = grid->visualRect(grid->model()->index(1, 1));
        const QRect code3 = grid->visualRect(grid->model()->index(2, 2));
        EXPECT_EQ(FillOf(drawn, qty2), base);
        EXPECT_EQ(FillOf(drawn, code3), QColor(255, 255, 0));
        EXPECT_EQ(FillOf(drawn, grid->visualRect(grid->model()->index(1, 2))), base);
    }
    EXPECT_EQ(LogText().count(QStringLiteral("(line 40)")), 1);
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

// A value brought into a quoted literal of a rule's condition stays inside that literal.
TEST_F(GridPaintRulesTest, AQuoteInAnInterpolatedValueStaysInItsLiteral)
{
    // Pasted in unchanged, the first value would turn the condition into ln.item = 'cups' or
    // 'a'='a', true for each record, and the second would break the literal at its apostrophe.
    // Kept as plain text, the first matches no item, so no item is coloured, and the second
    // differs from all three, so each qty is red.
    FZib->Evaluator()->SetVar(QStringLiteral("who"), Value(QStringLiteral("cups' or 'a'='a")));
    FZib->Evaluator()->SetVar(QStringLiteral("what"), Value(QStringLiteral("it's")));
    TCard* card
        = Open(QStringLiteral("<datasource name='ds' dataset='ln'><dbgrid width='300' height='200'>"
                              "<column field='item'/><column field='qty'/>"
                              "<column field='item' color='255' cnd=\"ln.item = '$who'\" yy='50'/>"
                              "<column field='qty' color='255' cnd=\"ln.item &lt;&gt; '$what'\" yy='51'/>"
                              "</dbgrid></datasource>"));
    TmyDBGrid* grid = GridOf(card);
    ASSERT_NE(grid, nullptr);
    const std::vector<TDrawn> drawn = Paint(grid);
    const QColor text = grid->palette().color(QPalette::Text);
    for (const char* item : { "tea", "cups", "pot" })
        EXPECT_EQ(TextColor(drawn, QString::fromLatin1(item)), text) << item;
    for (const char* qty : { "2", "7", "9" })
        EXPECT_EQ(TextColor(drawn, QString::fromLatin1(qty)), QColor(255, 0, 0)) << qty;
    // The absence of a logged failure shows that the conditions were really evaluated, not skipped
    // as broken rules.
    EXPECT_FALSE(LogText().contains(QStringLiteral("colour rule failed"))) << LogText().toStdString();
}

} // namespace
} // namespace Tarquil::Test
