/*
 * Builds workbooks with TWorkbook, directly or through TSheetOutput, saves them to a temporary
 * directory and checks mainly what the file holds. Most tests go through SaveAndRead, whose reader
 * turns the saved file back into cells, formats and page settings; some look at raw parts of the
 * archive where the exact XML matters. Cell and range calls go to the active sheet and take
 * zero-based rows and columns, while names such as A1 and the reader's row and column keys count
 * from one. The last tests write enough cells to make the workbook move rows out of memory before
 * it is saved.
 */
#include "platform/rtl/floattext.h"
#include "platform/sheet/sheetoutput.h"
#include "platform/sheet/workbook.h"
#include "xlsxreader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

using namespace Tarquil;
using Tarquil::Test::TReadCell;
using Tarquil::Test::TReadSheet;
using Tarquil::Test::TReadWorkbook;
using Tarquil::Test::UnzipEntry;

namespace {

class WorkbookFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    // ASSERT needs a void function, so a failed read is only noted and the caller still gets a
    // workbook, perhaps an empty one. A test that asserts the sheet count first stops before it
    // indexes into nothing. Each call writes the same out.xlsx, so a second save also replaces the
    // first.
    TReadWorkbook SaveAndRead(TWorkbook& book)
    {
        const QString path = FDir.filePath("out.xlsx");
        book.SaveAs(path);
        TReadWorkbook read;
        QString error;
        EXPECT_TRUE(read.Read(path, &error)) << error.toStdString();
        return read;
    }

    QTemporaryDir FDir;
};

// Makes encoded image bytes in memory, since InsertPicture takes the contents of an image file and
// not pixels.
QByteArray Jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return data;
}

// A text is a number exactly when FloatToStr writes its value back as the same text, whatever
// shortcut the check takes, with either decimal separator.
TEST(WorkbookNumberText, ANumberIsATextThatReadsBackTheSame)
{
    QStringList texts = { "0", "-0", "00", "0.0", "-0.5", "0.0001", "0.00012", "0.00009", "0.0000", "1E20",
        "1E-5", "1.5E-5", "999999999999999", "1000000000000000", "-999999999999999", "123456789012345",
        "1234567890123456", "0.123456789012345", "0.1234567890123456", "1.23456789012345", "12345678901234.5",
        "123456789012345.6", "0.000123456789012345", "9.99999999999999", "1.", "-", "-.5", "1..5", "1.5.",
        "1,5", "1 5", "١٢", "１２", "0x10", "$10", "5e0", "12.50", "2026/1/2" };
    // FloatToStr's own texts of assorted doubles, and their near misses.
    double x = 0.000173;
    // Each step multiplies by -1.37, so the sign keeps changing and the size grows from small
    // fractions to values written with an exponent; the small added term varies the digits. No
    // random source is used, so a failure comes back on the next run.
    for (int i = 0; i < 400; ++i, x = x * -1.37 + (i % 7) * 0.001) {
        const QString t = FloatToStr(x);
        // An extra digit, a leading zero or a lost last character often gives a form FloatToStr
        // would not write. Where the result is a proper number after all, the expectation below is
        // computed from the text itself, so nothing has to be sorted out here.
        texts << t << t + "0"
              << "0" + t << t + "1" << t.left(t.size() - 1);
    }
    for (const QChar separator : { QChar(u'.'), QChar(u',') }) {
        // The format settings are shared, so they are reset before each separator and once more
        // after the loop; otherwise tests run later would read and write numbers with a comma.
        ResetFormatSettings();
        FormatSettings().DecimalSeparator = separator;
        for (QString text : texts) {
            text.replace(u'.', separator);
            double expected = 0, value = -1;
            const bool number
                = TryStrToFloat(text, expected) && std::isfinite(expected) && FloatToStr(expected) == text;
            // The expected answer takes the long way: parse, refuse infinities and NaN, write
            // back, compare. 12.50 parses but writes back as 12.5, so it is text. Points are
            // swapped for the separator under test, while 1,5 is left as it stands and is a number
            // only in the comma round.
            EXPECT_EQ(TWorkbook::IsNumberText(text, &value), number) << text.toStdString();
            if (number)
                EXPECT_EQ(value, expected) << text.toStdString();
        }
    }
    ResetFormatSettings();
}

TEST_F(WorkbookFileTest, NumbersAreNumbersAndEveryOtherTextStaysText)
{
    // Text becomes numeric only when nothing of it would be lost: 007 would come back as 7, 1.50
    // as 1.5, and the 19-digit text would lose its last digits. Texts that begin with an equals
    // sign must be stored as plain text, not as formulas.
    const struct {
        const char* Text;
        bool Number;
    } cases[] = {
        { "12", true },
        { "-3.25", true },
        { "0.5", true },
        { "1E20", true },
        { "007", false },
        { "1,000", false },
        { " 5", false },
        { "5 ", false },
        { "1.50", false },
        { "+5", false },
        { ".5", false },
        { "1e5", false },
        { "1234567890123456789", false },
        { "NAN", false },
        { "INF", false },
        { "=SUM(A1:A2)", false },
        { "=1+1", false },
        { "台北", false },
        { "", false },
    };
    TWorkbook book;
    int row = 0;
    for (const auto& c : cases)
        book.SetCellValue(row++, 0, QString::fromUtf8(c.Text));
    const TReadWorkbook read = SaveAndRead(book);
    ASSERT_EQ(read.Sheets.size(), 1);
    row = 0;
    for (const auto& c : cases) {
        // Row index 0 is A1, so the counter is raised before it is used.
        const QString ref = "A" + QString::number(++row);
        const TReadCell cell = read.Sheets[0].Cells.value(ref);
        EXPECT_FALSE(cell.HasFormula) << c.Text;
        if (c.Number) {
            EXPECT_EQ(cell.Type, "n") << c.Text;
            EXPECT_DOUBLE_EQ(cell.Value.toDouble(), QString::fromLatin1(c.Text).toDouble()) << c.Text;
        } else if (*c.Text) {
            EXPECT_EQ(cell.Type, "s") << c.Text;
            EXPECT_EQ(cell.Value, QString::fromUtf8(c.Text));
        } else {
            EXPECT_FALSE(read.Sheets[0].Cells.contains(ref)) << "an empty cell without format is not written";
        }
    }
}

// A report card's workbook: set-up on every sheet, a bordered table with a merged heading,
// sheets in page order.
TEST_F(WorkbookFileTest, ReportCardWorkbookReadsBack)
{
    QStringList opened;
    auto owned = std::make_unique<TWorkbook>();
    TWorkbook& book = *owned;
    TSheetOutput out(std::move(owned), [&](const QString& p) { return opened.append(p), true; });
    TSheetSetup setup;
    setup.Range = "A1..C3";
    setup.FontName = "Noto Sans CJK TC";
    setup.FontSize = 12;
    setup.RowHeight = 18;
    setup.Orientation = "landscape";
    setup.Zoom = 75;
    // The order is left, right, top, bottom, header, footer. The values differ so that the checks
    // below can tell the sides apart.
    setup.Margins = { 1, 2, 3, 4, 0, 0.5 };
    out.Open(setup);
    out.Merge("A1..B1");
    out.SetText(0, 0, "Sales");
    out.SetBold(0, 0);
    out.SetHorizontalAlignment(0, 0, THorzAlign::Center);
    out.SetVerticalAlignment(0, 0, TVertAlign::Top);
    out.SetText(1, 0, "North");
    out.SetText(1, 1, "1200");
    out.SetFontSize(1, 1, 14);
    // Lies outside A1..C3, so D4 shows what a cell gets when the set-up's range does not reach it:
    // the default font, no border and no stored height for row 4.
    out.SetText(3, 3, "outside");
    // 70 / 7 is 10 characters. At 7 pixels each plus 5 of padding that makes 75 pixels, which the
    // file states as 75 / 7, about 10.71 characters.
    out.SetColumnWidth(1, 70);
    out.SetRowHeight(1, 24);
    // Ranges may be written with two dots or a colon. The file holds the colon form, so the A1..B1
    // merged above reads back as A1:B1.
    out.SetBorder("A1:B2");
    out.NewSheet(setup);
    out.SetText(0, 0, "page 2");
    // Changing the set-up after it was used must not reach back to sheets already made: the second
    // has to stay landscape.
    setup.Orientation = "portrait";
    setup.Zoom = 100;
    out.NewSheet(setup);
    out.SetText(0, 0, "page 3");
    const TReadWorkbook read = SaveAndRead(book);

    ASSERT_EQ(read.Sheets.size(), 3);
    EXPECT_EQ(read.Sheets[0].Name, "Sheet1");
    EXPECT_EQ(read.Sheets[1].Name, "Sheet2");
    EXPECT_EQ(read.Sheets[2].Name, "Sheet3");
    EXPECT_EQ(read.ActiveSheet, 2);
    EXPECT_EQ(read.Sheets[1].Cells.value("A1").Value, "page 2");
    EXPECT_EQ(read.Sheets[2].Cells.value("A1").Value, "page 3");

    const TReadSheet& s = read.Sheets[0];
    EXPECT_EQ(s.Merges, QStringList { "A1:B1" });
    const TReadCell head = s.Cells.value("A1");
    EXPECT_EQ(head.Value, "Sales");
    EXPECT_TRUE(head.Bold);
    EXPECT_EQ(head.Horizontal, "center");
    EXPECT_EQ(head.Vertical, "top");
    EXPECT_EQ(head.FontName, "Noto Sans CJK TC");
    EXPECT_EQ(head.FontSize, 12);
    EXPECT_TRUE(head.Border);
    EXPECT_TRUE(s.Cells.value("B1").Border) << "covered cells keep their border";
    EXPECT_TRUE(s.Cells.value("B2").Border);
    EXPECT_EQ(s.Cells.value("B2").Type, "n");
    EXPECT_EQ(s.Cells.value("B2").FontSize, 14);
    EXPECT_FALSE(s.Cells.value("A2").Bold);
    EXPECT_EQ(s.Cells.value("D4").FontName, "Calibri") << "the range font stays inside its range";
    EXPECT_FALSE(s.Cells.value("D4").Border);

    EXPECT_EQ(s.PageSetup.value("orientation"), "landscape");
    EXPECT_EQ(s.PageSetup.value("scale"), "75");
    EXPECT_EQ(s.PrintOptions.value("horizontalCentered"), "1");
    EXPECT_EQ(s.PrintOptions.value("verticalCentered"), "1");
    // Centimetres become points by dividing by 0.035, and points become inches by dividing by 72,
    // since the file keeps margins in inches: 1 cm gives about 0.397.
    const double inchPerCm = 1 / 0.035 / 72;
    EXPECT_NEAR(s.Margins.value("left").toDouble(), 1 * inchPerCm, 1e-6);
    EXPECT_NEAR(s.Margins.value("right").toDouble(), 2 * inchPerCm, 1e-6);
    EXPECT_NEAR(s.Margins.value("top").toDouble(), 3 * inchPerCm, 1e-6);
    EXPECT_NEAR(s.Margins.value("bottom").toDouble(), 4 * inchPerCm, 1e-6);
    EXPECT_NEAR(s.Margins.value("header").toDouble(), 0, 1e-6);
    EXPECT_NEAR(s.Margins.value("footer").toDouble(), 0.5 * inchPerCm, 1e-6);
    EXPECT_EQ(read.Sheets[1].PageSetup.value("orientation"), "landscape");
    EXPECT_NE(read.Sheets[2].PageSetup.value("orientation"), "landscape");
    // A scale left out of the file means 100, so a missing attribute passes as well as a written
    // one.
    EXPECT_EQ(read.Sheets[2].PageSetup.value("scale", "100"), "100")
        << "every new sheet starts from its own set-up";

    // Width 70 in table units is 10 characters, 75 pixels.
    EXPECT_EQ(qRound(s.ColumnWidths.value(2) * 7), 75);
    EXPECT_EQ(s.RowHeights.value(1), 18);
    // Key 2 is row index 1, where the explicit 24 replaced the 18 of the set-up.
    EXPECT_EQ(s.RowHeights.value(2), 24);
    EXPECT_EQ(s.RowHeights.value(3), 18);
    EXPECT_FALSE(s.RowHeights.contains(4));
}

// B1..C3 shares B1 with A1..B1, and the format does not allow overlapping merges, so both grow
// into the rectangle around them, A1:C3. Only its top left cell keeps a value. D5:E6 touches
// neither and stays as it is.
TEST_F(WorkbookFileTest, MergesThatMeetBecomeOne)
{
    TWorkbook book;
    book.SetCellValue(0, 0, "keep");
    book.SetCellValue(0, 1, "lost");
    book.SetCellValue(2, 2, "lost too");
    book.MergeRange("A1..B1");
    book.MergeRange("D5:E6");
    book.MergeRange("B1..C3");
    book.MergeRange("F9"); // one cell: nothing to merge
    // Written after the merge and still expected blank in the file, so what is covered depends on
    // the merge and not on the order of calls.
    book.SetCellValue(4, 4, "hidden under D5");
    const TReadWorkbook read = SaveAndRead(book);
    const TReadSheet& s = read.Sheets[0];
    QStringList merges = s.Merges;
    merges.sort();
    EXPECT_EQ(merges, QStringList({ "A1:C3", "D5:E6" }));
    EXPECT_EQ(s.Cells.value("A1").Value, "keep");
    EXPECT_TRUE(s.Cells.value("B1").Value.isEmpty());
    EXPECT_TRUE(s.Cells.value("C3").Value.isEmpty());
    EXPECT_TRUE(s.Cells.value("E5").Value.isEmpty());
}

TEST_F(WorkbookFileTest, PictureTakesTheRectangleItIsGiven)
{
    TWorkbook book;
    book.SetColumnWidth(0, 10); // 75 pixels
    book.SetRowHeight(0, 30);
    // Geometry in points: column A is 56.25 wide, B and C the default 48; row 1 is 30 high, the rest 15.
    EXPECT_EQ(book.RangeRect("B2..C3"), (TSheetRect { 56.25, 30, 96, 30 }));
    // A pixel is three quarters of a point: 75 pixels give 56.25, and a default column of 64 gives
    // 48. B2..C3 therefore starts at 56.25 and 30 and measures two columns, 96, by two rows, 30.
    EXPECT_EQ(book.RangeRect("A1"), (TSheetRect { 0, 0, 56.25, 30 }));
    const int picture = book.InsertPicture(Jpeg(200, 100));
    EXPECT_EQ(book.RangeRect("A1").Width, 56.25);
    // The rectangle replaces the image's own size of 200 by 100. Its corner lies 57 - 56.25 = 0.75
    // points right of column B's edge and 31.5 - 30 = 1.5 points below the top of row 2.
    book.SetPictureRect(picture, { 57, 31.5, 97, 48 });
    const TReadWorkbook read = SaveAndRead(book);
    const QString drawing = QString::fromUtf8(read.Sheets[0].Drawing);
    ASSERT_FALSE(drawing.isEmpty());
    // 97 x 48 points in EMUs, 12700 to the point.
    const QRegularExpressionMatch ext
        = QRegularExpression(R"re(<a:ext cx="(\d+)" cy="(\d+)")re").match(drawing);
    ASSERT_TRUE(ext.hasMatch()) << drawing.toStdString();
    // The tolerance of one point leaves room for rounding to whole pixels: 97 points are 129.33
    // pixels.
    EXPECT_NEAR(ext.captured(1).toDouble(), 97 * 12700, 12700);
    EXPECT_NEAR(ext.captured(2).toDouble(), 48 * 12700, 12700);
    // It starts in column B (index 1) of row 2 (index 1), one pixel in.
    const QRegularExpressionMatch from = QRegularExpression(
        R"re(<xdr:from><xdr:col>(\d+)</xdr:col><xdr:colOff>(\d+)</xdr:colOff><xdr:row>(\d+)</xdr:row>)re")
                                             .match(drawing);
    ASSERT_TRUE(from.hasMatch()) << drawing.toStdString();
    EXPECT_EQ(from.captured(1), "1");
    // 0.75 points times 12700 is 9525; the row offset checked below is twice that.
    EXPECT_EQ(from.captured(2), "9525") << "one pixel right of column B's edge";
    EXPECT_EQ(from.captured(3), "1");
    EXPECT_TRUE(drawing.contains("<xdr:rowOff>19050</xdr:rowOff>")) << "two pixels below row 2's edge";
}

TEST_F(WorkbookFileTest, TheLaterFontSizeWins)
{
    TWorkbook book;
    book.SetCellFontSize(0, 0, 14);
    // Must hold for both cells although neither has text yet. A1's 14 gives way to 10, and A2 gets
    // 16 from the call that follows. A3 lies outside the range and shows the default size, 11.
    book.SetRangeFontSize("A1..A2", 10);
    book.SetCellFontSize(1, 0, 16);
    book.SetCellValue(0, 0, "a");
    book.SetCellValue(1, 0, "b");
    book.SetCellValue(2, 0, "c");
    const TReadWorkbook read = SaveAndRead(book);
    EXPECT_EQ(read.Sheets[0].Cells.value("A1").FontSize, 10);
    EXPECT_EQ(read.Sheets[0].Cells.value("A2").FontSize, 16);
    EXPECT_EQ(read.Sheets[0].Cells.value("A3").FontSize, 11);
}

TEST_F(WorkbookFileTest, ControlCharactersDoNotBreakTheFile)
{
    TWorkbook book;
    // The literal is split because b and c are hex digits and would be read as part of the escapes
    // before them. XML 1.0 does not allow these control characters, so writing them raw would
    // leave a sheet that cannot be parsed. The test asks only for a text cell, not for what stands
    // in their place.
    book.SetCellValue(0, 0,
        QString::fromUtf8("a\x01"
                          "b\x1f"
                          "c"));
    book.SetSheetName(0, QString::fromUtf8("報表 1"));
    const TReadWorkbook read = SaveAndRead(book);
    ASSERT_EQ(read.Sheets.size(), 1);
    EXPECT_EQ(read.Sheets[0].Name, QString::fromUtf8("報表 1"));
    EXPECT_EQ(read.Sheets[0].Cells.value("A1").Type, "s");
}

TEST_F(WorkbookFileTest, CallsTheSheetCannotTakeFail)
{
    TWorkbook book;
    const QString tooLong(32768, u'x');
    // The calls go past the limits of the format, name things that do not exist or give malformed
    // ranges. Rows and columns count from zero, so 16384 and 1048576 are the first past the end; a
    // cell holds at most 32767 characters and a sheet name 31. NaN needs its own case because
    // ordinary comparisons with it are false.
    const std::function<void()> calls[] = {
        [&] { book.SetPrintScale(5); },
        [&] { book.SetPrintScale(401); },
        [&] { book.SetRowHeight(0, 410); },
        [&] { book.SetRowHeight(-1, 10); },
        [&] { book.SetColumnWidth(0, 256); },
        [&] { book.SetColumnWidth(16384, 10); },
        [&] { book.SetCellFontSize(0, 0, 0); },
        [&] { book.SetRangeFontSize("A1..B2", 500); },
        [&] { book.SetRangeFontName("A1..B2", ""); },
        [&] { book.SetRangeRowHeight("nowhere", 10); },
        [&] { book.SetMargin(TSheetMargin::Left, -1); },
        [&] { book.SetMargin(TSheetMargin::Top, std::nan("")); },
        [&] { book.SetCellValue(1048576, 0, "x"); },
        [&] { book.SetCellValue(0, 0, tooLong); },
        [&] { book.SetSheetName(0, "a/b"); },
        [&] { book.SetSheetName(0, QString(32, u'n')); },
        [&] { book.SetSheetName(1, "Sheet2"); },
        [&] { book.DeleteSheet(0); },
        [&] { book.ActivateSheet(3); },
        [&] { book.MergeRange("A1..B"); },
        [&] { book.SetRangeBorder("A1..XFD1048576"); },
        [&] { book.InsertPicture("not a picture"); },
        [&] {
            // No picture exists, as the only InsertPicture call was refused, so handle 0 must be
            // unknown.
            book.SetPictureRect(0, { 0, 0, 10, 10 });
        },
        [&] { book.RangeRect("A1..B2..C3"); },
    };
    int i = 0;
    for (const auto& call : calls)
        EXPECT_THROW(call(), ESheetError) << "call " << i++;
    // The failed calls changed nothing.
    const TReadWorkbook read = SaveAndRead(book);
    ASSERT_EQ(read.Sheets.size(), 1);
    EXPECT_EQ(read.Sheets[0].Name, "Sheet1");
    // Range calls have to check their arguments before they touch a cell; one that was half
    // applied would leave cells behind here.
    EXPECT_TRUE(read.Sheets[0].Cells.isEmpty());
    EXPECT_TRUE(read.Sheets[0].Merges.isEmpty());
}

TEST_F(WorkbookFileTest, SheetNamesStayUnique)
{
    TWorkbook book;
    book.SetSheetName(0, "Sheet2");
    // The new sheet is the second one, but Sheet2 is taken, so the name moves on to Sheet3.
    book.AddSheet(); // takes the next free name
    EXPECT_EQ(book.SheetName(1), "Sheet3");
    // Names that differ only in case count as the same.
    EXPECT_THROW(book.SetSheetName(1, "sheet2"), ESheetError);
    // The remaining sheet moves down to index 0, and the active index must move with it, or later
    // calls would go to a sheet that is gone.
    book.DeleteSheet(0);
    EXPECT_EQ(book.SheetCount(), 1);
    EXPECT_EQ(book.ActiveSheet(), 0);
    EXPECT_EQ(book.SheetName(0), "Sheet3");
}

TEST_F(WorkbookFileTest, AFailedSaveKeepsTheOldFileAndLeavesNoScratch)
{
    const QString path = FDir.filePath("report.xlsx");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old workbook");
    }
    TWorkbook book;
    book.SetCellValue(0, 0, "x");
    // SaveAs does not create missing folders; it fails.
    EXPECT_THROW(book.SaveAs(FDir.filePath("missing/report.xlsx")), ESheetError);
    if (geteuid() != 0) { // permissions do not bind the superuser
        // The folder is made read-only, not the file. No entry can then be created or renamed in
        // it, so a save by way of a scratch file fails before it touches the old workbook. A save
        // that wrote straight into report.xlsx would succeed, and the missing exception would show
        // it.
        QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_THROW(book.SaveAs(path), ESheetError);
        // Write permission has to come back before the last save and before the temporary
        // directory is removed.
        QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "old workbook");
    }
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "report.xlsx" });
    // A save that works replaces it.
    book.SaveAs(path);
    // The old contents were no archive, so a part that can be unpacked shows that the new workbook
    // took the name.
    EXPECT_EQ(UnzipEntry(path, "xl/workbook.xml").isEmpty(), false);
}

} // namespace

namespace {

// Different for every cell, so a mix-up of rows or columns shows. Column 1 is numeric, row 6
// giving 61, and the others hold texts such as r6c0, which sends both cell types through the rows
// moved out.
QString CellText(int row, int col)
{
    return col == 1 ? QString::number(row * 10 + col) : QStringLiteral("r%1c%2").arg(row).arg(col);
}

} // namespace

// A sheet past the cells kept in memory moves its finished rows out and streams them at SaveAs;
// later calls on those rows, ranges over them and the sheet's widths and heights still hold.
TEST_F(WorkbookFileTest, RowsMovedOutOfMemoryReadBackWithTheirChanges)
{
    constexpr int Rows = 1500, Cols = 4;
    TWorkbook book;
    // Set before any cell exists, so the workbook must remember the range and apply it to cells as
    // they are written. Row 20 is the last with this font; row 21 has the default.
    book.SetRangeFontName("A1..D20", "Noto Sans CJK TC");
    book.SetColumnWidth(2, 20);
    book.SetCellFontSize(7, 2, 20); // replaced by the range size below
    for (int row = 0; row < Rows; ++row)
        for (int col = 0; col < Cols; ++col)
            book.SetCellValue(row, col, CellText(row, col));
    // Only finished rows move out, so the count may pass the limit by the row being written, four
    // cells here.
    EXPECT_LE(book.HeldCells(), TWorkbook::SpillCells + Cols);
    book.MergeRange("A10:B11");
    book.MergeRange("C1000:D1400");
    book.SetCellBold(5, 0, true);
    book.SetCellValue(6, 1, "changed");
    book.SetCellValue(7, 3, "");
    book.SetRangeFontSize("C8:C9", 9);
    book.SetCellFontSize(8, 2, 16); // after the range: the cell's own size
    book.SetRowHeight(3, 30);
    // The range ends two rows past the data. A1501 gets its text later, while A1502 never gets one
    // and must still be written for its border.
    book.SetRangeBorder(QStringLiteral("A1:D%1").arg(Rows + 2));
    book.AddSheet();
    // The new sheet is active after AddSheet, so this text lands there. ActivateSheet then leads
    // back to the first sheet, which must still take a new row after others were moved out.
    book.SetCellValue(0, 0, "second sheet");
    book.ActivateSheet(0);
    book.SetCellValue(Rows, 0, "after the other sheet");

    // The second pass shows that SaveAs reads the rows moved out without using them up.
    for (int pass = 0; pass < 2; ++pass) { // saving again writes the same file
        const TReadWorkbook read = SaveAndRead(book);
        ASSERT_EQ(read.Sheets.size(), 2);
        EXPECT_EQ(read.Sheets[1].Cells.value("A1").Value, "second sheet");
        const TReadSheet& s = read.Sheets[0];
        // Every 37th row keeps the check short and still meets index 999, the top of the tall
        // merge, since 27 times 37 is 999.
        for (int row = 0; row < Rows; row += 37)
            for (int col = 0; col < Cols; ++col) {
                const QString ref = CellName(row, col);
                // True inside C1000:D1400 except at C1000 itself, index (999, 2), which keeps the
                // value of the merge; hence the extra condition on row or column.
                const bool covered = (row >= 999 && row <= 1399 && col >= 2 && (row > 999 || col > 2));
                if (covered || (row == 6 && col == 1) || (row == 7 && col == 3))
                    continue;
                const TReadCell cell = s.Cells.value(ref);
                EXPECT_EQ(cell.Value, CellText(row, col)) << ref.toStdString();
                EXPECT_EQ(cell.Type, col == 1 ? "n" : "s") << ref.toStdString();
                EXPECT_TRUE(cell.Border) << ref.toStdString();
            }
        EXPECT_EQ(s.Merges, (QStringList { "A10:B11", "C1000:D1400" }));
        EXPECT_EQ(s.Cells.value("B10").Value, "") << "a covered cell is blank";
        EXPECT_EQ(s.Cells.value("A10").Value, CellText(9, 0));
        EXPECT_TRUE(s.Cells.value("D1200").Border);
        EXPECT_EQ(s.Cells.value("C1000").Value, CellText(999, 2));
        EXPECT_TRUE(s.Cells.value("A6").Bold);
        EXPECT_FALSE(s.Cells.value("A7").Bold);
        EXPECT_EQ(s.Cells.value("B7").Value, "changed");
        EXPECT_FALSE(s.Cells.value("D8").Value.size());
        EXPECT_TRUE(s.Cells.value("D8").Border) << "a cleared cell keeps its format";
        EXPECT_EQ(s.Cells.value("C8").FontSize, 9);
        EXPECT_EQ(s.Cells.value("C9").FontSize, 16);
        EXPECT_EQ(s.Cells.value("C20").FontName, "Noto Sans CJK TC");
        EXPECT_EQ(s.Cells.value("C21").FontName, "Calibri");
        EXPECT_TRUE(s.Cells.value("A1502").Border) << "a border makes the cells it covers";
        EXPECT_EQ(s.Cells.value(CellName(Rows, 0)).Value, "after the other sheet");
        EXPECT_EQ(s.RowHeights.value(4), 30);
        // The file adds the cell padding to the width, 20 + 5 / 7 or about 20.7, hence the wide
        // tolerance.
        EXPECT_NEAR(s.ColumnWidths.value(3), 20, 1);
    }
}

// Cells written in any order, each twice, the later text winning, with rows moved out between.
TEST_F(WorkbookFileTest, CellsWrittenInAnyOrderReadBack)
{
    constexpr int Rows = 60, Cols = 30;
    // The swap index below lies between 0 and i, so cells only change places: none is lost or
    // doubled, and each run gets the same order.
    std::vector<std::pair<int, int>> order;
    for (int row = 0; row < Rows; ++row)
        for (int col = 0; col < Cols; ++col)
            order.emplace_back(row, col);
    // A fixed shuffle: every cell, rows and columns out of order.
    for (size_t i = order.size() - 1; i > 0; --i)
        std::swap(order[i], order[(i * 7919 + 13) % (i + 1)]);
    TWorkbook book;
    for (const auto& [row, col] : order)
        book.SetCellValue(row, col, QStringLiteral("first"));
    // The second round goes over every cell again, including those in rows already moved out, and
    // no "first" may survive it.
    for (const auto& [row, col] : order)
        book.SetCellValue(row, col, CellText(row, col));
    EXPECT_LT(book.HeldCells(), size_t(Rows * Cols)) << "rows were moved out on the way";
    const TReadWorkbook read = SaveAndRead(book);
    ASSERT_EQ(read.Sheets.size(), 1);
    // 3600 writes must leave 1800 cells; the count rules out missing and stray ones before the
    // texts are compared.
    EXPECT_EQ(read.Sheets[0].Cells.size(), Rows * Cols);
    for (int row = 0; row < Rows; ++row)
        for (int col = 0; col < Cols; ++col)
            EXPECT_EQ(read.Sheets[0].Cells.value(CellName(row, col)).Value, CellText(row, col))
                << CellName(row, col).toStdString();
}

// A million rows: the cells held in memory stay bounded, and the file holds the last row.
TEST_F(WorkbookFileTest, AMillionRowsAreWrittenInBoundedMemory)
{
    // Stays below the format's limit of 1048576 rows.
    constexpr int Rows = 1000000;
    TWorkbook book;
    const QString text = QStringLiteral("x");
    size_t held = 0;
    for (int row = 0; row < Rows; ++row) {
        book.SetCellValue(row, 0, text);
        // The peak is taken after each write, since the count at the end could be low just because
        // rows had been moved out. A row has one cell here, so the limit may be passed by one.
        held = std::max(held, book.HeldCells());
    }
    EXPECT_LE(held, TWorkbook::SpillCells + 1);
    const QString path = FDir.filePath("million.xlsx");
    book.SaveAs(path);
    // The XML is searched as bytes instead of being turned into a million reader cells. The match
    // runs to the end of the sheet data, so it also shows that row 1000000 is the last one
    // written.
    const QByteArray sheet = UnzipEntry(path, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains("<c r=\"A1000000\" t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData>"));
}
