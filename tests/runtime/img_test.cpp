#include "controls/MyImage.h"
#include "controls/controlbase.h"
#include "controls/myWebImage.h"
#include "httpfixture.h"
#include "mediafixture.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/sheet/sheetoutput.h"
#include "platform/sheet/workbook.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QSqlQuery>

namespace Tarquil::Test {
namespace {

using ImgTest = MediaTest;

// Outside a form the tag is written only for a picture that downloads, its attributes in document
// order with their values escaped, and without `yy`; a failed download writes nothing and says
// nothing.
TEST_F(ImgTest, TagFollowsTheDownload)
{
    THttpFixture http;
    http.Route("/p.jpg", THttpFixture::Response(200, FJpeg));
    http.Route("/gone.jpg", THttpFixture::Response(404, FJpeg));
    const QString picture = http.Url(QStringLiteral("/p.jpg"));
    TCard* card = Parse(QString(), QStringLiteral("PRV"));

    ParseMore(card,
        QStringLiteral("<img yy='7' src='%1' width='80' border='0' alt='a \"b\" &lt;c&gt; &amp; d'/>")
            .arg(picture));
    EXPECT_EQ(FZib->HTML,
        QStringLiteral(
            "<img src=\"%1\" width=\"80\" border=\"0\" alt=\"a &quot;b&quot; &lt;c&gt; &amp; d\"/>")
            .arg(picture));
    EXPECT_EQ(FZib->CurrentLine(), 7);

    for (const QString& src : { http.Url(QStringLiteral("/gone.jpg")),
             QStringLiteral("http://127.0.0.1:%1/p.jpg").arg(THttpFixture::ClosedPort()), QString() }) {
        SCOPED_TRACE(src.toStdString());
        FZib->HTML.clear();
        ParseMore(card, QStringLiteral("<img width='80' src='%1' border='0'/>").arg(src));
        EXPECT_EQ(FZib->HTML, QString());
    }
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

// A workbook whose ranges all measure `Range`, recording the range asked for and where pictures go.
class TFitSheet : public TWorkbook {
public:
    struct TSeen {
        QString Range;
        QList<TSheetRect> Pictures;
    };
    explicit TFitSheet(TSeen& seen)
        : FSeen(seen)
    {
    }
    TSheetRect RangeRect(const QString& range) const override
    {
        FSeen.Range = range;
        return { 10, 20, 100, 60 };
    }
    void SetPictureRect(int picture, const TSheetRect& rect) override
    {
        FSeen.Pictures.append(rect);
        TWorkbook::SetPictureRect(picture, rect);
    }

private:
    TSeen& FSeen;
};

// On a spreadsheet card the picture goes into the card's cell range, proportions kept, centred,
// 3 points from the tighter sides and moved up and left by 1; its size comes from its bytes,
// whatever their format.
TEST_F(ImgTest, SheetPictureIsFittedIntoTheRange)
{
    THttpFixture http;
    const struct {
        const char* Name;
        QByteArray Bytes;
        QList<TSheetRect> Placed;
    } rows[] = {
        { "wide JPEG", EncodedPicture(FilledPicture(200, 100, Qt::blue), "JPG"), { { 12, 23, 97, 48 } } },
        // 28.5 points wide rounds to the even 28.
        { "tall PNG", EncodedPicture(FilledPicture(100, 200, Qt::blue), "PNG"), { { 43, 22, 28, 57 } } },
        { "square BMP", EncodedPicture(FilledPicture(50, 50, Qt::blue), "BMP"), { { 29, 22, 57, 57 } } },
        { "no picture", QByteArray("not a picture"), {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        http.Route("/p.jpg", THttpFixture::Response(200, row.Bytes));
        TFitSheet::TSeen seen;
        FZib->Sheet.Excelid = std::make_unique<TSheetOutput>(
            std::make_unique<TFitSheet>(seen), [](const QString&) { return true; });
        TCard* card = Parse(QString(), QStringLiteral("XLS"));
        card->Cursor.Range = QStringLiteral("B2:C4");
        FZib->HTML.clear();
        ParseMore(card, QStringLiteral("<img src='%1'/>").arg(http.Url(QStringLiteral("/p.jpg"))));
        EXPECT_EQ(FZib->HTML, QStringLiteral("<img src=\"%1\"/>").arg(http.Url(QStringLiteral("/p.jpg"))));
        EXPECT_EQ(seen.Pictures, row.Placed);
        if (!row.Placed.isEmpty())
            EXPECT_EQ(seen.Range, QStringLiteral("B2:C4"));
    }
}

// On a form the picture is a web image of its own name and hint, 100 x 100 unless sized, showing its
// picture stretched, laid out inline.
TEST_F(ImgTest, FormPictureIsAnInlineWebImage)
{
    const QString path = FDir.filePath(QStringLiteral("logo.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(EncodedPicture(FilledPicture(40, 20, Qt::green), "PNG"));
    file.close();
    bool seen = false;
    RunForm(QStringLiteral("Logo <img id='x' name='logo' src='file://%1' alt='$(1+1)'/>"
                           "<img name='big' src='file://%1' width='120' height='60'/>")
                .arg(path),
        [&](QDialog& form) {
            auto* logo = form.findChild<TWebImage*>(QStringLiteral("logo"));
            auto* big = form.findChild<TWebImage*>(QStringLiteral("big"));
            ASSERT_TRUE(logo && big);
            seen = true;
            EXPECT_EQ(logo->Hint(), QStringLiteral("logo"));
            EXPECT_EQ(logo->size(), QSize(100, 100));
            EXPECT_EQ(logo->PicturePosition(), TWebImage::bpStretched);
            EXPECT_EQ(logo->WebPicture().Width(), 40);
            EXPECT_EQ(big->size(), QSize(120, 60));
            // One line: side by side, centred on it.
            EXPECT_EQ(big->y() + 30, logo->y() + 50);
            EXPECT_EQ(big->x(), logo->x() + 100);
            QLabel* label = form.findChildren<QLabel*>().value(0);
            ASSERT_NE(label, nullptr);
            EXPECT_GE(logo->x(), label->x() + label->width());
        });
    EXPECT_TRUE(seen);
}

// An `img` with `field` on a form is the bound picture field: named and hinted, JPEG of quality
// 100, read-only where asked; a field the dataset lacks makes nothing, and outside every data source
// the element is reported.
TEST_F(ImgTest, FieldPictureIsABoundPictureField)
{
    bool seen = false;
    TDataSet* products = nullptr;
    const QSize jpeg = QImage::fromData(FJpeg).size();
    RunForm(QStringLiteral("<dbtable name='p' tablename='products' indexfieldnames='prodid'/>"
                           "<datasource name='dp' dataset='p'>"
                           "<img name='pic' field='PICTURE' width='80' height='60'/>"
                           "<img name='ro' field='picture' readonly='1'/>"
                           "<img name='nosuch' field='nosuch'/></datasource>"
                           "<img name='outside' field='picture'/>"),
        [&](QDialog& form) {
            auto* pic = form.findChild<TDBMyImage*>(QStringLiteral("pic"));
            auto* ro = form.findChild<TDBMyImage*>(QStringLiteral("ro"));
            ASSERT_TRUE(pic && ro);
            seen = true;
            EXPECT_EQ(form.findChildren<TDBMyImage*>().size(), 2);
            EXPECT_EQ(pic->Hint(), QStringLiteral("pic"));
            EXPECT_EQ(pic->DataField(), QStringLiteral("picture"));
            EXPECT_TRUE(pic->SaveJpeg());
            EXPECT_EQ(pic->CompressionQuality(), 100);
            EXPECT_EQ(pic->size(), QSize(80, 60));
            EXPECT_EQ(pic->Picture().Image().size(), jpeg);
            EXPECT_FALSE(pic->ReadOnly());
            EXPECT_TRUE(ro->ReadOnly());
            EXPECT_EQ(ControlColor(ro), QColor(0xC0, 0xC0, 0xC0));
            EXPECT_FALSE(TabStop(ro));
            EXPECT_EQ(ro->x(), pic->x() + 80);

            // A pasted picture goes into the field as a JPEG and stays one when posted.
            products = pic->DataSource()->DataSet();
            QGuiApplication::clipboard()->setImage(FilledPicture(30, 20, Qt::blue));
            pic->PopPaste();
            products->Post();
        });
    ASSERT_TRUE(seen);
    ASSERT_EQ(FUi.Shown().size(), 2);
    EXPECT_TRUE(FUi.Shown()[0].Text.contains(QStringLiteral("outside every datasource")))
        << FUi.Shown()[0].Text.toStdString();
    QSqlQuery query(FConnection->Database());
    ASSERT_TRUE(
        query.exec(QStringLiteral("SELECT picture FROM products WHERE prodid = 'P1'")) && query.next());
    const QByteArray stored = query.value(0).toByteArray();
    EXPECT_TRUE(stored.startsWith("\xFF\xD8\xFF"));
    EXPECT_EQ(QImage::fromData(stored).size(), QSize(30, 20));
}

} // namespace
} // namespace Tarquil::Test
