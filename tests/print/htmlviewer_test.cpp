/*
 * Takes THtmlViewer from markup to finished pages and checks the outcome from outside: page counts
 * of real PDF files, pixels of rendered pages and the order of callbacks. A test loads HTML, then
 * either calls FormatPages and renders a page into an image, or prints through the fixture, where
 * unformatted pages are laid out first. The fixture supplies a temporary folder and a counter that
 * gives each print a fresh file name. PictureRequest is tested without a viewer, by calling the
 * callback it builds over two fake sources.
 */
#include "platform/print/htmlviewer.h"
#include "platform/print/picturerequest.h"
#include "platform/rtl/exceptions.h"
#include "printtestutil.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace Tarquil {
namespace {

// The line end behind the marker puts white space before whatever follows; the page counts below
// show that this white space makes no page of its own.
const QString Break = QStringLiteral("<div style=\"page-break-after: always\"></div>\r\n");

QString Table(const QString& cell)
{
    return QStringLiteral("<table border=\"1\"><tr><td>%1</td><td>x</td></tr></table>").arg(cell);
}

QString Lines(int count)
{
    QString html;
    for (int i = 0; i < count; ++i)
        html += QStringLiteral("<p>line %1</p>").arg(i);
    return html;
}

// The layout itself has zero margins, so the distance from the paper's edge comes from the
// viewer's own margin properties.
QPageLayout A4(QPageLayout::Orientation orientation = QPageLayout::Portrait)
{
    return QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF());
}

class HtmlViewerTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    int Files = 0;

    // Counts up before use, so the first file is out1.pdf. No print meets a file left by an
    // earlier one, which the checks that a file does not exist rely on.
    QString NewPdfName() { return Dir.filePath(QStringLiteral("out%1.pdf").arg(++Files)); }

    // Prints to a new PDF file; its name in `fileName`.
    bool PrintPdf(THtmlViewer& viewer, int from, int to, QString* fileName, int copies = 1,
        QPageLayout::Orientation orientation = QPageLayout::Portrait)
    {
        // Built anew for each call, so no range, copy count or orientation carries over from an
        // earlier print.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        *fileName = NewPdfName();
        printer.setOutputFileName(*fileName);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(orientation);
        printer.setCopyCount(copies);
        // False when the page event stopped the run; an error arrives as an exception instead.
        return viewer.Print(printer, from, to);
    }

    // The range 0 to 99999 means the whole document, because Print cuts a range to the pages that
    // exist.
    int PrintedPages(const QString& html)
    {
        THtmlViewer viewer;
        viewer.LoadFromString(html);
        QString fileName;
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function returns an
        // int.
        EXPECT_TRUE(PrintPdf(viewer, 0, 99999, &fileName));
        return PrintCheck::PdfPageCount(fileName);
    }

    static QImage Render(const THtmlViewer& viewer, int index)
    {
        QImage image(210, 297, QImage::Format_RGB32);
        // A new QImage holds undefined pixels; without the fill, a page that draws nothing could
        // still seem to hold ink.
        image.fill(Qt::white);
        QPainter painter(&image);
        viewer.RenderPage(index, painter, QRectF(0, 0, 210, 297));
        return image;
    }
};

// The expected count is the number of breaks that take effect plus one, so three markers give 4
// pages. A marker at the very end opens no page and one inside a cell does not break. Two in a row
// leave an empty page between them: a, blank, b makes 3.
TEST_F(HtmlViewerTest, PageBreaksGiveThePdfPageCount)
{
    struct Case {
        const char* Name;
        QString Html;
        int Pages;
    };
    const std::vector<Case> cases = {
        { "no break", QStringLiteral("<p>one</p>"), 1 },
        { "empty document", QString(), 1 },
        { "marker between paragraphs", "<p>a</p>" + Break + "<p>b</p>", 2 },
        { "marker between tables", Table("a") + Break + Table("b"), 2 },
        { "three markers", "<p>a</p>" + Break + "<p>b</p>" + Break + Table("c") + Break + "<p>d</p>", 4 },
        { "trailing marker", "<p>a</p>" + Break, 1 },
        { "marker inside a cell",
            QStringLiteral("<table><tr><td>a<div style=\"page-break-after: always\"></div></td></tr>"
                           "<tr><td>b</td></tr></table>"),
            1 },
        { "consecutive markers", "<p>a</p>" + Break + Break + "<p>b</p>", 3 },
        { "markers between bare text", "one" + Break + "\r\ntwo" + Break + "\r\nthree", 3 },
        { "marker written otherwise",
            QStringLiteral("<p>a</p><DIV STYLE='Page-Break-After:always;'> </DIV><p>b</p>"), 2 },
        { "marker with more style and attributes",
            QStringLiteral(
                "<p>a</p><div class=\"brk\" style=\"clear: both; page-break-after: always\" id=\"p2\">"
                "</div><p>b</p>"),
            2 },
        { "empty break before",
            QStringLiteral("<p>a</p><div style=\"page-break-before: always\"></div><p>b</p>"), 2 },
        { "break on a paragraph", QStringLiteral("<p style=\"page-break-after: always\">a</p><p>b</p>"), 2 },
        { "whole document",
            "<html><head><style>td { padding: 2px }</style></head><body>" + Table("a") + Break + Table("b")
                + Break + Table("c") + "</body></html>",
            3 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintedPages(c.Html), c.Pages) << c.Name;
}

TEST_F(HtmlViewerTest, EveryPageAfterABreakHoldsItsOwnContent)
{
    // A marker must break where it stands, not after the block that follows it.
    for (const QString& html : { "<p>first</p>" + Break + "<p>second</p>" + Break + "<p>third</p>",
             Table("first") + Break + Table("second") + Break + Table("third") }) {
        THtmlViewer viewer;
        viewer.LoadFromString(html);
        ASSERT_TRUE(viewer.FormatPages(A4()));
        ASSERT_EQ(viewer.PageCount(), 3);
        for (int page = 0; page < 3; ++page)
            EXPECT_TRUE(PrintCheck::HasInk(Render(viewer, page)))
                << "page " << page + 1 << " of " << html.toStdString();
        // Page indices start at 0, so 3 is one past the last page. Such an index, like a negative
        // one, draws nothing and leaves the image white.
        EXPECT_FALSE(PrintCheck::HasInk(Render(viewer, 3)));
        EXPECT_FALSE(PrintCheck::HasInk(Render(viewer, -1)));
    }
}

// Scale, margins and orientation take part in the layout, so each change is followed by a new
// FormatPages before PageCount is read.
TEST_F(HtmlViewerTest, LongContentFlowsOntoMorePagesAndScaleEnlargesIt)
{
    THtmlViewer viewer;
    viewer.LoadFromString(Lines(300));
    ASSERT_TRUE(viewer.FormatPages(A4()));
    const int plain = viewer.PageCount();
    EXPECT_GT(plain, 2);

    viewer.PrintScale = 2.0;
    ASSERT_TRUE(viewer.FormatPages(A4()));
    // At scale 2 every line is twice as tall, which should about double the pages. The bound of
    // one and a half leaves room for partly filled pages: from 8 pages it asks for more than 12.
    EXPECT_GT(viewer.PageCount(), plain * 3 / 2);

    // Back to scale 1, so that only the orientation differs from the first layout. The short lines
    // gain nothing from the wider page, while its smaller height holds fewer of them.
    viewer.PrintScale = 1.0;
    ASSERT_TRUE(viewer.FormatPages(A4(QPageLayout::Landscape)));
    EXPECT_GT(viewer.PageCount(), plain);

    // Margins wider than the paper still leave a printable strip.
    viewer.PrintMarginLeft = 15;
    // Margins of 15 + 15 cm on 21 cm of paper would leave a width of -9 cm by plain subtraction;
    // formatting must still succeed and give a page.
    viewer.PrintMarginRight = 15;
    ASSERT_TRUE(viewer.FormatPages(A4()));
    EXPECT_GE(viewer.PageCount(), 1);
}

TEST_F(HtmlViewerTest, RenderPagePlacesThePageByMarginsAndScale)
{
    // The page is drawn on a 210 x 297 image of an A4 sheet: one pixel per millimetre. A 96-pixel
    // square prints one inch wide at scale 1.
    struct Case {
        double Scale, MarginLeft, MarginTop; // centimetres
        // The side is 25.4 mm times the scale, so 0.8 gives 20.3. The margins are the centimetres
        // turned into millimetres and do not grow with the scale: 2.0 cm stays 20 mm at scale 2.
        double SideMm, LeftMm, TopMm;
    };
    const std::vector<Case> cases = {
        { 1.0, 0.7, 0.7, 25.4, 7, 7 },
        { 0.8, 0.7, 0.7, 20.3, 7, 7 },
        { 2.0, 2.0, 3.0, 50.8, 20, 30 },
    };
    for (const Case& c : cases) {
        THtmlViewer viewer;
        viewer.PrintScale = c.Scale;
        viewer.PrintMarginLeft = c.MarginLeft;
        viewer.PrintMarginTop = c.MarginTop;
        viewer.OnImageRequest = [](const QString&) {
            QImage image(96, 96, QImage::Format_RGB32);
            image.fill(Qt::red);
            return image;
        };
        viewer.LoadFromString(QStringLiteral("<img src=\"box.jpg\" width=\"96\" height=\"96\"/>"));
        ASSERT_TRUE(viewer.FormatPages(A4()));
        const QImage page = Render(viewer, 0);
        // The tolerance is the square's outline, about one row of pixels along each side. At scale
        // 1 that is 645 pixels, give or take 102.
        EXPECT_NEAR(PrintCheck::CountPixels(page, Qt::red), c.SideMm * c.SideMm, c.SideMm * 4) << c.Scale;
        const auto red
            = [&](double x, double y) { return page.pixelColor(int(x), int(y)) == QColor(Qt::red); };
        // One pixel inside two opposite corners must be red, and one pixel left of or above the
        // square must not. In the first case (8, 8) and (31, 31) are red, (6, 8) and (8, 6) are
        // not.
        EXPECT_TRUE(red(c.LeftMm + 1, c.TopMm + 1)) << c.Scale;
        EXPECT_TRUE(red(c.LeftMm + c.SideMm - 1, c.TopMm + c.SideMm - 1)) << c.Scale;
        EXPECT_FALSE(red(c.LeftMm - 1, c.TopMm + 1)) << c.Scale;
        EXPECT_FALSE(red(c.LeftMm + 1, c.TopMm - 1)) << c.Scale;
    }
}

// Four images with three different sources lead to three requests: the repeated source is asked
// for once, and the style sheet link is not passed to the callback at all.
TEST_F(HtmlViewerTest, PicturesComeFromTheCallbackOnceEach)
{
    const QString html
        = QStringLiteral("<p><img src=\"zib::002.jpg\" width=\"60\" height=\"60\"/>"
                         "<img src=\"zib::002.jpg\" width=\"60\" height=\"60\"/></p>"
                         "<p><img src=\"http://host/a%20b.JPG\"/><img src=\"c:\\pics\\logo.bmp\"/></p>"
                         "<link rel=\"stylesheet\" href=\"style.css\"/>");
    QStringList asked;
    THtmlViewer viewer;
    viewer.OnImageRequest = [&](const QString& source) {
        asked << source;
        if (source == QLatin1String("zib::002.jpg")) {
            QImage image(60, 60, QImage::Format_RGB32);
            image.fill(Qt::red);
            return image;
        }
        // An error in the callback must stay with its picture: formatting still returns true and
        // the other pictures are still drawn.
        if (source.endsWith(QLatin1String(".bmp")))
            throw Exception(QStringLiteral("broken picture"));
        return QImage();
    };
    viewer.LoadFromString(html);
    ASSERT_TRUE(viewer.FormatPages(A4()));
    const QImage page = Render(viewer, 0);
    EXPECT_GT(PrintCheck::CountPixels(page, Qt::red), 0);
    // Sorted because the order of the requests is not what is tested, only which sources were
    // asked for and how often.
    asked.sort();
    EXPECT_EQ(asked, QStringList({ "c:\\pics\\logo.bmp", "http://host/a%20b.JPG", "zib::002.jpg" }));

    // Loading again asks again: the image store may have changed in between.
    viewer.LoadFromString(html);
    ASSERT_TRUE(viewer.FormatPages(A4()));
    Render(viewer, 0);
    // Three requests from the first load and three from the second. Formatting and rendering
    // within one load add none.
    EXPECT_EQ(asked.size(), 6) << asked.join(QLatin1Char(' ')).toStdString();

    // Without a callback nothing is shown, not even a file that exists.
    QFile local(Dir.filePath(QStringLiteral("red.png")));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write(PrintCheck::EncodedPicture(Qt::red, "PNG"));
    // Closing writes out the buffered bytes. With an incomplete file the missing picture below
    // would prove nothing.
    local.close();
    THtmlViewer bare;
    bare.LoadFromString(QStringLiteral("<img src=\"%1\" width=\"60\" height=\"60\"/>").arg(local.fileName()));
    ASSERT_TRUE(bare.FormatPages(A4()));
    EXPECT_EQ(PrintCheck::CountPixels(Render(bare, 0), Qt::red), 0);
}

// A source starting with "zib::" goes to StorePicture with the number read from it; other sources
// go to Download if they end in an accepted extension. Whatever goes wrong on either way, the
// caller gets a null image and no exception.
TEST(PictureRequestTest, RoutesStoreNumbersAndDownloadsByExtension)
{
    const QByteArray green = PrintCheck::EncodedPicture(Qt::green, "JPG");
    const QByteArray red = PrintCheck::EncodedPicture(Qt::red, "JPG");
    QStringList downloads;
    TPictureSources sources;
    // The return type is written out because the empty braces at the end give the compiler nothing
    // to deduce it from. An empty array stands for a number without a picture.
    sources.StorePicture = [&](int number) -> QByteArray {
        if (number == 1)
            return green;
        if (number == 2)
            return red;
        return {};
    };
    sources.Download = [&](const QString& source, QByteArray& data) {
        downloads << source;
        if (source.contains(QLatin1String("fail")))
            return false;
        if (source.contains(QLatin1String("throw")))
            throw Exception(QStringLiteral("transfer broke"));
        // PNG data under a .jpg name: the download succeeds, yet the test expects no picture, so
        // the data has to match the extension.
        if (source.contains(QLatin1String("mislabelled")))
            data = PrintCheck::EncodedPicture(Qt::blue, "PNG");
        else
            data = PrintCheck::EncodedPicture(
                Qt::blue, source.toUpper().endsWith(QLatin1String(".BMP")) ? "BMP" : "JPG");
        return true;
    };
    const THtmlViewer::TImageRequest request = PictureRequest(sources);

    struct Case {
        QString Source;
        QColor Color; // invalid: no picture
        bool Downloads;
    };
    // Leading zeros and the extension are optional for a store number: "002.jpg" and "2" both mean
    // 2. Zero, letters, nothing and a number too large for an int give no picture. For downloads
    // the extension must close the source, in upper or lower case, so "pic.jpg.gif" and
    // "host.jpg/pic" are turned away before any transfer.
    const std::vector<Case> cases = {
        { "zib::002.jpg", Qt::red, false },
        { "zib::001.jpg", Qt::green, false },
        { "zib::2", Qt::red, false },
        { "zib::003.jpg", QColor(), false },
        { "zib::000.jpg", QColor(), false },
        { "zib::abc.jpg", QColor(), false },
        { "zib::99999999999999.jpg", QColor(), false },
        { "zib::.jpg", QColor(), false },
        { "http://host/pic.jpg", Qt::blue, true },
        { "HTTP://HOST/PIC.JPG", Qt::blue, true },
        { "http://host/pic.Bmp", Qt::blue, true },
        { "http://host/pic.png", QColor(), false },
        { "http://host/pic.jpg.gif", QColor(), false },
        { "http://host.jpg/pic", QColor(), false },
        { "http://host/fail.jpg", QColor(), true },
        { "http://host/throw.jpg", QColor(), true },
        { "http://host/mislabelled.jpg", QColor(), true },
    };
    for (const Case& c : cases) {
        // The download callback appends to this one list in every case, so it has to start empty
        // for the count below.
        downloads.clear();
        const QImage image = request(c.Source);
        if (!c.Color.isValid()) {
            EXPECT_TRUE(image.isNull()) << c.Source.toStdString();
        } else {
            // A null image measures 0 x 0, so the pixel count below could match without any
            // picture; the test stops here instead.
            ASSERT_FALSE(image.isNull()) << c.Source.toStdString();
            EXPECT_EQ(PrintCheck::CountPixels(image, c.Color), image.width() * image.height())
                << c.Source.toStdString();
        }
        // A transfer that fails or throws still counts as one download, so it is not tried a
        // second time.
        EXPECT_EQ(downloads.size(), c.Downloads ? 1 : 0) << c.Source.toStdString();
    }
}

// From and To count pages from 1 and both ends are included. The range is cut to the document:
// 4..9999 of five pages prints 4 and 5, and -5..1 prints page 1. Copies multiply what is left, so
// 3..3 twice gives 2 pages.
TEST_F(HtmlViewerTest, PrintsThePageRangeOfEachCopy)
{
    THtmlViewer viewer;
    viewer.LoadFromString(
        "<p>1</p>" + Break + "<p>2</p>" + Break + "<p>3</p>" + Break + "<p>4</p>" + Break + "<p>5</p>");
    struct Case {
        int From, To, Copies, Pages;
    };
    const std::vector<Case> cases = {
        { 0, 99999, 1, 5 },
        { 1, 5, 1, 5 },
        { 2, 3, 1, 2 },
        { 4, 9999, 1, 2 },
        { 3, 3, 2, 2 },
        { 0, 99999, 2, 10 },
        { -5, 1, 1, 1 },
    };
    for (const Case& c : cases) {
        QString fileName;
        ASSERT_TRUE(PrintPdf(viewer, c.From, c.To, &fileName, c.Copies));
        EXPECT_EQ(PrintCheck::PdfPageCount(fileName), c.Pages) << c.From << ".." << c.To << " x" << c.Copies;
    }

    // A range past the document prints nothing at all.
    QString fileName;
    // Print returns true here, since an empty range is neither an error nor a stop; the printer is
    // not even started, so no file appears.
    ASSERT_TRUE(PrintPdf(viewer, 6, 9, &fileName));
    EXPECT_FALSE(QFile::exists(fileName));
}

TEST_F(HtmlViewerTest, PrintsInTheOrientationOfThePrinter)
{
    THtmlViewer viewer;
    viewer.LoadFromString(Lines(3));
    QString fileName;
    ASSERT_TRUE(PrintPdf(viewer, 0, 99999, &fileName, 1, QPageLayout::Landscape));
    const QSizeF size = PrintCheck::PdfFirstPageSize(fileName);
    EXPECT_GT(size.width(), size.height());
    // PDF sizes are in points, 72 to the inch: the long side of A4 is 297 / 25.4 * 72, about 842.
    EXPECT_NEAR(size.width(), 842, 2);
}

TEST_F(HtmlViewerTest, PageEventReportsEachPageAndItsStopFlagEndsTheRun)
{
    for (const THtmlViewer::TEngine engine :
        { THtmlViewer::TEngine::Paginator, THtmlViewer::TEngine::TextDocument }) {
        SCOPED_TRACE(engine == THtmlViewer::TEngine::Paginator ? "paginator" : "QTextDocument");
        THtmlViewer viewer;
        viewer.LoadFromString("<p>1</p>" + Break + "<p>2</p>" + Break + "<p>3</p>", engine);
        ASSERT_EQ(viewer.Engine(), engine);
        std::vector<int> pages;
        // Events carry 0 or a page number, so -1 matches none of them and the run goes to its end.
        int stopAt = -1;
        viewer.OnPageEvent = [&](int page, bool& stop) {
            pages.push_back(page);
            stop = page == stopAt;
        };

        // Printing unformatted pages formats them first.
        QString fileName;
        ASSERT_TRUE(PrintPdf(viewer, 0, 99999, &fileName));
        // Formatting reports 0 before the layout and then each page as 1, 2, 3; printing then
        // reports 1, 2, 3 again, without a 0.
        EXPECT_EQ(pages, std::vector<int>({ 0, 1, 2, 3, 1, 2, 3 }));

        pages.clear();
        ASSERT_TRUE(viewer.FormatPages(A4()));
        EXPECT_EQ(pages, std::vector<int>({ 0, 1, 2, 3 }));
        pages.clear();
        ASSERT_TRUE(PrintPdf(viewer, 0, 99999, &fileName));
        // The pages formatted just before fit the printer's A4 portrait, so they are printed as
        // they are and no formatting events come.
        EXPECT_EQ(pages, std::vector<int>({ 1, 2, 3 }));

        // Stopped while printing: no partial file is left.
        pages.clear();
        stopAt = 2;
        EXPECT_FALSE(PrintPdf(viewer, 0, 99999, &fileName));
        EXPECT_EQ(pages, std::vector<int>({ 1, 2 }));
        EXPECT_FALSE(QFile::exists(fileName));

        // Stopped while formatting: no pages.
        pages.clear();
        EXPECT_FALSE(viewer.FormatPages(A4(QPageLayout::Landscape)));
        // The stop is still set to page 2. It also discards the pages of the earlier portrait
        // layout, which is why the count falls to 0.
        EXPECT_EQ(pages, std::vector<int>({ 0, 1, 2 }));
        EXPECT_EQ(viewer.PageCount(), 0);

        // An event that throws ends the run the same way, and the error reaches the caller.
        viewer.OnPageEvent = [](int page, bool&) {
            if (page == 3)
                throw Exception(QStringLiteral("status window gone"));
        };
        EXPECT_THROW(PrintPdf(viewer, 0, 99999, &fileName), Exception);
        EXPECT_FALSE(QFile::exists(fileName));

        // Stopped before the layout: nothing is formatted.
        THtmlViewer fresh;
        fresh.LoadFromString(QStringLiteral("<p>x</p>"), engine);
        // Stops at the first event, the 0 that comes before any page.
        fresh.OnPageEvent = [](int, bool& stop) { stop = true; };
        EXPECT_FALSE(fresh.FormatPages(A4()));
        EXPECT_EQ(fresh.PageCount(), 0);
    }
}

TEST_F(HtmlViewerTest, APrinterThatCannotOpenRaises)
{
    THtmlViewer viewer;
    viewer.LoadFromString(QStringLiteral("<p>x</p>"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The folder does not exist and the printer does not create it, so the file cannot be opened.
    printer.setOutputFileName(Dir.filePath(QStringLiteral("missing/folder/out.pdf")));
    try {
        viewer.Print(printer, 0, 99999);
        FAIL() << "no error";
    } catch (const Exception& e) {
        // Only the two ends of the message are compared, because the temporary folder in the
        // middle changes from run to run.
        EXPECT_TRUE(e.Message().startsWith(QLatin1String("Cannot print to "))) << e.what();
        EXPECT_TRUE(e.Message().endsWith(QLatin1String("out.pdf"))) << e.what();
    }
}

} // namespace
} // namespace Tarquil
