/*
 * Drives a data-bound lookup combo and its drop-down list with synthetic key and mouse events,
 * then checks the list position, the text shown and the value that reaches the customer record.
 * SetUp puts the combo on the fixture's form and hooks OnCloseUp, so FClosedWith collects the
 * customer's product as it stands at each close. Two datasets are in play: typing and choosing
 * move the products cursor, and the outcome goes into the current customer record, which still
 * needs a Post to be saved. Tests start on the first customer, whose product is TEA; some call
 * Next to reach Bob, who has none.
 */
#include "controlfixture.h"
#include "controls/myDBLookup.h"
#include "expr/mysys.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "qstringprint.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>

#include <functional>

namespace Tarquil::Test {
namespace {

// The product combo (the products in the table's order: TEA, ABACUS, abc, COFFEE, ABC) beside an edit.
class LookupTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        FNext = new TEdit(FForm.get());
        FCombo = NewProductCombo();
        FCombo->move(10, 40);
        // Reading the field inside the handler is what makes the order visible: a value written
        // after the event would be missing from FClosedWith.
        FCombo->OnCloseUp = [this](QObject* sender) {
            EXPECT_EQ(sender, FCombo);
            FClosedWith.append(Customer("product")->AsString());
        };
        ShowForm();
    }
    QString Product() const { return FProducts->FieldByName(QStringLiteral("code"))->AsString(); }
    // Sends a key press with its text (Esc, Enter, Backspace) and says whether a control took it.
    bool Press(int key, const QString& text = {})
    {
        // The event goes straight to FCombo, whether or not the popup is open, so an open list is
        // driven through the combo as well.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(FCombo, &event);
        return event.isAccepted();
    }
    void Click(QWidget* widget, QPoint at)
    {
        for (QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
            // In Qt the buttons argument is the state after the event, so the release carries
            // NoButton while its own button is still the left one.
            QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(widget, &event);
        }
    }
    // The middle of a data row of the list.
    QPoint RowPoint(TDBLookupList* list, int row) const
    {
        // Rows repeat at their height plus the line between them, and the point is in viewport
        // coordinates. With a step of 20, TopRow 1 and a title offset of 1, row 3 gives (3 - 1 +
        // 1) * 20 + 10 = 70. The row must be in view, or the point misses it.
        const int step = list->RowHeight() + list->RowLine();
        return QPoint(5, (row - list->TopRow() + list->TitleOffset()) * step + step / 2);
    }
    TEdit* FNext = nullptr;
    TDBLookupCombo* FCombo = nullptr;
    QStringList FClosedWith;
};

TEST_F(LookupTest, TypingPositionsTheListWithoutRegardToCase)
{
    ASSERT_TRUE(FCombo->TextMode());
    // An empty field makes the typed letters the entire search text.
    FCustomers->Next(); // Bob: no product
    Focus(FCombo);
    Type(FCombo, QStringLiteral("a"));
    EXPECT_TRUE(FCombo->ListVisible()) << "a letter opens the list";
    EXPECT_EQ(FCustomers->State(), dsEdit);
    // The text is now "ab", and ABACUS in row 1 is the first product in table order that starts
    // with it when case is ignored.
    Type(FCombo, QStringLiteral("b"));
    EXPECT_EQ(Product(), QStringLiteral("ABACUS"));
    EXPECT_EQ(FCombo->List()->Value(), QStringLiteral("ABACUS"));
    EXPECT_EQ(FCombo->List()->HighlightedRow(), 1);
    // Without regard to case both "abc" in row 2 and "ABC" in row 4 match; the earlier row wins.
    Type(FCombo, QStringLiteral("c"));
    EXPECT_EQ(Product(), QStringLiteral("abc"));
    EXPECT_EQ(FCombo->List()->HighlightedRow(), 2);
    // Closing writes the text, and OnCloseUp comes after the write.
    FCombo->CloseUp();
    EXPECT_FALSE(FCombo->ListVisible());
    EXPECT_EQ(FClosedWith, QStringList { QStringLiteral("abc") });
    FCustomers->Post();
    EXPECT_EQ(Customer("product")->AsString(), QStringLiteral("abc"));
}

TEST_F(LookupTest, ARowChosenByKeysOrMouseGivesItsKey)
{
    FCustomers->Next();
    Focus(FCombo);
    EXPECT_TRUE(Press(Qt::Key_Down));
    ASSERT_TRUE(FCombo->ListVisible()) << "Down opens the list";
    EXPECT_TRUE(FCombo->text().isEmpty()) << "the key that opens it moves nothing";
    // The products cursor stood on TEA, the first row, when the list opened, so one step down
    // reaches ABACUS and the later Up returns to TEA.
    Press(Qt::Key_Down);
    EXPECT_EQ(Product(), QStringLiteral("ABACUS"));
    EXPECT_EQ(FCombo->text(), QStringLiteral("ABACUS"));
    Press(Qt::Key_Up);
    EXPECT_EQ(FCombo->text(), QStringLiteral("TEA"));
    // A click on a row chooses it and closes the list.
    TPopupGrid* list = FCombo->List();
    Click(list->viewport(), RowPoint(list, 3));
    EXPECT_FALSE(FCombo->ListVisible());
    EXPECT_EQ(FCombo->text(), QStringLiteral("COFFEE"));
    EXPECT_EQ(FClosedWith, QStringList { QStringLiteral("COFFEE") });
    // Leaving with the list open closes it and writes as well.
    FCombo->DropDown();
    Press(Qt::Key_Down);
    Focus(FNext);
    EXPECT_FALSE(FCombo->ListVisible());
    // No Post has run, so this reads the value in the edit buffer.
    EXPECT_EQ(Customer("product")->AsString(), QStringLiteral("ABC"));
}

TEST_F(LookupTest, EscClosesTheListThenBringsTheFieldBack)
{
    FCustomers->Next();
    Focus(FCombo);
    // No product starts with "x", yet the text is kept: the lookup list helps with typing but does
    // not restrict what the field may hold.
    Type(FCombo, QStringLiteral("x"));
    ASSERT_TRUE(FCombo->ListVisible());
    // The first Esc only closes the list. It does not discard the typed text, which is written
    // just as on any other close.
    EXPECT_TRUE(Press(Qt::Key_Escape, QStringLiteral("\x1b")));
    EXPECT_FALSE(FCombo->ListVisible());
    EXPECT_EQ(FClosedWith, QStringList { QStringLiteral("x") });
    // Emptying the text leaves the field at "x", which gives the second Esc something to bring
    // back.
    Press(Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_TRUE(FCombo->text().isEmpty());
    EXPECT_FALSE(FCombo->ListVisible()) << "Backspace opens nothing";
    EXPECT_TRUE(Press(Qt::Key_Escape, QStringLiteral("\x1b")));
    EXPECT_FALSE(FCombo->ListVisible());
    EXPECT_EQ(FCombo->text(), QStringLiteral("x")) << "the second Esc shows the field again";
    EXPECT_EQ(FCombo->selectedText(), QStringLiteral("x"));
    // The second Esc found the list closed already, so OnCloseUp was not raised again.
    EXPECT_EQ(FClosedWith.size(), 1);
    EXPECT_TRUE(Press(Qt::Key_Return, QStringLiteral("\r")));
}

TEST_F(LookupTest, ListModeShowsTheChoiceAndTypesNothing)
{
    // Showing a field other than the key turns text mode off: the combo then displays a title
    // while it stores a code.
    FCombo->SetLookupDisplay(QStringLiteral("title"));
    ASSERT_FALSE(FCombo->TextMode());
    Focus(FCombo);
    FCombo->SetDisplayValue(QStringLiteral("Letters"));
    // A position inside the text, at neither end, lets each of the four keys show itself if it
    // gets through: Home and Left would go below 3, End and Right above it.
    FCombo->setCursorPosition(3);
    for (int key : { Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Right })
        Press(key);
    EXPECT_EQ(FCombo->cursorPosition(), 3) << "list mode drops the moving keys";
    Type(FCombo, QStringLiteral("a"));
    EXPECT_EQ(FCombo->text(), QStringLiteral("Letters"));
    EXPECT_TRUE(FCombo->ListVisible()) << "a printable key still opens the list";
    // Closed without a choice, the list writes nothing and the record stays as it was.
    FCombo->CloseUp();
    EXPECT_EQ(FCustomers->State(), dsBrowse);
    EXPECT_EQ(Customer("product")->AsString(), QStringLiteral("TEA"));
    EXPECT_EQ(Count(QStringLiteral("error")), 0);
    // OnCloseUp is raised for a close without a choice too.
    EXPECT_EQ(FClosedWith.size(), 1);
    // A key in the open list edits the record and chooses. The title shown is no key to search
    // for, though "Abacus" would find "ABACUS".
    FCombo->DropDown();
    // Puts the cursor on TEA whatever opening the list did, so that Down lands on ABACUS.
    FProducts->First();
    Press(Qt::Key_Down);
    EXPECT_EQ(FCustomers->State(), dsEdit);
    // Text and value part here: the text is the title of the chosen row, while Value and the field
    // get its code.
    EXPECT_EQ(FCombo->text(), QStringLiteral("Abacus"));
    EXPECT_EQ(FCombo->Value(), QStringLiteral("ABACUS"));
    FCombo->CloseUp();
    EXPECT_EQ(Customer("product")->AsString(), QStringLiteral("ABACUS"));
}

// A read-only combo still drops its list and still raises OnCloseUp on closing. Neither the Down
// key nor the typed letter changes the text or puts the customers dataset into edit.
TEST_F(LookupTest, AComboThatCannotWriteOpensAndClosesWithoutWriting)
{
    FCombo->SetReadOnly(true);
    Focus(FCombo);
    EXPECT_TRUE(FCombo->isReadOnly());
    FCombo->DropDown();
    Press(Qt::Key_Down);
    Type(FCombo, QStringLiteral("x"));
    EXPECT_EQ(FCombo->text(), QStringLiteral("TEA"));
    FCombo->CloseUp();
    EXPECT_EQ(FCustomers->State(), dsBrowse);
    EXPECT_EQ(Count(QStringLiteral("error")), 0) << "merely looking raises no not-in-edit error";
    EXPECT_EQ(FClosedWith, QStringList { QStringLiteral("TEA") });
}

// The two widths pin the limit: at 20 pixels the call, the Down key and a typed letter all leave
// the list closed, and at 21 the call opens it.
TEST_F(LookupTest, ANarrowComboNeverOpens)
{
    Focus(FCombo);
    FCombo->resize(20, FCombo->height());
    FCombo->DropDown();
    Press(Qt::Key_Down);
    Type(FCombo, QStringLiteral("a"));
    EXPECT_FALSE(FCombo->ListVisible());
    FCombo->resize(21, FCombo->height());
    FCombo->DropDown();
    EXPECT_TRUE(FCombo->ListVisible());
}

TEST_F(LookupTest, TheListIsAsHighAsItsRows)
{
    TPopupGrid* list = FCombo->List();
    const int row = list->RowHeight();
    // Height is the expected pixel height of the popup, and Rows the number of data rows in view,
    // without the title row.
    struct TCase {
        const char* Name;
        int Count;
        TDBLookupListOptions Options;
        int Height;
        int Rows;
    };
    // The height is the number of rows times their step, plus 2, and plus 2 more where more rows
    // are asked for than there are records. With a row height of 20 the cases give 104, 62, 22 and
    // 86; in the last one the title counts as a fourth row and each row has a line of one pixel. A
    // count of 0 still shows one row.
    const std::vector<TCase> cases = {
        { "14 rows over 5 records", 14, 0, row * 5 + 4, 5 },
        { "3 rows", 3, 0, row * 3 + 2, 3 },
        { "no rows asked for", 0, 0, row + 2, 1 },
        { "lines and titles", 3, loRowLines | loTitles, (row + 1) * 4 + 2, 3 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FCombo->SetDropDownCount(c.Count);
        FCombo->SetOptions(c.Options);
        // Count and options are set while the list is closed, and each case closes it again, so
        // every height comes from a fresh DropDown.
        FCombo->DropDown();
        EXPECT_EQ(list->height(), c.Height);
        EXPECT_EQ(list->VisibleRowCount(), c.Rows);
        FCombo->CloseUp();
    }
}

TEST_F(LookupTest, TheListDropsBelowOrFlipsAbove)
{
    const QRect screen = FForm->screen()->geometry();
    FForm->move(screen.left() + 40, screen.top() + 30);
    // Lets the move of the window take effect before global positions are read from it.
    QApplication::processEvents();
    FCombo->DropDown();
    const QPoint corner = FCombo->mapToGlobal(QPoint(0, 0));
    const QRect below = FCombo->List()->geometry();
    EXPECT_EQ(below.topLeft(), QPoint(corner.x(), corner.y() + FCombo->height()));
    // With no drop-down width set, the list follows the combo's width and is 2 pixels wider.
    EXPECT_EQ(below.width(), FCombo->width() + 2);
    FCombo->CloseUp();

    // Leaves about 5 pixels of screen under the combo, too few for the list, so it has to go
    // above.
    FForm->move(screen.left() + 40, screen.bottom() - FCombo->y() - FCombo->height() - 5);
    QApplication::processEvents();
    FCombo->SetDropDownWidth(250);
    FCombo->DropDown();
    const QPoint low = FCombo->mapToGlobal(QPoint(0, 0));
    const QRect above = FCombo->List()->geometry();
    // QRect::bottom() is the last pixel row inside the rectangle, so a bottom of y + 1 covers the
    // combo's rows y and y + 1.
    EXPECT_EQ(above.bottom(), low.y() + 1) << "it overlaps the combo's top by two pixels";
    EXPECT_EQ(above.left(), low.x());
    EXPECT_EQ(above.width(), 250);
}

TEST_F(LookupTest, ThePopupClosesOnAPressOutsideAndOnTheCombo)
{
    FCustomers->Next();
    Focus(FCombo);
    TPopupGrid* list = FCombo->List();
    for (QWidget* target : { static_cast<QWidget*>(FCombo), static_cast<QWidget*>(FNext) }) {
        FCombo->DropDown();
        ASSERT_TRUE(FCombo->ListVisible());
        const QPoint global = target->mapToGlobal(QPoint(3, 3));
        // While a popup is open Qt sends it the presses made outside it, in its own coordinates.
        // The test imitates this by sending the list a point that lies over another widget.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(list->mapFromGlobal(global)), QPointF(global),
            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &press);
        EXPECT_FALSE(FCombo->ListVisible());
        // Delivered again to the combo, the press would open the list at once.
        EXPECT_EQ(list->testAttribute(Qt::WA_NoMouseReplay), target == FCombo);
    }
    EXPECT_EQ(FClosedWith.size(), 2);
}

TEST_F(LookupTest, DuplicateSourcesAreRefused)
{
    const QString message = QStringLiteral("Unable to use duplicate DataSource and LookupSource");
    TDataSource sameDataSet;
    // A different source object on the same dataset: the check has to compare datasets, as
    // comparing the source pointers would let it through.
    sameDataSet.SetDataSet(FProducts.get());
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        { "the lookup source itself", [&] { FCombo->SetDataSource(FProductSource.get()); } },
        { "another source of the lookup dataset", [&] { FCombo->SetDataSource(&sameDataSet); } },
        { "through the property bridge", [&] { SetControlDataSource(FCombo, FProductSource.get()); } },
        { "a lookup source on the data's dataset", [&] { FCombo->SetLookupSource(FCustomerSource.get()); } },
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        try {
            act();
            ADD_FAILURE() << "no error";
        } catch (const EInvalidOperation& error) {
            EXPECT_EQ(error.Message(), message);
        }
        // A refused assignment leaves both sources as they were, so the cases do not depend on
        // their order.
        EXPECT_EQ(FCombo->DataSource(), FCustomerSource.get());
        EXPECT_EQ(FCombo->LookupSource(), FProductSource.get());
    }
    TDBLookupList list(FForm.get());
    list.SetDataSource(FCustomerSource.get());
    EXPECT_THROW(list.SetLookupSource(FCustomerSource.get()), EInvalidOperation);
}

TEST_F(LookupTest, MissingLookupFieldsAreNamed)
{
    const std::vector<std::tuple<const char*, std::function<void()>, const char*, std::function<void()>>>
        cases = {
            { "key field", [&] { FCombo->SetLookupField(QStringLiteral("nope")); }, "Field 'nope' not found",
                [&] { FCombo->SetLookupField(QStringLiteral("code")); } },
            { "first display field", [&] { FCombo->SetLookupDisplay(QStringLiteral("missing;title")); },
                "Field 'missing' not found",
                [&] { FCombo->SetLookupDisplay(QStringLiteral("code;title")); } },
        };
    for (const auto& [name, act, message, restore] : cases) {
        SCOPED_TRACE(name);
        try {
            act();
            ADD_FAILURE() << "no error";
        } catch (const EInvalidOperation& error) {
            EXPECT_EQ(error.Message(), QString::fromLatin1(message));
        }
        // The error comes after the combo has fallen back to the plain field value, so it goes on
        // showing the data.
        EXPECT_EQ(FCombo->text(), QStringLiteral("TEA")) << "the field's value is shown again";
        restore();
    }
    // Later display fields that are missing are left out of the columns.
    FCombo->SetLookupDisplay(QStringLiteral("code;missing;title"));
    // The columns are code and title: the gap left by the missing name is closed up, and title
    // takes index 1.
    ASSERT_EQ(FCombo->List()->ColumnCount(), 2);
    EXPECT_EQ(FCombo->List()->ColumnField(1)->FieldName(), QStringLiteral("title"));
}

TEST_F(LookupTest, WithoutAKeyFieldNothingIsLocated)
{
    FCombo->SetLookupField(QString());
    for (const char* display : { "", "title" }) {
        SCOPED_TRACE(display);
        FCombo->SetLookupDisplay(QString::fromLatin1(display));
        // Record 5 tells whether anything was located: the field's TEA would move the cursor to
        // record 1, and typing "co" would move it to COFFEE in record 4.
        FProducts->Last();
        Focus(FCombo);
        FCombo->DropDown();
        ASSERT_TRUE(FCombo->ListVisible());
        if (FCombo->TextMode())
            Type(FCombo, QStringLiteral("co"));
        EXPECT_EQ(FProducts->RecNo(), 5);
        FCombo->CloseUp();
        Focus(FNext);
        // Drops what was typed, so the next pass starts from the stored record.
        FCustomers->Cancel();
    }
    EXPECT_EQ(Count(QStringLiteral("error")), 0);
}

TEST_F(LookupTest, LettersInAnIntegerFieldBeep)
{
    FCombo->SetDataField(QStringLiteral("qty"));
    Focus(FCombo);
    // Puts the caret behind the 3, so that the digit typed later gives 31.
    FCombo->end(false);
    Type(FCombo, QStringLiteral("a"));
    EXPECT_EQ(Count(QStringLiteral("beep")), 1);
    EXPECT_EQ(FCombo->text(), QStringLiteral("3"));
    EXPECT_FALSE(FCombo->ListVisible());
    // A character the field accepts goes into the text and opens the list; the refused letter did
    // neither.
    Type(FCombo, QStringLiteral("1"));
    EXPECT_EQ(FCombo->text(), QStringLiteral("31"));
    EXPECT_TRUE(FCombo->ListVisible());
}

TEST_F(ControlTest, TheListHighlightsItsValueFromTheCache)
{
    TDBLookupList list(FForm.get());
    list.SetDataSource(FCustomerSource.get());
    list.SetDataField(QStringLiteral("product"));
    list.SetLookupSource(FProductSource.get());
    list.SetLookupField(QStringLiteral("code"));
    list.SetLookupDisplay(QStringLiteral("code;title"));
    const int step = list.RowHeight() + list.RowLine();
    // Room for exactly three rows inside the frame, which makes the scroll positions below
    // predictable with five products.
    list.resize(600, step * 3 + 2 * list.frameWidth());
    ShowForm();
    ASSERT_EQ(list.VisibleRowCount(), 3);
    ASSERT_EQ(list.ColumnCount(), 2);
    EXPECT_EQ(list.ColumnWidth(0) + list.ColumnWidth(1), list.viewport()->width()) << "the last column fills";

    FProducts->SetRecNo(2);
    // The value comes from the customer record, not from the products cursor, which is on ABACUS.
    EXPECT_EQ(list.Value(), QStringLiteral("TEA"));
    EXPECT_EQ(list.HighlightedRow(), 0);
    (void)list.grab();
    EXPECT_EQ(FProducts->RecNo(), 2) << "painting reads the cache, the cursor stays";
    FProducts->SetRecNo(4);
    // Record 4 is row 3. To show it in three rows the list scrolls to rows 1 to 3, and TEA in row
    // 0 drops out of view, hence no highlight.
    EXPECT_EQ(list.TopRow(), 1) << "the list follows the cursor";
    EXPECT_EQ(list.HighlightedRow(), -1);
    list.verticalScrollBar()->setValue(0);
    FCustomers->Next();
    // Bob has no product, so no row matches even though rows 0 to 2 are in view.
    EXPECT_EQ(list.HighlightedRow(), -1);
    FCustomers->Next(); // Carol's ABC is the fifth product, below the rows shown
    EXPECT_EQ(list.HighlightedRow(), -1);
    // The last position shows rows 2 to 4. Row 2 holds "abc" and is passed over for "ABC" in row
    // 4: the highlight compares with regard to case, unlike the search while typing. The result is
    // a row of the dataset, not a position on screen.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    EXPECT_EQ(list.HighlightedRow(), 4);

    // A click edits the record and chooses the row; Down chooses the next one.
    list.verticalScrollBar()->setValue(0);
    const QPoint third(5, step * 2 + step / 2);
    for (QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        QMouseEvent event(type, QPointF(third), QPointF(list.viewport()->mapToGlobal(third)), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &event);
    }
    EXPECT_EQ(FCustomers->State(), dsEdit);
    EXPECT_EQ(list.Value(), QStringLiteral("abc"));
    Key(&list, Qt::Key_Down);
    EXPECT_EQ(list.Value(), QStringLiteral("COFFEE"));
    FCustomers->Post();
    EXPECT_EQ(Customer("product")->AsString(), QStringLiteral("COFFEE"));
}

} // namespace
} // namespace Tarquil::Test
