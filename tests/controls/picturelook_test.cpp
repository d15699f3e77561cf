/*
 * Puts a database-bound picture field and a stretched web image on one form, opens the field's
 * context menu and checks the composed result. The photo is drawn, encoded as JPEG, inserted into
 * an in-memory SQLite table and shown through a table and a data source. The checks cover where
 * the menu lands, which entries are enabled and how the web image is fitted into its square.
 * Keeping the final picture on disk depends on an environment variable, so a plain run writes no
 * file.
 */
#include "controls/MyImage.h"
#include "controls/myWebImage.h"
#include "picturetestutil.h"
#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/table.h"
#include "platform/ui/scripteduiservices.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace Tarquil {
namespace {

// A photo-like picture: a sky, a hill and a caption.
QImage Landscape(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(70, 130, 220));
    sky.setColorAt(1, QColor(200, 225, 255));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(60, 150, 70));
    painter.setPen(Qt::NoPen);
    // The centre lies on the bottom edge, so just the upper half shows: at 200 x 150 the centre is
    // (66, 150) and the hill's top is at y = 75.
    painter.drawEllipse(QPoint(width / 3, height), width / 2, height / 2);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(height / 6);
    painter.setFont(font);
    painter.drawText(
        image.rect().adjusted(0, 6, 0, 0), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("烏龍茶"));
    return image;
}

QByteArray Jpeg(const QImage& image)
{
    return EncodedPicture(image, "JPG", 90);
}

// A card's picture field with its menu open and a web image beside it, grabbed as the user sees
// them: where TARQUIL_LOOK_DIR names a folder, the picture is kept there as pictures.png.
TEST(PictureLook, APictureFieldWithItsMenuAndAWebImage)
{
    // Declared before the scope that refers to it, so that it is destroyed after that scope.
    TScriptedUiServices ui;
    TUiServicesScope scope(ui);
    auto connection = ConnectSqlite(QStringLiteral(":memory:"));
    connection->ExecDirect("CREATE TABLE products (id INTEGER PRIMARY KEY, photo BLOB)");
    QSqlQuery insert(connection->Database());
    ASSERT_TRUE(insert.prepare("INSERT INTO products VALUES (1, ?)"));
    insert.addBindValue(Jpeg(Landscape(200, 150)));
    ASSERT_TRUE(insert.exec());
    TTable products;
    products.SetConnection(connection.get());
    products.SetTableName("products");
    TDataSource source;
    source.SetDataSet(&products);

    // Declared after the table and the source, so the form and its child controls go first, while
    // the source the field points at still exists.
    QWidget form;
    form.resize(480, 260);
    form.setAutoFillBackground(true);
    auto* caption = new QLabel(QStringLiteral("產品圖片"), &form);
    caption->move(10, 14);
    auto* field = new TDBMyImage(&form);
    field->setGeometry(80, 10, 204, 154);
    field->SetDataSource(&source);
    field->SetDataField("photo");
    field->SetReadOnly(true);
    // The table opens after the field is bound, so the photo has to reach the field through a
    // source that is already attached.
    products.Open();
    auto* web = new TWebImage(&form);
    web->setGeometry(300, 10, 160, 160);
    web->SetPicturePosition(TWebImage::bpStretched);
    web->WebPicture().LoadFromData(Jpeg(Landscape(240, 120)));
    auto* webCaption = new QLabel(QStringLiteral("網路圖片"), &form);
    webCaption->move(300, 175);
    form.show();
    QApplication::processEvents();

    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(60, 40), field->mapToGlobal(QPoint(60, 40)));
    QApplication::sendEvent(field, &click);
    QMenu* menu = field->PopUpDefault();
    ASSERT_TRUE(menu->isVisible());
    QApplication::processEvents();

    QImage picture = form.grab().toImage();
    // The menu is a window of its own, so grabbing the form leaves it out. Its position is on the
    // screen and has to be mapped back to the form before it is painted in.
    const QRect placed(form.mapFromGlobal(menu->pos()), menu->size());
    {
        QPainter painter(&picture);
        painter.drawPixmap(placed.topLeft(), menu->grab());
    }
    // The field stands at (80, 10) and the click at (60, 40) inside it, so the menu opens at (140,
    // 50) on the form.
    EXPECT_EQ(placed.topLeft(), field->geometry().topLeft() + QPoint(60, 40));
    // Read-only: cut, paste and open are greyed, copy and save as are not.
    QStringList enabled;
    for (QAction* action : menu->actions())
        if (action->isEnabled())
            enabled << action->text();
    EXPECT_EQ(enabled.join(","), QStringLiteral("複製(&C),另存新檔(&A)"));
    // The web image keeps the picture's proportions: 160 x 80 in the middle of its square.
    EXPECT_EQ(StretchedPictureRect(web->size(), QSize(240, 120)), QRect(0, 40, 160, 80));
    // This point is (380, 30) on the form, 20 pixels below the control's top. The picture starts
    // 40 below it, so the form's own background must show through.
    const QColor above = picture.pixelColor(web->geometry().topLeft() + QPoint(80, 20));
    EXPECT_EQ(above, form.palette().color(QPalette::Window));
    menu->hide();

    const QString folder = qEnvironmentVariable("TARQUIL_LOOK_DIR");
    if (!folder.isEmpty())
        EXPECT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("pictures.png"))));
}

} // namespace
} // namespace Tarquil
