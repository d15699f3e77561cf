/*
 * Checks a date edit bound to the customers' born field: when it takes on its input mask, what
 * typing does to a null date, and what is stored. The focus drives most cases: entering FEdit
 * applies the mask, and moving on to FNext writes the text back to the field. A last case tries
 * the mask edit alone, without a field.
 */
#include "controlfixture.h"
#include "controls/DBEditDateTimePicker.h"
#include "platform/db/field.h"
#include "platform/rtl/datetimetext.h"
#include "qstringprint.h"

#include <QApplication>
#include <QKeyEvent>

namespace Tarquil::Test {
namespace {

// The settings' EditMask of DATEFORMAT "yyyy/MM/dd".
const QString SettingsMask = QStringLiteral("!9999/99/99;1;");

class DateEditTest : public ControlTest {
protected:
    // The base must run first, since it creates the form and the source. ShowForm comes after both
    // edits exist, and the focus ends on FNext so that a test starts with FEdit not yet entered.
    void SetUp() override
    {
        ControlTest::SetUp();
        // First in the focus chain: the form's activation focuses it.
        FNext = new TEdit(FForm.get());
        FNext->move(0, 40);
        FEdit = new TDateTimePickerDBEdit(FForm.get());
        FEdit->SetDefaultEditMask(SettingsMask);
        FEdit->SetAutoApplyEditMask(true);
        FEdit->SetDataSource(FCustomerSource.get());
        FEdit->SetDataField(QStringLiteral("born"));
        ShowForm();
        Focus(FNext);
    }
    TField* Born() const { return Customer("born"); }
    TDateTimePickerDBEdit* FEdit = nullptr;
    TEdit* FNext = nullptr;
};

TEST_F(DateEditTest, EnteringGivesAFieldWithoutAMaskTheDefaultOne)
{
    EXPECT_TRUE(FEdit->inputMask().isEmpty()) << "no mask before the edit is first entered";
    EXPECT_EQ(FEdit->text(), QStringLiteral("2024/01/31"));
    Focus(FEdit);
    EXPECT_EQ(Born()->EditMask(), SettingsMask);
    EXPECT_EQ(FEdit->EditMask(), SettingsMask);
    EXPECT_EQ(FEdit->displayText(), QStringLiteral("2024/01/31"));
    Focus(FNext);
    FCustomers->Next();
    EXPECT_EQ(FEdit->displayText(), QStringLiteral("____/__/__")) << "the null date shows the mask";

    // A field's own mask stays.
    FCustomers->First();
    Born()->SetEditMask(QStringLiteral("9999/99/99;1;*"));
    // The field's mask was changed behind the edit's back, so the link is reset to take it up. The
    // mask's last part is the blank character, which turns the underscores into asterisks.
    FEdit->DataLink().Reset();
    Focus(FEdit);
    EXPECT_EQ(Born()->EditMask(), QStringLiteral("9999/99/99;1;*"));
    Focus(FNext);
    FCustomers->Next();
    EXPECT_EQ(FEdit->displayText(), QStringLiteral("****/**/**"));
}

TEST_F(DateEditTest, ADigitOnANullDateStartsFromToday)
{
    FCustomers->Next();
    ASSERT_TRUE(Born()->IsNull());
    Focus(FEdit);
    Type(FEdit, QStringLiteral("x"));
    EXPECT_TRUE(Born()->IsNull()) << "a letter fills in nothing";
    EXPECT_EQ(Count(QStringLiteral("beep")), 1) << "the mask refuses it";
    // The first digit puts the dataset into edit and today into the field; only the shown text has
    // the digit typed over it. A today of 2025/03/09 shows as 1025/03/09, and the field gets that
    // on leaving.
    Type(FEdit, QStringLiteral("1"));
    EXPECT_EQ(FCustomers->State(), dsEdit);
    EXPECT_EQ(Born()->AsDateTime(), Date());
    const QString today = DateToStr(Date());
    EXPECT_EQ(FEdit->displayText(), u'1' + today.mid(1)) << "the digit types over today's date";
    Focus(FNext);
    EXPECT_EQ(Born()->AsString(), u'1' + today.mid(1));
}

TEST_F(DateEditTest, LeavingABlankedDateStoresNull)
{
    Focus(FEdit);
    FEdit->selectAll();
    Key(FEdit, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
    EXPECT_EQ(FEdit->displayText(), QStringLiteral("____/__/__"));
    Focus(FNext);
    EXPECT_EQ(Count(QStringLiteral("error")), 0);
    EXPECT_TRUE(Born()->IsNull());
    EXPECT_EQ(FEdit->EditMask(), SettingsMask) << "the mask comes back";
    // Posted and refreshed, so that the null is also read back from the database.
    FCustomers->Post();
    FCustomers->Refresh();
    EXPECT_TRUE(Born()->IsNull());
}

TEST_F(DateEditTest, LeavingAnUnchangedDateWritesNothing)
{
    Focus(FEdit);
    Focus(FNext);
    EXPECT_EQ(FCustomers->State(), dsBrowse);
    EXPECT_EQ(FEdit->displayText(), QStringLiteral("2024/01/31"));
    // A changed date is written as typed.
    Focus(FEdit);
    // Position 5 is the first digit of the month and 8 that of the day, counting from 0 with the
    // slashes.
    FEdit->setCursorPosition(5);
    Type(FEdit, QStringLiteral("02"));
    EXPECT_EQ(FEdit->displayText(), QStringLiteral("2024/02/31"));
    // Not done with Focus, which asserts that the focus moves: here the edit has to keep it. The
    // 29th is accepted afterwards because 2024 is a leap year.
    FNext->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Count(QStringLiteral("error")), 1) << "February has no 31st: the date is refused";
    EXPECT_TRUE(FEdit->hasFocus());
    FEdit->setCursorPosition(8);
    Type(FEdit, QStringLiteral("29"));
    Focus(FNext);
    EXPECT_EQ(Born()->AsString(), QStringLiteral("2024/02/29"));
}

TEST_F(ControlTest, TheUnboundMaskEditGivesItsMaskedText)
{
    TMaskEdit edit(FForm.get());
    edit.SetEditMask(SettingsMask);
    edit.setText(QString());
    // The text keeps the mask's slashes with spaces for the missing digits, so an empty comparison
    // would not do; IsBlank tells that nothing is entered.
    EXPECT_EQ(edit.Text(), QStringLiteral("    /  /  "));
    EXPECT_TRUE(edit.IsBlank());
    edit.setText(QStringLiteral("2024/05/06"));
    EXPECT_EQ(edit.Text(), QStringLiteral("2024/05/06"));
    EXPECT_FALSE(edit.IsBlank());
    // The settings' mask without a DATEFORMAT is no mask at all.
    edit.SetEditMask(QStringLiteral("!;1;"));
    EXPECT_TRUE(edit.inputMask().isEmpty());
    EXPECT_EQ(edit.Text(), QStringLiteral("2024/05/06"));
}

} // namespace
} // namespace Tarquil::Test
