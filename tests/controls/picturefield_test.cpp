/*
 * Runs the picture field TDBMyImage against a photo column and checks how it recognises, shows,
 * replaces and saves pictures. The fixture holds an in-memory SQLite table; rows are added with
 * AddRow, NewField binds a field to the current record, and Stored reads the column back past the
 * table to see what a post has written. Files, dialogs and errors go through FUi, with answers
 * queued before the command that needs them. The clipboard is shared by the whole process, so it
 * is emptied before each fixture test. The last test repeats the round trip on a MariaDB server.
 */
#include "controls/MyImage.h"
#include "expr/mysys.h"
#include "mariadbtest.h"
#include "picturetestutil.h"
#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/scripteduiservices.h"
#include "qstringprint.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace Tarquil {
namespace {

QImage Picture(int width, int height, QColor color = QColor(200, 40, 40))
{
    return FilledPicture(width, height, color);
}

QByteArray Encoded(const QImage& image, const char* format)
{
    return EncodedPicture(image, format);
}

// A camera's JPEG: the JFIF segment replaced by an Exif one (a TIFF header without entries).
QByteArray ExifJpeg(const QImage& image)
{
    // Bytes 4 and 5 hold the length of the first segment, high byte first. The length includes
    // those two bytes but not the marker before them, so the segment ends at 4 + app0: a length of
    // 16 continues at byte 20.
    const QByteArray jfif = Encoded(image, "JPG");
    // The explicit 24 is needed because the text contains zero bytes, where a plain conversion
    // would stop. The literal is split after \x16 so that the E of Exif isn't read as another hex
    // digit. The length field says 22: the 24 bytes less the marker.
    const QByteArray exif = QByteArray("\xFF\xE1\x00\x16"
                                       "Exif\x00\x00"
                                       "II*\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00",
        24);
    const int app0 = (uchar(jfif[4]) << 8) | uchar(jfif[5]);
    return jfif.left(2) + exif + jfif.mid(4 + app0);
}

bool IsJpeg(const QByteArray& data)
{
    // Only the first three bytes are compared, so JPEGs of both kinds used here pass.
    return data.startsWith("\xFF\xD8\xFF");
}

// Members are destroyed in reverse order: the form with its field goes before source, table and
// connection, and the scope before the FUi it refers to.
class PictureFieldTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Installed first, so that whatever is shown from here on is recorded in FUi instead of
        // opening a window.
        FScope = std::make_unique<TUiServicesScope>(FUi);
        // The database lives and dies with this connection, so AddRow and Stored have to use the
        // same one.
        FConnection = ConnectSqlite(QStringLiteral(":memory:"));
        FConnection->ExecDirect(
            "CREATE TABLE products (id INTEGER PRIMARY KEY, title VARCHAR(20), photo BLOB)");
        FTable.SetConnection(FConnection.get());
        FTable.SetTableName("products");
        // Records come in the order of their ids, which tests that step through the rows rely on.
        FTable.SetIndexFieldNames("id");
        FSource.SetDataSet(&FTable);
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        // The field goes while its source and the scope still exist.
        FForm.reset();
        FScope.reset();
    }

    void AddRow(int id, const QByteArray& photo)
    {
        QSqlQuery insert(FConnection->Database());
        ASSERT_TRUE(insert.prepare("INSERT INTO products (id, title, photo) VALUES (?, ?, ?)"));
        insert.addBindValue(id);
        insert.addBindValue(QStringLiteral("item %1").arg(id));
        // A null array is stored as NULL. An empty but non-null one would become an empty blob,
        // which is a different case.
        insert.addBindValue(photo.isNull() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(photo));
        ASSERT_TRUE(insert.exec());
    }
    QByteArray Stored(int id)
    {
        QSqlQuery select(FConnection->Database());
        select.exec(QStringLiteral("SELECT photo FROM products WHERE id = %1").arg(id));
        // NULL comes back as a null array, so a missing row needs a value of its own; otherwise a
        // lost record would pass for a cleared field.
        return select.next() ? select.value(0).toByteArray() : QByteArray("<no row>");
    }
    // A picture field on a form, bound to the photo column as the runtime binds it.
    TDBMyImage* NewField()
    {
        // Replaces the form of an earlier call and deletes the field on it, so a test holds one
        // such field at a time.
        FForm = std::make_unique<QWidget>();
        FForm->resize(500, 400);
        auto* image = new TDBMyImage(FForm.get());
        image->setObjectName("Photo");
        // EXPECT rather than ASSERT, which can't be used in a function that returns a value.
        EXPECT_TRUE(SetControlDataSource(image, &FSource));
        EXPECT_TRUE(SetControlDataField(image, "photo"));
        return image;
    }
    QStringList Errors() const
    {
        QStringList errors;
        for (const TUiShown& shown : FUi.Shown())
            if (shown.Kind == "error")
                errors << shown.Text;
        return errors;
    }

    TScriptedUiServices FUi;
    std::unique_ptr<TUiServicesScope> FScope;
    std::unique_ptr<TConnection> FConnection;
    TTable FTable;
    TDataSource FSource;
    std::unique_ptr<QWidget> FForm;
    QTemporaryDir FDir;
};

TEST_F(PictureFieldTest, PicturesAreReadByTheirContent)
{
    const QImage image = Picture(12, 8);
    struct Case {
        const char* Name;
        QByteArray Data;
        TPictureFormat Format;
        bool Shown; // false: an error is shown and the picture stays empty
    };
    // The null row counts as loaded: having no picture is not an error. The broken JPEG begins
    // like a real one, so recognising the first bytes is not enough to make it a JPEG.
    const Case cases[] = {
        { "JFIF", Encoded(image, "JPG"), TPictureFormat::Jpeg, true },
        { "Exif", ExifJpeg(image), TPictureFormat::Jpeg, true },
        { "PNG", Encoded(image, "PNG"), TPictureFormat::Png, true },
        { "BMP", Encoded(image, "BMP"), TPictureFormat::Bitmap, true },
        { "null", QByteArray(), TPictureFormat::Unknown, true },
        { "garbage", "not a picture at all", TPictureFormat::Unknown, false },
        { "broken JPEG", QByteArray("\xFF\xD8\xFF\xE0 cut short"), TPictureFormat::Unknown, false },
        { "WMF", QByteArray("\xD7\xCD\xC6\x9A", 4) + QByteArray(40, '\0'), TPictureFormat::Unknown, false },
    };
    int id = 0;
    for (const Case& c : cases)
        AddRow(++id, c.Data);
    // Opened before the field exists, so binding alone has to load the first record. Later ones
    // follow from Next.
    FTable.Open();
    TDBMyImage* field = NewField();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(field->PictureLoaded(), c.Shown);
        EXPECT_EQ(field->Picture().Format(), c.Format);
        EXPECT_EQ(field->Picture().Image().size(), c.Data.isNull() || !c.Shown ? QSize(0, 0) : QSize(12, 8));
        FTable.Next();
    }
    // Three errors for the three unreadable rows, in row order and once each; the null row adds
    // none.
    EXPECT_EQ(Errors().join(" | "),
        "Field 'photo' holds no picture that can be shown | Field 'photo' holds no picture that can be shown"
        " | Windows metafile pictures (WMF, EMF) cannot be shown");
}

TEST_F(PictureFieldTest, PastedAndOpenedPicturesAreStoredAsJpegAndStaySoWhenPosted)
{
    AddRow(1, Encoded(Picture(10, 10), "BMP"));
    FTable.Open();
    TDBMyImage* field = NewField();
    field->SetSaveJpeg(true);
    // The highest quality keeps the colour close enough for the check on blue below.
    field->SetCompressionQuality(100);
    // SaveJpeg doesn't touch a picture that is merely loaded; it applies to new ones.
    ASSERT_EQ(field->Picture().Format(), TPictureFormat::Bitmap);

    QGuiApplication::clipboard()->setImage(Picture(40, 30, Qt::blue));
    field->PopPaste();
    EXPECT_EQ(FTable.State(), dsEdit);
    // Converted on pasting, before the post, so the field already shows what will be stored.
    EXPECT_EQ(field->Picture().Format(), TPictureFormat::Jpeg);
    EXPECT_EQ(field->Picture().Image().size(), QSize(40, 30));
    FTable.Post();
    const QByteArray stored = Stored(1);
    EXPECT_TRUE(IsJpeg(stored));
    EXPECT_GE(QImage::fromData(stored).pixelColor(20, 15).blue(), 250);

    // The keys paste as the menu does: into an empty table, a new record.
    FConnection->ExecDirect("DELETE FROM products");
    // The delete went past the table, which sees itself empty only after it is opened again.
    FTable.Close();
    FTable.Open();
    ASSERT_TRUE(FTable.IsEmpty());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, "\x16");
    // sendEvent delivers the key straight to the field, so it needs neither the focus nor a
    // visible form.
    QApplication::sendEvent(field, &press);
    EXPECT_EQ(FTable.State(), dsInsert);
    FTable.FieldByName("id")->SetAsInteger(7);
    FTable.Post();
    EXPECT_TRUE(IsJpeg(Stored(7)));

    // A file opened through the dialog, titled as the system titles it.
    const QString file = FDir.filePath("opened.png");
    ASSERT_TRUE(Picture(25, 5, Qt::green).save(file));
    // The answer is the path that the open dialog will return.
    FUi.AnswerText(file);
    field->PopOpen();
    EXPECT_EQ(FUi.Shown().last().Kind, "open");
    EXPECT_EQ(FUi.Shown().last().Caption, "Abrir imagen");
    EXPECT_EQ(field->Picture().Image().size(), QSize(25, 5));
    FTable.Post();
    const QByteArray opened = Stored(7);
    EXPECT_TRUE(IsJpeg(opened));
    EXPECT_EQ(QImage::fromData(opened).size(), QSize(25, 5));

    // A file that is no picture leaves the record as it was.
    const QString text = FDir.filePath("notes.txt");
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("just text");
    notes.close();
    FUi.AnswerText(text);
    EXPECT_THROW(field->PopOpen(), EInvalidGraphic);
    // The file is rejected before the record is put into edit, so there is nothing to cancel. The
    // exception itself reaches the caller of PopOpen.
    EXPECT_EQ(FTable.State(), dsBrowse);
}

TEST_F(PictureFieldTest, WithoutSaveJpegPicturesAreWrittenBackAsTheyAreAndCutClearsTheField)
{
    AddRow(1, Encoded(Picture(10, 10), "PNG"));
    FTable.Open();
    TDBMyImage* field = NewField();
    QGuiApplication::clipboard()->setImage(Picture(6, 4, Qt::yellow));
    field->PopPaste();
    // The pasted image becomes a bitmap although the record held a PNG: the old format doesn't
    // carry over.
    EXPECT_EQ(field->Picture().Format(), TPictureFormat::Bitmap);
    FTable.Post();
    EXPECT_TRUE(Stored(1).startsWith("BM"));
    EXPECT_EQ(QImage::fromData(Stored(1)).size(), QSize(6, 4));

    // A picture given as PNG data is written back as that data, not dropped.
    const QByteArray png = Encoded(Picture(9, 3), "PNG");
    TPicture given;
    given.LoadFromData(png);
    FTable.Edit();
    field->SetPicture(given);
    FTable.Post();
    // Equal byte for byte, so the data was kept and not encoded again.
    EXPECT_EQ(Stored(1), png);

    field->PopCut();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(9, 3));
    FTable.Post();
    // Null rather than empty, and not "<no row>": the record is still there and its photo is NULL.
    EXPECT_TRUE(Stored(1).isNull());

    // Commands that need a record end silently without a data source.
    auto* unbound = new TDBMyImage(FForm.get());
    // Action 2 is the paste entry. The clipboard still holds the picture cut above, so the missing
    // source is what stops it.
    unbound->PopUpDefault()->actions().at(2)->trigger();
    EXPECT_TRUE(unbound->Picture().Empty());
    EXPECT_TRUE(Errors().isEmpty());
}

TEST_F(PictureFieldTest, AutosizeFollowsThePictureAndZoom)
{
    AddRow(1, Encoded(Picture(320, 200), "PNG"));
    AddRow(2, QByteArray());
    TDBMyImage* field = NewField();
    // Set before Autosize and before there is a picture, because this is the size the field has to
    // return to.
    field->resize(120, 90);
    field->SetAutosize(true);
    FTable.Open();
    EXPECT_EQ(field->size(), QSize(320, 200));
    field->SetStretch(true);
    field->SetZoom(50);
    FTable.Refresh();
    EXPECT_EQ(field->size(), QSize(160, 100));
    field->SetZoom(33); // 320 x 33 / 100 = 105.6, 200 x 33 / 100 = 66
    FTable.Refresh();
    // The width is rounded to the nearest pixel: 105.6 gives 106, where cutting off would give
    // 105.
    EXPECT_EQ(field->size(), QSize(106, 66));
    // A record without a picture brings back the size the control had before.
    FTable.Next();
    EXPECT_EQ(field->size(), QSize(120, 90));
    field->SetZoom(5000);
    // Zoom is held to at most 1000.
    EXPECT_EQ(field->Zoom(), 1000);
}

TEST_F(PictureFieldTest, ReadOnlyMenuKeepsCopyAndSaveAs)
{
    AddRow(1, Encoded(Picture(30, 20), "JPG"));
    FTable.Open();
    TDBMyImage* field = NewField();
    QMenu* menu = field->PopUpDefault();
    // PopupMenuPopup does what opening the menu would do and brings the enabled states up to date,
    // so it has to run before the actions are read.
    auto states = [&] {
        field->PopupMenuPopup();
        QStringList shown;
        for (QAction* action : menu->actions())
            shown << action->text() + (action->isEnabled() ? "" : " (off)");
        return shown;
    };
    EXPECT_EQ(states(), QStringList({ "剪下(&T)", "複製(&C)", "貼上(&P)", "開啟檔案(&O)", "另存新檔(&A)" }));
    field->SetReadOnly(true);
    EXPECT_EQ(states(),
        QStringList(
            { "剪下(&T) (off)", "複製(&C)", "貼上(&P) (off)", "開啟檔案(&O) (off)", "另存新檔(&A)" }));
    // With a picture ready to paste and one to cut, only ReadOnly stands in the way. The commands
    // are called directly, so disabling the menu entries would not be enough.
    QGuiApplication::clipboard()->setImage(Picture(5, 5));
    field->PopPaste();
    field->PopCut();
    EXPECT_EQ(FTable.State(), dsBrowse);
    EXPECT_EQ(field->Picture().Image().size(), QSize(30, 20));

    // Save as writes the picture in its own format, with its extension when none is given.
    FUi.AnswerText(FDir.filePath("saved"));
    field->PopSaveAs();
    EXPECT_EQ(FUi.Shown().last().Caption, "Guardar imagen");
    EXPECT_EQ(FUi.Shown().last().Text, "JPEG Image File (*.jpg);;All files (*)");
    QFile saved(FDir.filePath("saved.jpg"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The stored bytes are written out unchanged; encoding the JPEG again would alter them.
    EXPECT_EQ(saved.readAll(), Stored(1));
    // ... and nothing without a picture.
    const int shown = int(FUi.Shown().size());
    // ReadOnly belongs to the field, so the table itself can still be edited.
    FTable.Edit();
    field->Picture().Clear();
    field->PopSaveAs();
    EXPECT_EQ(FUi.Shown().size(), shown);
}

TEST_F(PictureFieldTest, WithoutAutoDisplayTheLabelShowsUntilEnter)
{
    AddRow(1, Encoded(Picture(30, 20), "PNG"));
    TDBMyImage* field = NewField();
    // Set before the table opens, so the first record is already held back.
    field->SetAutoDisplay(false);
    FTable.Open();
    EXPECT_FALSE(field->PictureLoaded());
    QImage shown(field->size(), QImage::Format_RGB32);
    field->render(&shown);
    // Leaves out the frame, whose dark pixels could be mistaken for text.
    QImage label = shown.copy(field->contentsRect());
    bool drawn = false; // some dark text pixels in the middle of the white area
    // Looks along the middle row and stops at the first pixel darker than half grey. Any lettering
    // passes, so the check doesn't depend on the font.
    for (int x = 0; x < label.width() && !drawn; ++x)
        drawn = qGray(label.pixel(x, label.height() / 2)) < 128;
    EXPECT_TRUE(drawn);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(field, &enter);
    EXPECT_TRUE(field->PictureLoaded());
    EXPECT_EQ(field->Picture().Image().size(), QSize(30, 20));
}

TEST(PictureFieldMariaDb, AServerBlobKeepsItsJpeg)
{
    Tarquil::Test::MariaDbAddress address;
    TARQUIL_REQUIRE_MARIADB(address);
    TScriptedUiServices ui;
    TUiServicesScope scope(ui);
    auto connection = ConnectDatabase(Tarquil::Test::MariaDbSettings(address, true));
    // The process id keeps test runs that share a server from using the same table. A table left
    // under that name by an earlier run is dropped first.
    const QString table = QStringLiteral("pictures_%1").arg(QCoreApplication::applicationPid());
    connection->ExecDirect("DROP TABLE IF EXISTS " + table);
    connection->ExecDirect("CREATE TABLE " + table + " (id INT PRIMARY KEY, photo LONGBLOB)");
    connection->ExecDirect("INSERT INTO " + table + " VALUES (1, NULL)");
    {
        // The block ends before the table is dropped, so form, source and table object are gone by
        // then. The form is declared last and therefore goes first.
        TTable products;
        products.SetConnection(connection.get());
        products.SetTableName(table);
        TDataSource source;
        source.SetDataSet(&products);
        products.Open();
        QWidget form;
        auto* field = new TDBMyImage(&form);
        field->SetDataSource(&source);
        field->SetDataField("photo");
        field->SetSaveJpeg(true);
        QGuiApplication::clipboard()->setImage(Picture(64, 48, Qt::darkGreen));
        field->PopPaste();
        products.Post();
        // Closing and opening again makes the field load what the server returns instead of the
        // picture it still holds.
        products.Close();
        products.Open();
        EXPECT_EQ(field->Picture().Format(), TPictureFormat::Jpeg);
        EXPECT_EQ(field->Picture().Image().size(), QSize(64, 48));
        EXPECT_TRUE(IsJpeg(products.FieldByName("photo")->AsBytes()));
    }
    connection->ExecDirect("DROP TABLE " + table);
    EXPECT_TRUE(ui.Shown().isEmpty());
}

} // namespace
} // namespace Tarquil
