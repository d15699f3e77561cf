/*
 * Checks how a bound check box turns a field's text into one of three states, and how a click
 * travels back through the dataset into the record. The cases run on the fixture's three
 * customers, whose vip and active values between them give checked, unchecked and grayed. Most
 * cases create their box with Bound, then move the cursor or click and compare the box with the
 * field.
 */
#include "controlfixture.h"
#include "controls/dbcheckbox.h"
#include "platform/db/field.h"
#include "qstringprint.h"

#include <vector>

namespace Tarquil::Test {
namespace {

class CheckBoxTest : public ControlTest {
protected:
    // The form is the box's parent and deletes it, so a test need not. An empty unchecked text
    // leaves the box's own default in place, which is what later writes "False".
    TDBCheckBox* Bound(const char* field, const QString& checked, const QString& unchecked = {})
    {
        auto* box = new TDBCheckBox(FForm.get());
        box->SetValueChecked(checked);
        if (!unchecked.isEmpty())
            box->SetValueUnchecked(unchecked);
        box->SetDataSource(FCustomerSource.get());
        box->SetDataField(QString::fromLatin1(field));
        return box;
    }
    // The state the box shows on each customer, in order.
    std::vector<Qt::CheckState> States(TDBCheckBox* box)
    {
        std::vector<Qt::CheckState> states;
        for (FCustomers->First(); !FCustomers->Eof(); FCustomers->Next())
            states.push_back(box->checkState());
        FCustomers->First();
        return states;
    }
};

TEST_F(CheckBoxTest, TheFieldsTextChoosesTheState)
{
    using S = std::vector<Qt::CheckState>;
    // vip holds Y, N and "maybe"; a match ignores letter case and tries every ";" text.
    EXPECT_EQ(States(Bound("vip", QStringLiteral("Y"), QStringLiteral("N"))),
        (S { Qt::Checked, Qt::Unchecked, Qt::PartiallyChecked }));
    // The third customer's "maybe" matches the second text of the list, so it is checked here and
    // not grayed as above.
    EXPECT_EQ(States(Bound("vip", QStringLiteral("y;MAYBE"), QStringLiteral("n"))),
        (S { Qt::Checked, Qt::Unchecked, Qt::Checked }));
    // A Boolean field shows its value; null is grayed.
    EXPECT_EQ(States(Bound("active", QStringLiteral("Y"), QStringLiteral("N"))),
        (S { Qt::Checked, Qt::Unchecked, Qt::PartiallyChecked }));
}

TEST_F(CheckBoxTest, AClickEditsAndPostingWritesTheValue)
{
    struct TCase {
        const char* Name;
        const char* Checked;
        const char* Unchecked; // empty: the default is kept
        const char* Written; // unchecking the first customer's "Y"
        const char* Rewritten; // checking it again
    };
    const std::vector<TCase> cases = {
        { "Y;N", "Y", "N", "N", "Y" },
        { "Y; (no unchecked value)", "Y", "", "False", "Y" },
        { "first of several texts", "Y;Yes", "N;No", "N", "Y" },
    };
    // Each round ends with "Y" posted again on the first customer, which the next round's first
    // assertion needs. Of a list of texts the first is written: "N;No" gives "N".
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDBCheckBox* box = Bound("vip", QString::fromLatin1(c.Checked), QString::fromLatin1(c.Unchecked));
        ASSERT_TRUE(box->isChecked());
        box->click();
        EXPECT_EQ(FCustomers->State(), dsEdit);
        FCustomers->Post();
        EXPECT_EQ(Customer("vip")->AsString(), QString::fromLatin1(c.Written));
        box->click();
        FCustomers->Post();
        EXPECT_EQ(Customer("vip")->AsString(), QString::fromLatin1(c.Rewritten));
        // Deleted by hand so that the next round's box is the only one bound to the field.
        delete box;
    }
}

TEST_F(CheckBoxTest, GrayedBecomesCheckedAndIsWrittenAsNull)
{
    TDBCheckBox* box = Bound("active", QStringLiteral("Y"), QStringLiteral("N"));
    // The last customer's active is null, hence the grayed start.
    FCustomers->Last();
    ASSERT_EQ(box->checkState(), Qt::PartiallyChecked);
    box->click();
    EXPECT_EQ(box->checkState(), Qt::Checked);
    box->click();
    EXPECT_EQ(box->checkState(), Qt::Unchecked) << "a click never grays without AllowGrayed";
    FCustomers->Post();
    EXPECT_FALSE(Customer("active")->AsBoolean());
    // With grayed allowed, the click on the unchecked box leads to the third state, which is
    // posted as null where unchecked was posted as false.
    box->SetAllowGrayed(true);
    box->click();
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    FCustomers->Post();
    EXPECT_TRUE(Customer("active")->IsNull());
}

TEST_F(CheckBoxTest, AReadOnlyBoxDoesNotToggle)
{
    TDBCheckBox* box = Bound("vip", QStringLiteral("Y"), QStringLiteral("N"));
    box->SetReadOnly(true);
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(FCustomers->State(), dsBrowse);
}

TEST_F(CheckBoxTest, OnClickFollowsEveryChangeOfTheState)
{
    // Bound before OnClick is set, so taking on the first record's state is not counted. Two moves
    // and one click then make 3.
    TDBCheckBox* box = Bound("vip", QStringLiteral("Y"), QStringLiteral("N"));
    int clicks = 0;
    box->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, box);
        ++clicks;
    };
    FCustomers->Next(); // Y to N
    FCustomers->Next(); // N to grayed
    FCustomers->Next(); // past the end: no change
    box->click();
    EXPECT_EQ(clicks, 3);

    TCheckBox plain(FForm.get());
    plain.SetHint(QStringLiteral("approved"));
    int plainClicks = 0;
    plain.OnClick = [&](QObject*) { ++plainClicks; };
    // A change from code counts like a click: setChecked gives 1, and the click that unchecks the
    // box again gives 2.
    plain.setChecked(true);
    plain.click();
    EXPECT_EQ(plainClicks, 2);
    EXPECT_FALSE(plain.isChecked());
    EXPECT_EQ(plain.property("Hint").toString(), QStringLiteral("approved"));
}

} // namespace
} // namespace Tarquil::Test
