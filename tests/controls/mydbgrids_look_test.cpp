#include "controls/mydbgrids_inplace.h"
#include "gridfixture.h"
#include "platform/db/field.h"

#include <QDir>
#include <QHeaderView>
#include <QPainter>

namespace Tarquil::Test {
namespace {

using GridLookTest = GridTest;

// A grid as a card shows it, grabbed into a picture: check boxes, a colour rule, several selected
// rows and the lookup list open under its cell. Where TARQUIL_LOOK_DIR names a folder, the picture
// is kept there as grid.png to be looked at.
TEST_F(GridLookTest, AGridAsTheUserSeesIt)
{
    Exec(QStringLiteral("INSERT INTO lines VALUES (5, '鐵觀音', 12, 0, 'no', 10), (6, '普洱', 3, 1, 'T', 11),"
                        " (7, 'pu-erh', 9, NULL, NULL, 1)"));
    Reopen();
    FWindow->resize(520, 240);
    FGrid->setGeometry(0, 0, 520, 240);
    FGrid->SetFont(TGridFont { QFont(QStringLiteral("Noto Sans CJK TC"), 10), clWindowText });
    AddColumn(QStringLiteral("id"))->SetWidth(40);
    AddColumn(QStringLiteral("item"))->Title()->SetCaption(QStringLiteral("品名"));
    AddColumn(QStringLiteral("qty"))->Title()->SetCaption(QStringLiteral("數量"));
    AddColumn(QStringLiteral("done"), cbsCheck)->Title()->SetCaption(QStringLiteral("完成"));
    TmyColumn* lookup = AddLookupColumn();
    lookup->Title()->SetCaption(QStringLiteral("客戶"));
    lookup->SetWidth(70);
    for (int i = 0; i < FGrid->Columns()->Count(); ++i)
        FGrid->Columns()->Items(i)->Title()->SetAlignment(taCenter);
    // Order lines of more than 5 units in red; lines without a flag on a pink ground.
    const TColor red = 0x0000FF, pink = 0xC0C0FF;
    FGrid->OnDrawColumnCell = [&](QObject*, const QRect& rect, int dataCol, TmyColumn* column,
                                  TGridDrawState state) {
        if (column->FieldName() == QStringLiteral("qty") && Field(QStringLiteral("qty"))->AsInteger() > 5)
            FGrid->Canvas().Font.Color = red;
        if (column->FieldName() == QStringLiteral("item") && Field(QStringLiteral("flag"))->IsNull())
            FGrid->Canvas().BrushColor = pink;
        FGrid->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
    FGrid->SetOptions(FGrid->Options() | GridOption(dgMultiSelect));
    Click(1, 1);
    Click(3, 1, Qt::ControlModifier);
    Click(5, 4, Qt::ControlModifier);
    Key(Qt::Key_F2);
    Key(Qt::Key_Down);
    Settle();
    TDBGridInplaceEdit* editor = FGrid->InplaceEditor();
    ASSERT_TRUE(editor && editor->ListVisible());
    QWidget* list = editor->ActiveListWindow();

    // The window and the list over it, as they are on the screen.
    const QRect listRect(FWindow->mapFromGlobal(list->pos()), list->size());
    QImage picture(std::max(FWindow->width(), listRect.right() + 5),
        std::max(FWindow->height(), listRect.bottom() + 5), QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, FWindow->grab());
        painter.drawPixmap(listRect.topLeft(), list->grab());
    }
    const QPoint origin = FGrid->viewport()->mapTo(FWindow.get(), QPoint(0, 0));
    const auto cell = [&](int row, int col) {
        return FGrid->visualRect(FGrid->model()->index(row, col)).translated(origin);
    };
    const auto has = [&](const QRect& rect, const QColor& colour) {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor seen = picture.pixelColor(x, y);
                if (std::abs(seen.red() - colour.red()) < 40 && std::abs(seen.green() - colour.green()) < 40
                    && std::abs(seen.blue() - colour.blue()) < 40)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(has(cell(2, 2), Qt::red)); // 7 units
    EXPECT_FALSE(has(cell(0, 2), Qt::red)); // 2 units
    const QRect pinkCell = cell(6, 1);
    EXPECT_EQ(picture.pixelColor(pinkCell.right() - 4, pinkCell.center().y()), ToQColor(pink));
    const QColor highlight = FGrid->palette().color(QPalette::Highlight);
    for (int row : { 1, 3, 5 }) // the selected rows (the rule's pink wins on row 3's item)
        EXPECT_EQ(picture.pixelColor(cell(row, 0).left() + 4, cell(row, 0).center().y()), highlight) << row;
    EXPECT_NE(picture.pixelColor(cell(2, 0).left() + 4, cell(2, 0).center().y()), highlight);
    EXPECT_EQ(listRect.topLeft(), editor->mapTo(FWindow.get(), QPoint(0, editor->height())));
    EXPECT_EQ(listRect.width(), 220);
    const QString folder = qEnvironmentVariable("TARQUIL_LOOK_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("grid.png"))));
    }
}

} // namespace
} // namespace Tarquil::Test
