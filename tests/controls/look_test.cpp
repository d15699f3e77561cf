/*
 * Lays out a small customer card with text, date, check box and lookup controls on the fixture's
 * form, drops the lookup's list and paints form and list into one picture. Controls are bound
 * before the form is shown, and the list is opened after it, because its place on the screen is
 * needed to draw it. A few pixels and positions are checked whether or not the picture is saved.
 */
#include "controlfixture.h"
#include "controls/DBEditDateTimePicker.h"
#include "controls/dbcheckbox.h"
#include "controls/myDBLookup.h"
#include "platform/db/field.h"
#include "qstringprint.h"

#include <QDir>
#include <QLabel>
#include <QPainter>

namespace Tarquil::Test {
namespace {

// A panel of the input controls as a card shows them, grabbed into a picture: where
// TARQUIL_LOOK_DIR names a folder, the picture is kept there as inputs.png to be looked at.
TEST_F(ControlTest, APanelOfInputsAsTheUserSeesIt)
{
    FForm->resize(460, 250);
    FCustomers->Next();
    FCustomers->Edit();
    Customer("name")->SetAsString(QStringLiteral("陳大文"));
    FCustomers->Post();
    const QColor silver(192, 192, 192);
    int y = 10;
    // Places a caption and its control at y, then moves y down by the control's height plus 8. An
    // edit 21 pixels high at y = 10 puts the next row at 39.
    auto row = [&](const QString& caption, QWidget* control) {
        auto* label = new QLabel(caption, FForm.get());
        label->move(10, y + 3);
        control->move(90, y);
        y += control->height() + 8;
    };
    auto* name = new TDBEdit(FForm.get());
    name->SetDataSource(FCustomerSource.get());
    name->SetDataField(QStringLiteral("name"));
    row(QStringLiteral("姓名"), name);
    auto* quantity = new TDBEdit(FForm.get());
    quantity->SetDataSource(FCustomerSource.get());
    quantity->SetDataField(QStringLiteral("id"));
    quantity->SetReadOnly(true);
    SetControlColor(quantity, silver);
    SetTabStop(quantity, false);
    row(QStringLiteral("編號"), quantity);
    auto* born = new TDateTimePickerDBEdit(FForm.get());
    born->SetDefaultEditMask(QStringLiteral("!9999/99/99;1;"));
    born->SetAutoApplyEditMask(true);
    born->SetDataSource(FCustomerSource.get());
    born->SetDataField(QStringLiteral("born"));
    row(QStringLiteral("生日"), born);
    auto* vip = new TDBCheckBox(FForm.get());
    vip->setText(QStringLiteral("貴賓"));
    vip->SetValueChecked(QStringLiteral("Y"));
    vip->SetValueUnchecked(QStringLiteral("N"));
    vip->SetDataSource(FCustomerSource.get());
    vip->SetDataField(QStringLiteral("vip"));
    auto* paid = new TCheckBox(FForm.get());
    paid->setText(QStringLiteral("已付款"));
    paid->setChecked(true);
    // Placed by hand at the current y, before row() advances it, so both check boxes share a line.
    paid->move(200, y);
    row(QString(), vip);
    TDBLookupCombo* product = NewProductCombo();
    // Room for 40 digits plus 30 pixels: with digits 8 pixels wide that is 350.
    product->SetDropDownWidth(product->fontMetrics().horizontalAdvance(u'0') * 40 + 30);
    row(QStringLiteral("產品"), product);

    ShowForm();
    Focus(born);
    // This record has no birthday, so the focused edit shows the mask with a blank for each digit
    // and the slashes in place.
    EXPECT_EQ(born->displayText(), QStringLiteral("____/__/__"));
    product->DropDown();
    ASSERT_TRUE(product->ListVisible());

    // The form and the list over it, as they are on the screen.
    QImage picture = FForm->grab().toImage();
    // The list is not part of the form's own grab, so its screen position is mapped into the
    // form's coordinates to draw it there.
    const QRect list(FForm->mapFromGlobal(product->List()->pos()), product->List()->size());
    // Extends the picture downwards when the list hangs below the form: a bottom at 280 on a form
    // 250 high gives 285 rows.
    picture = picture.copy(0, 0, picture.width(), std::max(picture.height(), list.bottom() + 5));
    {
        // The inner block ends the painter before the picture is read and saved.
        QPainter painter(&picture);
        painter.drawPixmap(list.topLeft(), product->List()->grab());
    }
    // Taken 30 pixels right of the centre, to hit the edit's background and not its short text.
    EXPECT_EQ(picture.pixelColor(quantity->geometry().center() + QPoint(30, 0)), silver);
    // QRect::bottom() is the last row inside the rectangle, so one more is the first row below the
    // combo: the list touches it without a gap.
    EXPECT_EQ(list.top(), product->geometry().bottom() + 1);
    EXPECT_EQ(product->List()->VisibleRowCount(), 5);
    const QString folder = qEnvironmentVariable("TARQUIL_LOOK_DIR");
    // The folder has to exist already; save() does not create it, and a failed save fails the
    // test.
    if (!folder.isEmpty())
        EXPECT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("inputs.png"))));
}

} // namespace
} // namespace Tarquil::Test
