#include "controls/mydbgrids_inplace.h"
#include "gridfixture.h"
#include "platform/db/field.h"
#include "qstringprint.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>

namespace Tarquil::Test {
namespace {

class GridLookupTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        AddColumn(QStringLiteral("item"));
        FLookup = AddLookupColumn();
        FGrid->OnColCloseUp = [this](QObject* sender) {
            EXPECT_EQ(sender, FGrid);
            // The handler sees the value already written.
            FCloseUps << Field(QStringLiteral("cust"))->AsString();
        };
    }

    // The editor shown on the lookup cell of a record.
    TDBGridInplaceEdit* EditLookup(int recNo)
    {
        FLines->SetRecNo(recNo);
        FGrid->SetSelectedIndex(1);
        Key(Qt::Key_F2);
        return FGrid->InplaceEditor();
    }
    QWidget* List() const { return FGrid->InplaceEditor()->ActiveListWindow(); }
    // The key of the list's chosen row, or "none".
    QString Chosen() const
    {
        QAbstractItemView* view = FGrid->InplaceEditor()->ActiveList();
        const QModelIndex current = view->currentIndex();
        if (!current.isValid() || !view->selectionModel()->isSelected(current))
            return QStringLiteral("none");
        // The first column shown.
        const auto* table = qobject_cast<const QTableView*>(view);
        const int column = table ? table->horizontalHeader()->logicalIndex(0) : 0;
        return view->model()->index(current.row(), column).data().toString();
    }

    TmyColumn* FLookup = nullptr;
    QStringList FCloseUps;
};

TEST_F(GridLookupTest, DownOpensTheListUnderTheCellWithoutMovingTheRecord)
{
    FLookup->SetDropDownRows(3);
    TDBGridInplaceEdit* editor = EditLookup(2);
    ASSERT_TRUE(editor && editor->isVisible());
    EXPECT_EQ(editor->EditStyle(), esDataList);
    EXPECT_TRUE(editor->UseDataList());
    Key(Qt::Key_Down);
    EXPECT_EQ(FLines->RecNo(), 2);
    ASSERT_TRUE(editor->ListVisible());
    ASSERT_TRUE(List()->isVisible());
    EXPECT_EQ(List()->geometry().topLeft(), editor->mapToGlobal(QPoint(0, editor->height())));
    EXPECT_EQ(List()->width(), 220);
    const int rowHeight
        = editor->ActiveList()->visualRect(editor->ActiveList()->model()->index(0, 0)).height();
    EXPECT_GE(List()->height(), 3 * rowHeight);
    EXPECT_LT(List()->height(), 4 * rowHeight);
    EXPECT_EQ(Chosen(), QStringLiteral("10")); // the record's own key
    EXPECT_TRUE(FCloseUps.isEmpty());

    // Without a drop-down width the list is as wide as the cell.
    Key(Qt::Key_Escape);
    FLookup->SetDropDownWidth(0);
    Key(Qt::Key_Down);
    EXPECT_EQ(List()->width(), editor->width());
}

TEST_F(GridLookupTest, EnterWritesTheChosenKeyThenRaisesTheCloseUp)
{
    TDBGridInplaceEdit* editor = EditLookup(1); // cust 1
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(editor->ListVisible());
    EXPECT_EQ(Chosen(), QStringLiteral("1"));
    EXPECT_EQ(editor->ActiveList()->model()->columnCount(), 2);
    Key(Qt::Key_Down); // in the list: the next record
    Key(Qt::Key_Down);
    EXPECT_EQ(Chosen(), QStringLiteral("10"));
    Key(Qt::Key_Return);
    EXPECT_FALSE(editor->ListVisible());
    EXPECT_FALSE(List()->isVisible());
    EXPECT_EQ(FCloseUps, QStringList { QStringLiteral("10") });
    EXPECT_EQ(FLines->State(), dsEdit);
    EXPECT_EQ(editor->text(), QStringLiteral("10")); // the editor shows the new key
    // The lookup dataset is free again: the list holds no rows between drop-downs.
    EXPECT_EQ(editor->ActiveList()->model()->rowCount(), 0);
    EXPECT_EQ(FCustomers->RecordCount(), 4);
    FLines->Post();
    EXPECT_EQ(FConnection->Database().isOpen(), true);
}

TEST_F(GridLookupTest, EscapeAndAClickOutsideWriteNothingAndStillCloseUp)
{
    TDBGridInplaceEdit* editor = EditLookup(1);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(editor->ListVisible());
    EXPECT_EQ(FCloseUps, QStringList { QStringLiteral("1") });
    EXPECT_EQ(FLines->State(), dsBrowse);

    // A press outside a pop-up closes it, as the platform does with every pop-up.
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    QWidget* list = List();
    const QPointF outside(-10, -10);
    QMouseEvent press(QEvent::MouseButtonPress, outside, list->mapToGlobal(outside), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &press);
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(editor->ListVisible());
    EXPECT_EQ(FCloseUps, (QStringList { QStringLiteral("1"), QStringLiteral("1") }));
    EXPECT_EQ(Field(QStringLiteral("cust"))->AsInteger(), 1);

    // A release over a row chooses it; the button opens and closes the list.
    QToolButton* button = editor->findChild<QToolButton*>();
    ASSERT_TRUE(button && button->isVisible());
    button->click();
    ASSERT_TRUE(editor->ListVisible());
    QAbstractItemView* view = editor->ActiveList();
    const QPoint row = view->visualRect(view->model()->index(3, 0)).center();
    QMouseEvent down(QEvent::MouseButtonPress, row, view->viewport()->mapToGlobal(row), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &down);
    QMouseEvent up(QEvent::MouseButtonRelease, row, view->viewport()->mapToGlobal(row), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &up);
    EXPECT_FALSE(editor->ListVisible());
    EXPECT_EQ(FCloseUps.last(), QStringLiteral("11"));
}

TEST_F(GridLookupTest, TheListOpensOnAnExactKeyBeforeAPartialOne)
{
    Exec(QStringLiteral("INSERT INTO customers VALUES (20, 'Tea Garden'), (21, 'tea')"));
    FCustomers->Refresh();
    // A lookup by name: the item's text is the key.
    FLookup->SetFieldName(QStringLiteral("item"));
    FLookup->SetKeyFields(QStringLiteral("item"));
    FLookup->SetLookupKeyFields(QStringLiteral("cname"));
    FLookup->SetLookupResultField(QStringLiteral("cname;id"));
    const struct {
        const char* Text;
        const char* Opens; // the cname of the chosen record, or "none"
    } cases[] = {
        { "TEA", "tea" }, // exact (letter case ignored) although "Tea Garden" starts with it first
        { "kaoh", "Kaohsiung" }, // the beginning of a key
        { "tainan tea", "Tainan Tea" }, { "1", "none" }, // no key begins with it
        { "", "none" }, // an empty cell matches nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TDBGridInplaceEdit* editor = EditLookup(3);
        editor->setText(QString::fromUtf8(c.Text));
        Key(Qt::Key_Down);
        ASSERT_TRUE(editor->ListVisible());
        EXPECT_EQ(Chosen(), QString::fromUtf8(c.Opens));
        Key(Qt::Key_Escape);
        Key(Qt::Key_Escape);
    }
}

TEST_F(GridLookupTest, AcceptingWithoutAChoiceWritesNothing)
{
    TDBGridInplaceEdit* editor = EditLookup(2);
    Type(QStringLiteral("99"));
    EXPECT_EQ(editor->text(), QStringLiteral("99"));
    Key(Qt::Key_Down);
    ASSERT_TRUE(editor->ListVisible());
    EXPECT_EQ(Chosen(), QStringLiteral("none"));
    Key(Qt::Key_Return);
    EXPECT_FALSE(editor->ListVisible());
    ASSERT_EQ(FCloseUps.size(), 1);
    EXPECT_EQ(FCloseUps.front(), QStringLiteral("10")); // the key stays; the typed text is pending
    EXPECT_EQ(editor->text(), QStringLiteral("99"));
    Key(Qt::Key_Return); // hides the editor, writing what was typed
    EXPECT_EQ(Field(QStringLiteral("cust"))->AsInteger(), 99);
}

TEST_F(GridLookupTest, ALookupColumnWithoutItsKeyFieldIsEditedAsText)
{
    FLookup->SetKeyFields(QStringLiteral("customer"));
    for (int recNo : { 1, 2, 3 }) {
        TDBGridInplaceEdit* editor = EditLookup(recNo);
        ASSERT_TRUE(editor && editor->isVisible());
        EXPECT_EQ(editor->EditStyle(), esSimple);
        EXPECT_EQ(editor->ActiveList(), nullptr);
        EXPECT_TRUE(editor->findChild<QToolButton*>()->isHidden());
        Key(Qt::Key_Escape);
    }
    EXPECT_EQ(FLog.size(), 1) << FLog.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(FLog.value(0).contains(QStringLiteral("customer")));
    // Down moves to the next record, as on any other column.
    EditLookup(1);
    Key(Qt::Key_Down);
    EXPECT_EQ(FLines->RecNo(), 2);
    EXPECT_TRUE(FUi.Shown().isEmpty());

    // A lookup dataset that is gone leaves a plain editor too.
    FLookup->SetKeyFields(QStringLiteral("cust"));
    delete FCustomers;
    FCustomers = nullptr;
    TDBGridInplaceEdit* editor = EditLookup(1);
    EXPECT_EQ(editor->EditStyle(), esSimple);
    Key(Qt::Key_Down);
    EXPECT_EQ(FLines->RecNo(), 2);
}

TEST_F(GridLookupTest, PickListsAndEllipsisButtons)
{
    TmyColumn* pick = AddColumn(QStringLiteral("flag"));
    pick->SetPickList({ QStringLiteral("yes"), QStringLiteral("no"), QStringLiteral("maybe") });
    FGrid->SetSelectedIndex(2);
    Key(Qt::Key_F2);
    TDBGridInplaceEdit* editor = FGrid->InplaceEditor();
    EXPECT_EQ(editor->EditStyle(), esPickList);
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(editor->ListVisible());
    EXPECT_EQ(Chosen(), QStringLiteral("yes")); // the cell's text
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    EXPECT_EQ(Field(QStringLiteral("flag"))->AsString(), QStringLiteral("maybe"));
    EXPECT_EQ(FCloseUps.size(), 1);
    pick->SetReadOnly(true); // a read-only column offers no list
    Key(Qt::Key_Escape);
    Key(Qt::Key_F2);
    EXPECT_EQ(editor->EditStyle(), esSimple);

    pick->SetButtonStyle(cbsEllipsis);
    int clicks = 0;
    FGrid->OnEditButtonClick = [&](QObject* sender) {
        EXPECT_EQ(sender, FGrid);
        ++clicks;
    };
    Key(Qt::Key_Escape);
    Key(Qt::Key_F2);
    EXPECT_EQ(editor->EditStyle(), esEllipsis);
    editor->findChild<QToolButton*>()->click();
    Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks, 2);
}

} // namespace
} // namespace Tarquil::Test
