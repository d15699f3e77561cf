/*
 * Holds the paginator's layout against QTextDocument's for the same markup, with QTextDocument as
 * the reference for page counts and for the place of each line of text. THtmlViewer picks the
 * engine while loading: markup the paginator can read goes to it, the rest goes to QTextDocument
 * with the reason in the log, and a second argument to LoadFromString asks for one engine. A test
 * loads, calls FormatPages and only then reads PageCount and TextLines or renders. Other tests
 * call the stages beneath the viewer directly: mending the markup, reading colours and running
 * TPaginator on a document.
 */
#include "platform/print/htmlviewer.h"
#include "platform/print/paginator.h"
#include "platform/print/reportdocument.h"
#include "platform/print/reportmarkup.h"
#include "platform/rtl/exceptions.h"
#include "printtestutil.h"
#include "qstringprint.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace Tarquil {
namespace {

// A missing file fails the EXPECT and yields an empty string, so the calling test goes on with an
// empty document. ASSERT cannot be used in a function that returns a value.
QString Fixture(const char* name)
{
    QFile file(QStringLiteral(TARQUIL_TEST_DATA "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

QPageLayout A4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
}

// The lines that hold text (QTextDocument also lists lines of pictures only).
QList<TPageTextLine> TextOf(const THtmlViewer& viewer)
{
    QList<TPageTextLine> lines;
    for (const TPageTextLine& line : viewer.TextLines()) {
        // Works on a copy: QTextDocument marks a picture in its text with the object replacement
        // character, and a line holding nothing else comes out empty here. Lines that pass are
        // added with their text unchanged.
        QString text = line.Text;
        text.remove(QChar(QChar::ObjectReplacementCharacter));
        if (!text.trimmed().isEmpty())
            lines.append(line);
    }
    return lines;
}

// The same lines of text on the same pages at the same places, within half a pixel.
void ExpectSameLines(const THtmlViewer& paginator, const THtmlViewer& document)
{
    const QList<TPageTextLine> ours = TextOf(paginator);
    const QList<TPageTextLine> theirs = TextOf(document);
    // The loop indexes both lists by the same position, so their sizes must agree first. A failed
    // ASSERT leaves only this helper; the calling test continues.
    ASSERT_EQ(ours.size(), theirs.size());
    for (qsizetype i = 0; i < ours.size(); ++i) {
        // Names the line in every failure below, since one shifted line usually moves all the
        // lines after it.
        SCOPED_TRACE(theirs[i].Text.toStdString());
        EXPECT_EQ(ours[i].Text, theirs[i].Text);
        EXPECT_EQ(ours[i].Page, theirs[i].Page);
        EXPECT_NEAR(ours[i].Rect.x(), theirs[i].Rect.x(), 0.5);
        EXPECT_NEAR(ours[i].Rect.y(), theirs[i].Rect.y(), 0.5);
        EXPECT_NEAR(ours[i].Rect.width(), theirs[i].Rect.width(), 0.5);
        EXPECT_NEAR(ours[i].Rect.height(), theirs[i].Rect.height(), 0.5);
    }
}

// 794 x 1123 pixels is A4 at 96 dots per inch, as 210 / 25.4 * 96 is about 794. At scale 1 one
// image pixel is thus one CSS pixel; scale 3 gives 2382 x 3369.
QImage Render(const THtmlViewer& viewer, int page, double scale = 1)
{
    QImage image(int(794 * scale), int(1123 * scale), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    viewer.RenderPage(page, painter, QRectF(0, 0, image.width(), image.height()));
    return image;
}

// Gives the same picture for every source. Its plain red can be told from black text and from
// white paper when pixels are counted.
QImage RedPicture(const QString&)
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// Golden documents as the runtime and its template write them, laid out by the paginator and by
// QTextDocument: the same pages, every line of text on the same page at the same place.
TEST(PaginatorTest, GoldenDocumentsGetTheSamePagesBothWays)
{
    struct Case {
        const char* File;
        int Pages;
    };
    const Case cases[] = {
        { "report.html", 3 }, // a grouped report: a table per page, group rows, page footers
        { "rows.html", 3 }, // rows per page: breaks between a table's rows
        { "texts.html", 1 }, // text elements, fonts, aligned, spanned and nested tables, pictures
        { "flow.html", 7 }, // rows and paragraphs that run over pages by themselves
        { "breaks.html", 7 }, // page breaks wherever the runtime writes them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const QString html = Fixture(c.File);
        THtmlViewer paginator, document;
        QStringList log;
        paginator.OnLog = [&](const QString& line) { log << line; };
        // Both viewers need the same pictures, because a picture missing from one would shift the
        // lines below it and look like a layout difference.
        paginator.OnImageRequest = document.OnImageRequest = RedPicture;
        paginator.LoadFromString(html);
        document.LoadFromString(html, THtmlViewer::TEngine::TextDocument);
        // If a document fell back to QTextDocument, the comparison below would set that engine
        // against itself and pass whatever the paginator does.
        ASSERT_EQ(paginator.Engine(), THtmlViewer::TEngine::Paginator) << log.join(u'\n').toStdString();
        // Loading writes exactly one line to the log, the one that names the chosen engine.
        EXPECT_EQ(log, QStringList { QStringLiteral("The report is laid out by the paginator") });
        ASSERT_TRUE(paginator.FormatPages(A4()));
        ASSERT_TRUE(document.FormatPages(A4()));
        EXPECT_EQ(paginator.PageCount(), c.Pages);
        EXPECT_EQ(document.PageCount(), c.Pages);

        // Two empty lists would agree as well, so there has to be some text to compare.
        EXPECT_GT(TextOf(paginator).size(), 0);
        ExpectSameLines(paginator, document);
        // Each page shows ink on the same share of its area, give or take the border's shading.
        for (int page = 0; page < c.Pages; ++page) {
            const int ink = PrintCheck::CountPixels(Render(paginator, page), Qt::black);
            const int theirInk = PrintCheck::CountPixels(Render(document, page), Qt::black);
            // Allows a tenth of the reference's ink but at least 200 pixels: 5000 black pixels may
            // differ by 500, while 1200 may differ by 200 and not just 120.
            EXPECT_NEAR(ink, theirInk, std::max(200, theirInk / 10)) << "page " << page + 1;
        }
    }
}

// The small turns of QTextDocument's reader, each laid out both ways; the rows found by laying
// random pieces of the golden documents out both ways are kept here.
TEST(PaginatorTest, ReaderTurnsMatchQTextDocuments)
{
    struct Case {
        const char* Name;
        const char* Html;
    };
    // Most rows are about white space, or about end tags that are missing or stray, where a reader
    // has to decide which block the text joins. A different decision moves or changes a line, and
    // the comparison of lines shows it.
    const Case cases[] = {
        { "text after a paragraph starts a block", "<p>alpha</p>tail<p>next</p>" },
        { "text after a div joins its block", "<div>x</div>y<div><b>a</b></div>b" },
        { "text after white space after a paragraph joins it", "<p>a</p>\r\n<b>x</b> y\r\n<p>b</p>" },
        { "a single blank between blocks goes",
            "<p align=\"right\">a</p>\n<p align=\"right\">b</p> <h2 align=\"right\">c</h2>" },
        { "blanks before a table and at the end stay",
            "<p align=\"right\">x</p>\r\n<table><tr><td>c</td></tr></table>\r\n<p align=\"right\">e</p>\n" },
        { "an empty paragraph merges into the next", "<p/><p>x</p><p></p>y" },
        { "line breaks and blanks", "a <br/> b<br/><br/>c  \t d" },
        { "inline elements keep one blank", "<b>x</b>\r\n<b>y</b><i> z </i>" },
        { "text before the first tag", "\n20\n</td>abc</td></tr><p>x</p>" },
        { "tags inside the title and style",
            "<title><b>t</b></title><style><!-- td { color: red } --> p { font-size: 14pt "
            "}</style><p>x</p>" },
        { "stray end tags", "</b></p>a</table>b</td>c" },
        { "tables next to each other",
            "<table><tr><td>x</td></tr></table>\r\n<table><tr><td>y</td></tr></table>after" },
        { "a row of fewer cells",
            "<table "
            "border=\"1\"><tr><td>a</td><td>b</td><td>c</td></tr><tr><td>d</td></tr><tr></tr></table>" },
        { "a table without rows", "<p>a</p><table border=\"1\"></table><p>b</p>" },
        { "cells left open", "<table border=\"1\"><tr><td>a<td>b<tr><td>c</table>d" },
        { "headings and big and small",
            "<h1>1</h1><h2>2</h2><h3>3</h3><h4>4</h4><h5>5</h5><h6>6</h6><big>b</big><small>s</small>" },
        { "font sizes and faces",
            "<font size=\"1\">1</font><font size=\"+2\">2</font><font face=\"DejaVu Serif, "
            "serif\">f</font>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString html = QString::fromUtf8(c.Html);
        THtmlViewer paginator, document;
        paginator.LoadFromString(html);
        // No engine is asked for when loading, so this also proves that the paginator's reader
        // takes the markup by itself; otherwise QTextDocument would be compared with itself.
        ASSERT_EQ(paginator.Engine(), THtmlViewer::TEngine::Paginator);
        document.LoadFromString(html, THtmlViewer::TEngine::TextDocument);
        ASSERT_TRUE(paginator.FormatPages(A4()));
        ASSERT_TRUE(document.FormatPages(A4()));
        // There is no fixed number here: whatever page count QTextDocument arrives at is the right
        // one.
        EXPECT_EQ(paginator.PageCount(), document.PageCount());
        ExpectSameLines(paginator, document);
    }
}

TEST(PaginatorTest, MarkupBeyondTheSubsetGoesToQTextDocumentAndTheLogSaysWhy)
{
    struct Case {
        const char* Name;
        const char* Html;
        // The end of the log line, which names a single obstacle even where the markup holds
        // several: the list is reported by its <ul>, not by the <li> inside it.
        const char* Reason;
    };
    const Case cases[] = {
        { "a list", "<ul><li>a</li></ul>", "the element <ul>" },
        { "a style of its own",
            "<html><head><style>td { padding: 2px "
            "}</style></head><body><table><tr><td>x</td></tr></table></body></html>",
            "the style property \"padding\"" },
        { "a class selector", "<style>.k { color: red }</style><p class=\"k\">x</p>",
            "the style sheet selector \".k\"" },
        { "an attribute it does not read", "<table border=\"1\" height=\"90\"><tr><td>x</td></tr></table>",
            "the attribute height of <table>" },
        { "a picture beside text", "<p>see <img src=\"a.jpg\"/></p>", "a picture beside text" },
        { "a block inside a block", "<div><p>x</p></div>", "<p> inside <div>" },
        { "justified text", "<p align=\"justify\">x</p>", "justified text" },
        { "a late document frame", "abc<html>x", "<html> after the document's content" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        THtmlViewer viewer;
        QStringList log;
        viewer.OnLog = [&](const QString& line) { log << line; };
        viewer.LoadFromString(QString::fromUtf8(c.Html));
        EXPECT_EQ(viewer.Engine(), THtmlViewer::TEngine::TextDocument);
        // The next line reads the first entry, so an empty log has to end the test here.
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log[0],
            QStringLiteral("The report is laid out by QTextDocument: its markup holds ")
                + QString::fromUtf8(c.Reason));
        // Falling back is not a failure: such a report is still laid out, by the other engine.
        ASSERT_TRUE(viewer.FormatPages(A4()));
        EXPECT_GE(viewer.PageCount(), 1);
    }
}

// PrepareReportMarkup takes markup and returns markup, so the results are compared character for
// character. Quotes, blanks and line ends that no rule touches must come back as they were.
TEST(PaginatorTest, ReportMarkupMends)
{
    struct Case {
        const char* Name;
        const char* Html;
        const char* Prepared;
    };
    // A colour attribute of exactly six hex digits gains a # inside its own quotes; five digits,
    // or the same digits in a title, stay. A break between rows closes the table before the marker
    // and opens it again after it with the same attributes, the mended colour included, while a
    // break inside a cell stays put. Pictures that start right after a block are wrapped in a
    // <div> up to the next block, together with the text and line breaks behind them.
    const Case cases[] = {
        { "bare hex colours gain their #",
            "<table bordercolor=\"175591\" bgcolor='EEEEEE' style=\"x\"><tr><td bgcolor=abcdef>a</td>"
            "<td><font color=\"123456\">b</font></td></tr></table>",
            "<table bordercolor=\"#175591\" bgcolor='#EEEEEE' style=\"x\"><tr><td bgcolor=#abcdef>a</td>"
            "<td><font color=\"#123456\">b</font></td></tr></table>" },
        { "other values stay", "<p title=\"175591\"><font color=\"red\">x</font><td bgcolor=\"12345\">",
            "<p title=\"175591\"><font color=\"red\">x</font><td bgcolor=\"12345\">" },
        { "a break between rows splits the table",
            "<table border=\"1\" bgcolor=\"EEEEEE\">\r\n<tr><td>1</td></tr>\r\n<div "
            "style=\"page-break-after: always\"></div>\r\n"
            "<tr><td>2</td></tr></table>",
            "<table border=\"1\" bgcolor=\"#EEEEEE\">\r\n<tr><td>1</td></tr>\r\n</table><div "
            "style=\"page-break-after: "
            "always\"></div><table border=\"1\" bgcolor=\"#EEEEEE\">\r\n<tr><td>2</td></tr></table>" },
        { "a break in a cell or a nested table stays",
            "<table><tr><td>a<div style=\"page-break-after: always\"></div><table><tr><td>b</td></tr>"
            "<div style=\"page-break-after: always\"></div></table></td></tr></table>",
            "<table><tr><td>a<div style=\"page-break-after: always\"></div><table><tr><td>b</td></tr>"
            "<div style=\"page-break-after: always\"></div></table></td></tr></table>" },
        { "pictures after a block stand in a block of their own",
            "<p>a</p><img src=\"x\"> <img src=\"y\"> text<br><p>b</p><h1>c</h1><!-- --><img src=\"z\">",
            "<p>a</p><div><img src=\"x\"> <img src=\"y\"> text<br></div><p>b</p><h1>c</h1><!-- "
            "--><div><img src=\"z\"></div>" },
        { "pictures in a line stay", "<p>a <img src=\"x\"></p>b<img src=\"y\"><br><img src=\"z\">",
            "<p>a <img src=\"x\"></p>b<img src=\"y\"><br><img src=\"z\">" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrepareReportMarkup(QString::fromUtf8(c.Html)), QString::fromUtf8(c.Prepared)) << c.Name;
}

TEST(PaginatorTest, BordersPrintInTheirColourBothWays)
{
    // The bordered table the runtime writes for a table with columns.
    const QString html = QStringLiteral(
        "<table style=\"border-collapse: collapse\" bordercolor=\"175591\" border=\"1\" width=\"100%\">\r\n"
        "<tr>\r\n<td>a</td>\r\n<td>b</td>\r\n</tr>\r\n<tr>\r\n<td>c</td>\r\n<td>d</td>\r\n</tr>\r\n</"
        "table>\r\n");
    // The engine is named explicitly, because left alone the viewer would choose only one of the
    // two for this markup.
    for (const THtmlViewer::TEngine engine :
        { THtmlViewer::TEngine::Paginator, THtmlViewer::TEngine::TextDocument }) {
        THtmlViewer viewer;
        viewer.LoadFromString(html, engine);
        ASSERT_EQ(viewer.Engine(), engine);
        ASSERT_TRUE(viewer.FormatPages(A4()));
        // Drawn at three times the size, so that a thin border fills whole pixels with its own
        // colour and does not only show as a blend with the paper.
        const QImage page = Render(viewer, 0, 3);
        // The markup gives the colour without a #, so finding it on the page shows that the bare
        // value is understood on the way to either engine.
        EXPECT_GT(PrintCheck::CountPixels(page, QColor(0x17, 0x55, 0x91)), 1000) << int(engine);
    }
}

// Each rule of the bordered table the runtime writes stays visible, one device pixel at least, when
// the page is drawn smaller than its size, as the preview draws it below 100%.
TEST(PaginatorTest, ThinRulesStayVisibleAtEveryZoom)
{
    QString html = QStringLiteral("<p>x</p><table style=\"border-collapse: collapse\" "
                                  "bordercolor=\"#0000FF\" border=\"1\" width=\"100%\">");
    for (int r = 0; r < 6; ++r)
        html += QStringLiteral("<tr><td>a</td><td>b</td><td>c</td><td>d</td></tr>");
    html += QStringLiteral("</table><p>x</p>");
    THtmlViewer viewer;
    viewer.LoadFromString(html);
    ASSERT_EQ(viewer.Engine(), THtmlViewer::TEngine::Paginator);
    ASSERT_TRUE(viewer.FormatPages(A4()));
    // Runs of the border's colour along a line of the image, across or down.
    const auto runs = [](const QImage& image, bool across, int at) {
        int count = 0;
        bool inside = false;
        const int length = across ? image.width() : image.height();
        for (int i = 0; i < length; ++i) {
            const QColor pixel = across ? image.pixelColor(i, at) : image.pixelColor(at, i);
            // Blue must exceed twice the stronger of red and green by more than 40. Pure blue
            // passes with 255 against 40, and white fails with 255 against 550. A rule faded to a
            // quarter has red and green near 191 and fails with 255 against 422, so it counts as
            // lost.
            const bool rule = pixel.blue() > 2 * std::max(pixel.red(), pixel.green()) + 40;
            count += rule && !inside;
            inside = rule;
        }
        return count;
    };
    const QImage full = Render(viewer, 0);
    // A line down the first column, right of the frame, and one across the third row.
    int down = -1;
    for (int x = 0; x < full.width() && down < 0; ++x)
        if (runs(full, false, x) > 0)
            down = x + 15;
    ASSERT_GT(down, 0);
    int across = -1;
    // A row of pixels lying on a horizontal rule is one unbroken run, while a row between two
    // rules crosses the vertical ones and gives several. The counter moves only when the run count
    // is 1, and 8 pixels below the third such row the walk is inside a table row.
    for (int y = 0, seen = 0; y < full.height() && across < 0; ++y)
        if (runs(full, true, y) == 1 && ++seen == 3)
            across = y + 8;
    ASSERT_GT(across, 0);
    // Six rows are bounded by 7 horizontal rules and four columns by 5 vertical ones. Checking
    // this at full size first makes sure that both walks are well placed before the zoom changes.
    ASSERT_EQ(runs(full, false, down), 7);
    ASSERT_EQ(runs(full, true, across), 5);
    for (const double zoom : { 0.75, 0.5, 0.37, 0.25 }) {
        SCOPED_TRACE(zoom);
        const QImage image = Render(viewer, 0, zoom);
        // The walks move with the zoom: a column at 60 is looked for at 30 when the page is half
        // as large. The number of rules must not change.
        EXPECT_EQ(runs(image, false, int(down * zoom)), 7);
        EXPECT_EQ(runs(image, true, int(across * zoom)), 5);
    }
}

// A picture between two paragraphs is drawn between them, by either layout.
TEST(PaginatorTest, APictureBetweenParagraphsStandsBetweenThem)
{
    const char* documents[] = {
        "<p>first</p><img src=\"a.png\"/><p>second</p>",
        "<h2>first</h2>\r\n<img src=\"a.png\">\r\n<img src=\"b.png\">\r\n<p>second</p>",
        "<table border=\"1\"><tr><td>first</td></tr></table><img src=\"a.png\"><p>second</p>",
    };
    for (const char* html : documents) {
        // None leaves the choice to the viewer, and the check after loading makes sure that it
        // chose the paginator.
        for (const THtmlViewer::TEngine engine :
            { THtmlViewer::TEngine::None, THtmlViewer::TEngine::TextDocument }) {
            SCOPED_TRACE(
                std::string(html) + (engine == THtmlViewer::TEngine::None ? "" : " (QTextDocument)"));
            THtmlViewer viewer;
            viewer.OnImageRequest = RedPicture;
            viewer.LoadFromString(QString::fromUtf8(html), engine);
            if (engine == THtmlViewer::TEngine::None)
                EXPECT_EQ(viewer.Engine(), THtmlViewer::TEngine::Paginator);
            ASSERT_TRUE(viewer.FormatPages(A4()));
            const QImage page = Render(viewer, 0);
            // The rows that hold the picture and the rows that hold black text.
            int top = -1, bottom = -1;
            std::vector<int> ink;
            for (int y = 0; y < page.height(); ++y) {
                bool red = false, black = false;
                for (int x = 0; x < page.width(); ++x) {
                    const QColor c = page.pixelColor(x, y);
                    red = red || c == QColor(Qt::red);
                    // Any dark pixel counts as text, not just pure black, because smoothed letters
                    // have grey edges.
                    black = black || (c.red() < 100 && c.green() < 100 && c.blue() < 100);
                }
                if (red) {
                    top = top < 0 ? y : top;
                    bottom = y;
                } else if (black) {
                    ink.push_back(y);
                }
            }
            ASSERT_GE(top, 0);
            // Reading the front or back of an empty vector is undefined, so the test has to stop
            // here when no text was drawn.
            ASSERT_FALSE(ink.empty());
            // "first" wholly above the picture, "second" wholly below it, none beside it.
            EXPECT_LT(ink.front(), top);
            EXPECT_GT(ink.back(), bottom);
            for (const int y : ink)
                EXPECT_TRUE(y < top || y > bottom) << "ink beside the picture at " << y;
        }
    }
}

TEST(PaginatorTest, ColourAttributes)
{
    struct Case {
        const char* Value;
        QColor Color;
    };
    // Six hex digits are read with or without the #, blanks around a value are ignored, and short
    // forms and names work too. Five or seven digits, letters beyond F and an empty value give an
    // invalid QColor, which compares equal to the default one.
    const Case cases[] = { { "175591", QColor(0x17, 0x55, 0x91) }, { "#175591", QColor(0x17, 0x55, 0x91) },
        { "#f00", QColor(Qt::red) }, { "navy", QColor(0, 0, 0x80) }, { " ABCDEF ", QColor(0xAB, 0xCD, 0xEF) },
        { "12345", QColor() }, { "1755910", QColor() }, { "#GG0000", QColor() }, { "", QColor() } };
    for (const Case& c : cases)
        EXPECT_EQ(ReadHtmlColor(QString::fromUtf8(c.Value)), c.Color) << c.Value;
}

TEST(PaginatorTest, PagesAreReportedAsTheyAreLaidOutAndStopAnywhere)
{
    const QString html = Fixture("flow.html");
    QString reason;
    // Works without the viewer: the markup is read into a document first and handed to the
    // paginator, with a string to take the reason if it cannot be read.
    TPaginator paginator(ReadReportDocument(html, QGuiApplication::font(), reason));
    std::vector<int> pages;
    // The callback runs once per page and returns true to go on. Numbers start at 1 here; the 0
    // that users of the viewer see before a layout does not come from this class.
    ASSERT_TRUE(paginator.Format(QSizeF(700, 1000), {}, [&](int page) {
        pages.push_back(page);
        return true;
    }));
    ASSERT_EQ(int(pages.size()), paginator.PageCount());
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages[i], int(i) + 1);
    // Stopped inside the long table: nothing is left.
    pages.clear();
    // Uses the paginator that still holds the complete layout from above, so the stop has to clear
    // old pages and lines as well as the new ones. Returning false at page 2 means that page 3 is
    // never reported.
    EXPECT_FALSE(paginator.Format(QSizeF(700, 1000), {}, [&](int page) {
        pages.push_back(page);
        return page < 2;
    }));
    EXPECT_EQ(pages, std::vector<int>({ 1, 2 }));
    EXPECT_EQ(paginator.PageCount(), 0);
    EXPECT_TRUE(paginator.TextLines().isEmpty());
}

TEST(PaginatorTest, NestedTablesTakeTimeInProportion)
{
    // Each level is a table with two cells, the next level in the first and "side" in the second.
    // Depth 2 gives two opening parts, "deep", then two closing parts.
    auto nested = [](int depth) {
        return QStringLiteral("<table border=\"1\"><tr><td>").repeated(depth) + QStringLiteral("deep")
            + QStringLiteral("</td><td>side</td></tr></table>").repeated(depth);
    };
    // As QTextDocument lays them out, which doubles its time with each level.
    THtmlViewer paginator, document;
    // Nine levels are enough to compare while staying quick: at double the time per level,
    // QTextDocument needs about 2^9 = 512 times the work of a single table.
    paginator.LoadFromString(nested(9));
    document.LoadFromString(nested(9), THtmlViewer::TEngine::TextDocument);
    ASSERT_TRUE(paginator.FormatPages(A4()));
    ASSERT_TRUE(document.FormatPages(A4()));
    ExpectSameLines(paginator, document);
    // 32 levels: at once.
    THtmlViewer deep;
    deep.LoadFromString(nested(32));
    EXPECT_EQ(deep.Engine(), THtmlViewer::TEngine::Paginator);
    ASSERT_TRUE(deep.FormatPages(A4()));
    EXPECT_EQ(deep.PageCount(), 1);
    // Deeper: a clear error, not hours of layout.
    try {
        // The error comes from loading, before any layout starts, and its message states the depth
        // that was found.
        deep.LoadFromString(nested(40));
        // Records the failure without throwing, so the handler below cannot take it for the
        // expected error.
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("The report's tables stand 40 deep")))
            << error.what();
    }
}

// No engine is asked for, so each input may end with either one. An exception while loading or
// formatting fails the test too: these inputs have to be accepted, unlike the oversized lengths
// further down.
TEST(PaginatorTest, BadMarkupReadsWithoutHarm)
{
    // Broken and hostile markup ends in a layout or in QTextDocument's, never in a crash or hang.
    const char* inputs[] = { "<table><tr><td>open", "</td></tr></table>x", "<p><b>a<p>b", "<<<>>>&&&;",
        "<table><tr><td rowspan=\"999999\">a</td></tr><tr><td colspan=\"99999\">b</td></tr></table>",
        "<img src=\"x\" width=\"-5\" height=\"abc\"/>",
        "<font size=\"+99\">big</font><font size=\"-99\">small</font>",
        "<div style=\"page-break-after: always\">", "<style>td {",
        "<table border=\"1e400\"><tr><td>x</td></tr></table>", "&#0;&#xD800;&#99999999;",
        "<td>cell without a table</td>", "<table border=\"900\"><tr><td>x</td></tr></table>",
        "<p style=\"font-size: 100000pt\">huge</p>" };
    QStringList all;
    for (const char* input : inputs)
        all << QString::fromUtf8(input);
    // Five thousand elements opened and never closed, so handling them must not depend on how deep
    // inline elements nest.
    all << QStringLiteral("<b>").repeated(5000) + QStringLiteral("deep inline");
    for (const QString& input : all) {
        // Cut to 80 characters, because the generated input is over 15,000 long and would bury the
        // message.
        SCOPED_TRACE(input.left(80).toStdString());
        THtmlViewer viewer;
        viewer.LoadFromString(input);
        EXPECT_TRUE(viewer.FormatPages(A4()));
        EXPECT_GE(viewer.PageCount(), 1);
        // The image is not looked at; drawing only has to come to an end.
        Render(viewer, 0);
    }
    // Lengths that would overflow QTextDocument's layout (it loops without end) are refused.
    const char* oversized[][2]
        = { { "<table cellpadding=\"1e9\"><tr><td>x</td></tr></table>", "cellpadding=\"1e9\"" },
              { "<table border=\"999999\"><tr><td>x</td></tr></table>", "border=\"999999\"" },
              { "<img src=\"a\" width=\"999999999\" height=\"1\"/>", "width=\"999999999\"" },
              { "<table><tr><td width=\"1e30%\">x</td></tr></table>", "width=\"1e30%\"" } };
    for (const auto& [input, holds] : oversized) {
        THtmlViewer viewer;
        try {
            viewer.LoadFromString(QString::fromUtf8(input));
            ADD_FAILURE() << "no error for " << input;
        } catch (const Exception& error) {
            // The whole message is compared, so the user is told exactly which attribute of the
            // report to look for.
            EXPECT_EQ(error.Message(),
                QStringLiteral("The report cannot be printed: its markup holds %1, beyond what a page holds")
                    .arg(QString::fromUtf8(holds)));
        }
    }
}

} // namespace
} // namespace Tarquil
