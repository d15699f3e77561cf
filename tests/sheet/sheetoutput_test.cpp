/*
 * Checks how TSheetOutput turns a card's table units and set-up into calls on a TSpreadsheet, and
 * where the finished file goes. The first tests hand it a sheet that writes its calls down as
 * text, so unit changes and call order are compared as plain lists, without a workbook. Tests that
 * finish a workbook use a real TWorkbook and a documents folder inside a temporary directory.
 * There the callback given to the constructor takes the place of the desktop's opener, and its
 * return value decides whether Finish returns the path or throws. An output owns its sheet, and
 * Open comes before other calls on it.
 */
#include "documentsfolderscope.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/floattext.h"
#include "platform/sheet/sheetoutput.h"
#include "platform/sheet/workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarquil;

namespace {

// Records every call as one line of text.
class TRecordingSheet : public TSpreadsheet {
public:
    // Mutable because RangeRect is const and must still be recorded. SheetCount is the one
    // override that leaves no line, so the expected lists say nothing about how often it is asked.
    mutable QStringList Calls;
    int Sheets = 3; // a new workbook of the spreadsheet program may hold several sheets

    int SheetCount() const override { return Sheets; }
    // The count follows adds and deletes: in the card test 3 falls to 1 when Open drops the
    // surplus sheets and rises to 2 at NewSheet, in step with index 1 for the second page.
    void AddSheet() override { Log("AddSheet"), ++Sheets; }
    void DeleteSheet(int sheet) override { Log("DeleteSheet", { N(sheet) }), --Sheets; }
    void SetSheetName(int sheet, const QString& name) override { Log("SetSheetName", { N(sheet), name }); }
    void ActivateSheet(int sheet) override { Log("ActivateSheet", { N(sheet) }); }
    void SetRangeFontName(const QString& range, const QString& name) override
    {
        Log("SetRangeFontName", { range, name });
    }
    void SetRangeFontSize(const QString& range, double size) override
    {
        Log("SetRangeFontSize", { range, N(size) });
    }
    void SetRangeRowHeight(const QString& range, double h) override
    {
        Log("SetRangeRowHeight", { range, N(h) });
    }
    void SetOrientation(TPageOrientation o) override
    {
        Log("SetOrientation", { o == TPageOrientation::Landscape ? "landscape" : "portrait" });
    }
    void SetPrintScale(int percent) override { Log("SetPrintScale", { N(percent) }); }
    void SetCenterHorizontally(bool on) override { Log("SetCenterHorizontally", { N(on) }); }
    void SetCenterVertically(bool on) override { Log("SetCenterVertically", { N(on) }); }
    // Enumerators are logged as their integers, so the expected lists depend on the order in which
    // TSheetMargin, THorzAlign and TVertAlign declare them; Center reads as 2 in both alignments.
    void SetMargin(TSheetMargin m, double points) override { Log("SetMargin", { N(int(m)), N(points) }); }
    void SetCellValue(int row, int col, const QString& text) override
    {
        Log("SetCellValue", { N(row), N(col), text });
    }
    void SetCellBold(int row, int col, bool bold) override
    {
        Log("SetCellBold", { N(row), N(col), N(bold) });
    }
    void SetCellFontSize(int row, int col, double size) override
    {
        Log("SetCellFontSize", { N(row), N(col), N(size) });
    }
    void SetCellHorizontalAlignment(int row, int col, THorzAlign a) override
    {
        Log("SetCellHorizontalAlignment", { N(row), N(col), N(int(a)) });
    }
    void SetCellVerticalAlignment(int row, int col, TVertAlign a) override
    {
        Log("SetCellVerticalAlignment", { N(row), N(col), N(int(a)) });
    }
    void SetColumnWidth(int col, double width) override { Log("SetColumnWidth", { N(col), N(width) }); }
    void SetRowHeight(int row, double points) override { Log("SetRowHeight", { N(row), N(points) }); }
    void MergeRange(const QString& range) override { Log("MergeRange", { range }); }
    void SetRangeBorder(const QString& range) override { Log("SetRangeBorder", { range }); }
    int InsertPicture(const QByteArray& data) override
    {
        // The fixed handle 7 must turn up again in the SetPictureRect line, which shows that the
        // output passes the sheet's own handle out and back unchanged.
        return Log("InsertPicture", { N(double(data.size())) }), 7;
    }
    TSheetRect RangeRect(const QString& range) const override
    {
        Calls.append("RangeRect " + range);
        // Left and top differ, so a swap would show. The card test adds 2 and 3 to them, which
        // gives the 50 and 18 it expects in SetPictureRect.
        return { 48, 15, 100, 60 };
    }
    void SetPictureRect(int p, const TSheetRect& r) override
    {
        Log("SetPictureRect", { N(p), N(r.Left), N(r.Top), N(r.Width), N(r.Height) });
    }
    void SaveAs(const QString& fileName) override
    {
        Log("SaveAs", { QFileInfo(fileName).fileName() });
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly))
            throw ESheetError("cannot write");
    }

private:
    // Ints, bools and doubles all pass through here: true becomes 1, and a margin keeps the digits
    // FloatToStr gives it.
    static QString N(double v) { return FloatToStr(v); }
    void Log(const char* call, const QStringList& args = {})
    {
        // A call without arguments keeps the space after its name, hence the trailing blank in the
        // expected "AddSheet ".
        Calls.append(QString::fromLatin1(call) + ' ' + args.join(','));
    }
};

// The six margins all differ so that a mix-up of sides shows, and the odd capitals of the
// orientation check that it is matched without regard to case.
TSheetSetup FullSetup()
{
    TSheetSetup setup;
    setup.Range = "A1..Z256";
    setup.FontName = "細明體";
    setup.FontSize = 12;
    setup.RowHeight = 18;
    setup.Orientation = "LandScape";
    setup.Zoom = 80;
    setup.Margins = { 1, 2, 3, 4, 5, 0.7 };
    return setup;
}

// The lines one set-up must produce, for the first sheet and again for a new one. Margins come in
// centimetres and are divided by 0.035 to give points, so 1 becomes about 28.57; the division is
// repeated here so that the digits match exactly.
QStringList SetUpCalls(const QString& font = "細明體")
{
    return { "SetRangeFontName A1..Z256," + font, "SetRangeFontSize A1..Z256,12",
        "SetRangeRowHeight A1..Z256,18", "SetOrientation landscape", "SetPrintScale 80",
        "SetCenterHorizontally 1", "SetCenterVertically 1", "SetMargin 0," + FloatToStr(1 / 0.035),
        "SetMargin 1," + FloatToStr(2 / 0.035), "SetMargin 2," + FloatToStr(3 / 0.035),
        "SetMargin 3," + FloatToStr(4 / 0.035), "SetMargin 4," + FloatToStr(5 / 0.035),
        "SetMargin 5," + FloatToStr(0.7 / 0.035) };
}

// The calls of a small spreadsheet card: a bordered two-row table whose heading spans two columns,
// a page break, one line and a picture on the second sheet.
TEST(SheetOutput, SmallCardMakesItsCallsInOrder)
{
    auto recording = std::make_unique<TRecordingSheet>();
    // The reference is taken before the move. Ownership passes to the output but the object stays
    // where it is, so the recording can be read as long as out lives.
    TRecordingSheet& sheet = *recording;
    TSheetOutput out(std::move(recording), [](const QString&) { return true; });

    out.Open(FullSetup());
    out.SetHorizontalAlignment(0, 0, THorzAlign::Center);
    out.SetVerticalAlignment(0, 0, TVertAlign::Center);
    // Widths come in table units, seven to a character, so 70 is expected as 10. Row heights and
    // font sizes go through unchanged.
    out.SetColumnWidth(0, 70);
    out.SetRowHeight(0, 20);
    out.Merge("A1..B1");
    out.SetBold(0, 0);
    out.SetText(0, 0, "Sales");
    out.SetText(1, 0, "North");
    out.SetFontSize(1, 1, 13);
    out.SetText(1, 1, "1200");
    out.SetBorder("A1..B2");
    out.NewSheet(FullSetup());
    out.SetText(0, 0, "page 2");
    const int picture = out.InsertPicture(QByteArray(10, 'x'));
    const TSheetRect rect = out.RangeRect("A2..B3");
    out.SetPictureRect(picture, { rect.Left + 2, rect.Top + 3, 97, 48 });

    // Three sheets shrink to one, deleted from the last down so that the indices still to be
    // deleted stay valid.
    QStringList expected { "DeleteSheet 2", "DeleteSheet 1", "SetSheetName 0,Sheet1", "ActivateSheet 0" };
    expected += SetUpCalls();
    expected += QStringList { "SetCellHorizontalAlignment 0,0,2", "SetCellVerticalAlignment 0,0,2",
        "SetColumnWidth 0,10", "SetRowHeight 0,20", "MergeRange A1..B1", "SetCellBold 0,0,1",
        "SetCellValue 0,0,Sales", "SetCellValue 1,0,North", "SetCellFontSize 1,1,13", "SetCellValue 1,1,1200",
        "SetRangeBorder A1..B2", "AddSheet ", "SetSheetName 1,Sheet2", "ActivateSheet 1" };
    expected += SetUpCalls();
    expected += QStringList { "SetCellValue 0,0,page 2", "InsertPicture 10", "RangeRect A2..B3",
        "SetPictureRect 7,50,18,97,48" };
    EXPECT_EQ(sheet.Calls, expected);
}

TEST(SheetOutput, SetUpLeavesOutWhatTheCardDidNotAskFor)
{
    auto recording = std::make_unique<TRecordingSheet>();
    recording->Sheets = 1;
    TRecordingSheet& sheet = *recording;
    // Nothing here reaches the step that opens a file, so no opener is given. With a single sheet
    // there is also nothing to delete.
    TSheetOutput out(std::move(recording), nullptr);
    TSheetSetup setup; // no font, no row height, portrait, zoom 100, margins 0
    setup.Orientation = "portrait";
    out.Open(setup);
    EXPECT_EQ(sheet.Calls,
        QStringList({ "SetSheetName 0,Sheet1", "ActivateSheet 0", "SetCenterHorizontally 1",
            "SetCenterVertically 1", "SetMargin 0,0", "SetMargin 1,0", "SetMargin 2,0", "SetMargin 3,0",
            "SetMargin 4,0", "SetMargin 5,0" }));
}

// Date and time are padded: 8:05:09 gives 080509. An empty id takes a fixed name, a 60-character
// id is cut to 50, and each refused character, the line break included, becomes one underscore.
// The id ../../etc/x keeps its dots but loses its slashes, so it stays one file name instead of a
// path.
TEST(SheetOutput, FileNamesFollowTheCardAndTheClock)
{
    const double when = EncodeDate(2026, 3, 4) + EncodeTime(8, 5, 9, 0);
    const struct {
        const char* Id;
        const char* Name;
    } cases[] = {
        { "sales", "sales-20260304-080509.xlsx" },
        { "", "Tarquil-20260304-080509.xlsx" },
        { "../../etc/x", ".._.._etc_x-20260304-080509.xlsx" },
        { "a\\b:c*?\"<>|\n", "a_b_c_______-20260304-080509.xlsx" },
        { "報表", "報表-20260304-080509.xlsx" },
        { "123456789012345678901234567890123456789012345678901234567890",
            "12345678901234567890123456789012345678901234567890-20260304-080509.xlsx" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSheetOutput::WorkbookFileName(QString::fromUtf8(c.Id), when), QString::fromUtf8(c.Name))
            << c.Id;
}

class SheetFinishTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QTemporaryDir FDir;
    // Declared after FDir because members are built in that order and this one needs the path; it
    // is also torn down first, while the directory still exists. The folder is not created here:
    // one test puts a plain file at the same path.
    Tarquil::Test::TDocumentsFolderScope FDocuments { FDir.path() + "/Documents" };
    const double FWhen = EncodeDate(2026, 12, 21) + EncodeTime(20, 30, 0, 0);
};

TEST_F(SheetFinishTest, SavesARealWorkbookInTheDocumentsFolderAndOpensIt)
{
    QStringList opened;
    // The comma expression notes the path and then returns true, which tells Finish that the file
    // was shown.
    TSheetOutput out(
        std::make_unique<TWorkbook>(), [&](const QString& path) { return opened.append(path), true; });
    out.Open(TSheetSetup());
    out.SetText(0, 0, "x");
    const QString first = out.Finish("rpt", FWhen);
    EXPECT_EQ(first, FDir.path() + "/Documents/rpt-20261221-203000.xlsx");
    EXPECT_TRUE(QFileInfo(first).size() > 0);
    // A second workbook in the same second keeps the first.
    const QString second = out.Finish("rpt", FWhen);
    // The same id and time give a name that is already taken, so -2 goes in before the extension.
    EXPECT_EQ(second, FDir.path() + "/Documents/rpt-20261221-203000-2.xlsx");
    EXPECT_EQ(opened, QStringList({ first, second }));
    // No scratch file stays behind.
    EXPECT_EQ(QDir(FDir.path() + "/Documents").entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(SheetFinishTest, WorkbooksGoWhereTheDesktopKeepsDocuments)
{
    // The folder the desktop's user directories name, as for printed PDFs; a variable of that
    // name in the environment alone does not move it.
    const QByteArray old = qgetenv("XDG_DOCUMENTS_DIR");
    qputenv("XDG_DOCUMENTS_DIR", (FDir.path() + "/elsewhere").toUtf8());
    EXPECT_EQ(TSheetOutput::DocumentsFolder(), FDir.path() + "/Documents");
    qputenv("XDG_DOCUMENTS_DIR", old);
}

// The opener is asked after the save, so its false return must surface as ESheetOpenError with the
// path in the message: the user can still find the workbook.
TEST_F(SheetFinishTest, AWorkbookThatCannotBeShownIsStillSaved)
{
    TSheetOutput out(std::make_unique<TWorkbook>(), [](const QString&) { return false; });
    out.Open(TSheetSetup());
    try {
        out.Finish("", FWhen);
        FAIL() << "no error";
    } catch (const ESheetOpenError& e) {
        const QString path = FDir.path() + "/Documents/Tarquil-20261221-203000.xlsx";
        EXPECT_TRUE(e.Message().contains(path)) << e.what();
        EXPECT_TRUE(QFileInfo::exists(path));
    }
}

TEST_F(SheetFinishTest, AWorkbookThatCannotBeSavedIsNotOpened)
{
    // The documents folder is a file: nothing can be saved under it.
    QFile blocker(FDir.path() + "/Documents");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    bool opened = false;
    TSheetOutput out(std::make_unique<TWorkbook>(), [&](const QString&) { return opened = true; });
    out.Open(TSheetSetup());
    try {
        out.Finish("rpt", FWhen);
        FAIL() << "no error";
    } catch (const ESheetOpenError&) {
        // This handler stands first so that a failed save reported as a saved but unopened
        // workbook fails the test, even if that error would also match ESheetError.
        FAIL() << "reported as saved";
    } catch (const ESheetError& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    EXPECT_FALSE(opened);
}

} // namespace
