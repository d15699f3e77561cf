#include "documentsfolderscope.h"
#include "expr/myexp.h"
#include "platform/print/printer.h"
#include "platform/rtl/exceptions.h"
#include "platform/sheet/sheetoutput.h"
#include "platform/sheet/workbook.h"
#include "platform/xml/xmldocument.h"
#include "printtestutil.h"
#include "runtimefixture.h"

#include <QDir>
#include <QFile>

#include <functional>

namespace Tarquil::Test {
namespace {

// Records the page set-up calls and the save; every other call is accepted silently.
class TSetupSheet : public TSpreadsheet {
public:
    explicit TSetupSheet(QStringList* calls)
        : FCalls(calls)
    {
    }
    // Makes SaveAs throw before it logs, so a failed save leaves no entry in the list.
    bool FailSave = false;

    int SheetCount() const override { return FSheets; }
    void AddSheet() override { ++FSheets; }
    void DeleteSheet(int) override { --FSheets; }
    void SetSheetName(int sheet, const QString& name) override
    {
        Log(QStringLiteral("name %1 %2").arg(sheet).arg(name));
    }
    void ActivateSheet(int) override { }
    void SetRangeFontName(const QString& range, const QString& name) override
    {
        Log(QStringLiteral("font %1 %2").arg(range, name));
    }
    void SetRangeFontSize(const QString& range, double size) override
    {
        Log(QStringLiteral("size %1 %2").arg(range).arg(size));
    }
    void SetRangeRowHeight(const QString&, double) override { }
    void SetOrientation(TPageOrientation o) override
    {
        Log(o == TPageOrientation::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    }
    void SetPrintScale(int percent) override { Log(QStringLiteral("scale %1").arg(percent)); }
    void SetCenterHorizontally(bool) override { }
    void SetCenterVertically(bool) override { }
    void SetMargin(TSheetMargin m, double points) override
    {
        // Turns points back into hundredths of the number in the margin attribute, and rounding
        // hides the floating-point error. A margin of 1 is logged as 100, one of 6 as 600.
        Log(QStringLiteral("margin %1 %2").arg(int(m)).arg(qRound(points * 0.035 * 100)));
    }
    void SetCellValue(int, int, const QString&) override { }
    void SetCellBold(int, int, bool) override { }
    void SetCellFontSize(int, int, double) override { }
    void SetCellHorizontalAlignment(int, int, THorzAlign) override { }
    void SetCellVerticalAlignment(int, int, TVertAlign) override { }
    void SetColumnWidth(int, double) override { }
    void SetRowHeight(int, double) override { }
    void MergeRange(const QString&) override { }
    void SetRangeBorder(const QString&) override { }
    int InsertPicture(const QByteArray&) override { return 0; }
    TSheetRect RangeRect(const QString&) const override { return {}; }
    void SetPictureRect(int, const TSheetRect&) override { }
    void SaveAs(const QString& fileName) override
    {
        if (FailSave)
            throw ESheetError(QStringLiteral("disk full"));
        // Only the part of the name before the first "-" is logged, as the rest is not fixed.
        Log(QStringLiteral("save ") + QFileInfo(fileName).fileName().section(QLatin1Char('-'), 0, 0));
    }

private:
    void Log(const QString& call) { FCalls->append(call); }
    QStringList* FCalls;
    int FSheets = 3;
};

class RunTest : public RuntimeTest {
protected:
    RunTest()
    {
        FOldPrinter = Printer();
        Printer() = TPrinter({}, -1);
        Printer().PdfFileName = FDir.filePath(QStringLiteral("out.pdf"));
        // $(probe) in a card runs Probe inside the run.
        FZib->Evaluator()->AddFunction0Param(QStringLiteral("probe"), [this] {
            if (Probe)
                Probe();
            return Value(QString());
        });
    }
    ~RunTest() override { Printer() = FOldPrinter; }

    // A card bound to the element `card` (written with its tag).
    TCard* Card(const QString& card)
    {
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromString(card);
        // The number of documents makes the names c1, c2 and so on differ within a test. An id
        // attribute in the element is what messages show, as "me" does in the nesting test.
        TCard* result = FZib->Deck()->Add(QStringLiteral("c%1").arg(FDocs.size()));
        result->AssignCardNode(FDocs.back()->DocumentElement());
        return result;
    }
    QString Path(const QString& name) const { return FDir.filePath(name); }
    void WriteFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir FDir;
    TDocumentsFolderScope FDocuments { FDir.path() };
    TPrinter FOldPrinter;
    std::function<void()> Probe;
    std::vector<std::unique_ptr<TXmlDocument>> FDocs;
};

TEST_F(RunTest, AttributeTable)
{
    struct TCase {
        const char* Name;
        const char* Attributes;
        const char* Device;
        const char* Style;
        std::array<double, 6> Margins;
    } const cases[] = {
        { "seven margin tokens", "type='SUB' margin='x;1;2;3;4;5;6;7'", "SUB", "SDI", { 1, 2, 3, 4, 5, 6 } },
        { "two margins keep the others", "type='sub' margin=';7;8'", "SUB", "SDI", { 7, 8, 3, 4, 5, 6 } },
        { "decimal margins, an empty token ends", "device='sub' margin='m;1.5;;9'", "SUB", "SDI",
            { 1.5, 8, 3, 4, 5, 6 } },
        { "the later of type and device", "type='SUB' device='prv'", "PRV", "SDI", { 1.5, 8, 3, 4, 5, 6 } },
        { "mdi in lower case", "type='mdi'", "ZIB", "MDI", { 1.5, 8, 3, 4, 5, 6 } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCard* card = Card(QStringLiteral("<card %1/>").arg(QString::fromUtf8(c.Attributes)));
        card->Run(nullptr);
        EXPECT_EQ(card->RunState.FDevice, QString::fromUtf8(c.Device));
        EXPECT_EQ(card->FMyStyle, QString::fromUtf8(c.Style));
        EXPECT_EQ(FZib->Setup.Margins, c.Margins);
    }
}

TEST_F(RunTest, CancelledFormRunEndsCleanly)
{
    TCard* card = Card(QStringLiteral("<card id='f' width='200'>x<![CDATA[y]]></card>"));
    EXPECT_FALSE(card->Run(nullptr));
    EXPECT_EQ(card->RunState.FDevice, QStringLiteral("ZIB"));
    EXPECT_EQ(FZib->HTML, QStringLiteral("y"));
    ASSERT_EQ(FUi.Shown().size(), 1);
    EXPECT_EQ(FUi.Shown()[0].Kind, QStringLiteral("dialog"));
    EXPECT_TRUE(card->Form.NEO.isNull());
    EXPECT_FALSE(card->Running());
}

TEST_F(RunTest, RuntimeValuesPersistIntoTheNextCard)
{
    Card(QStringLiteral("<card type='SUB' fontsize='$(5+6)' range='A1..C3' orientation='landscape' zoom='80'"
                        " encoding='UTF8' width='300'/>"))
        ->Run(nullptr);
    TCard* next = Card(QStringLiteral("<card type='SUB'/>"));
    next->Run(nullptr);
    EXPECT_EQ(FZib->Setup.FontSize, 11);
    EXPECT_EQ(FZib->Setup.Range, QStringLiteral("A1..C3"));
    EXPECT_EQ(FZib->Setup.Orientation, QStringLiteral("landscape"));
    EXPECT_EQ(FZib->Setup.Zoom, 80);
    // Per-run values start again.
    EXPECT_EQ(FZib->TextFile.myEncoding, QStringLiteral("ANSI"));
    EXPECT_EQ(next->Form.frmWidth, 0);
}

TEST_F(RunTest, BadNumberFailsBeforeAnythingOpens)
{
    int sheets = 0;
    // Returning null is enough here, because each run has to fail before it asks for a sheet.
    FZib->SheetFactory = [&sheets] {
        ++sheets;
        return std::unique_ptr<TSheetOutput>();
    };
    for (const char* attributes :
        { "type='XLS' width='12px'", "type='XLS' margin=';1;x'", "io='O' copies='two' type='out.txt'" }) {
        SCOPED_TRACE(attributes);
        TCard* card
            = Card(QStringLiteral("<card %1><![CDATA[$(probe)]]></card>").arg(QString::fromUtf8(attributes)));
        bool ran = false;
        Probe = [&ran] { ran = true; };
        // All attributes must be converted before the body starts or a file is opened, so one bad
        // number leaves the probe uncalled and the card free to run again.
        EXPECT_THROW(card->Run(nullptr), EConvertError);
        EXPECT_FALSE(ran);
        EXPECT_FALSE(card->Running());
    }
    EXPECT_EQ(sheets, 0);
    EXPECT_FALSE(QFile::exists(QStringLiteral("out.txt")));
}

TEST_F(RunTest, SubRunKeepsItsParametersAndRefusesToNest)
{
    TCard* card = Card(QStringLiteral("<card id='me' type='SUB'>a<![CDATA[$(probe)]]>b</card>"));
    bool nested = true;
    Probe = [&] { nested = card->Run(nullptr); };
    {
        TStringList params;
        params.Add(QStringLiteral("x=1"));
        card->Run(&params);
    }
    EXPECT_EQ(card->RunState.FParams.Values(QStringLiteral("x")), QStringLiteral("1"));
    EXPECT_FALSE(nested);
    EXPECT_EQ(FZib->HTML, QStringLiteral("ab"));
    ASSERT_EQ(FUi.Shown().size(), 1);
    EXPECT_EQ(FUi.Shown()[0].Text, QStringLiteral("Card \"me\" is already running"));
    // Once the run is over the card runs again.
    Probe = nullptr;
    FZib->HTML.clear();
    card->Run(nullptr);
    EXPECT_EQ(FZib->HTML, QStringLiteral("ab"));
}

TEST_F(RunTest, TextFileInput)
{
    const QString chinese = QString::fromUtf8("中文,1");
    WriteFile(QStringLiteral("u.csv"), "\xEF\xBB\xBF" + chinese.toUtf8() + "\r\nb,2\n");
    WriteFile(QStringLiteral("Ansi.CSV"), "\xA4\xA4\xA4\xE5,1\r\nb,2"); // code page 950
    struct TCase {
        const char* Name;
        QString Attributes;
    } const cases[] = {
        { "UTF-8 with its BOM", QStringLiteral("encoding='UTF8' type='%1'").arg(Path("u.csv")) },
        // The name as written, else one that differs in letter case; "\" separates folders.
        { "ANSI code page, letter case", QStringLiteral("type='%1'").arg(FDir.path() + "\\ansi.csv") },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCard* card = Card(QStringLiteral("<card io='i' %1><![CDATA[$(probe)]]></card>").arg(c.Attributes));
        QStringList lines;
        Probe = [&] {
            ASSERT_TRUE(FZib->TextFile.CSV);
            for (int i = 0; i < FZib->TextFile.CSV->Count(); ++i)
                lines << FZib->TextFile.CSV->Strings(i);
        };
        card->Run(nullptr);
        EXPECT_EQ(lines, QStringList({ chinese, QStringLiteral("b,2") }));
        EXPECT_FALSE(FZib->TextFile.CSV);
        EXPECT_TRUE(FZib->TextFile.IO.isEmpty());
    }
}

TEST_F(RunTest, TextFileMissingOrWithoutIo)
{
    TCard* missing = Card(QStringLiteral("<card io='I' type='%1'/>").arg(Path("none.csv")));
    EXPECT_THROW(missing->Run(nullptr), Exception);
    EXPECT_FALSE(FZib->TextFile.CSV);
    EXPECT_TRUE(FZib->TextFile.IO.isEmpty());
    // Without "io" nothing runs and nothing is written.
    bool ran = false;
    Probe = [&ran] { ran = true; };
    Card(QStringLiteral("<card type='%1'><![CDATA[$(probe)]]></card>").arg(Path("o.txt")))->Run(nullptr);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(QFile::exists(Path("o.txt")));
}

TEST_F(RunTest, TextFileOutput)
{
    TCard* card
        = Card(QStringLiteral("<card type='%1' io='O'><![CDATA[$(probe)]]></card>").arg(Path("o.txt")));
    Probe = [this] {
        FZib->TextFile.CSV->Add(QString::fromUtf8("中,1"));
        FZib->TextFile.CSV->Add(QStringLiteral("b"));
    };
    card->Run(nullptr);
    QFile ansi(Path("o.txt"));
    ASSERT_TRUE(ansi.open(QIODevice::ReadOnly));
    EXPECT_EQ(ansi.readAll(), QByteArray("\xA4\xA4,1\r\nb\r\n")); // code page 950
    EXPECT_FALSE(FZib->TextFile.CSV);
    EXPECT_TRUE(FZib->TextFile.IO.isEmpty());

    // UTF-8 with its BOM; an existing file of another letter case is replaced.
    Card(QStringLiteral("<card type='%1' io='o' encoding='UTF8'><![CDATA[$(probe)]]></card>")
             .arg(Path("O.TXT")))
        ->Run(nullptr);
    EXPECT_FALSE(QFile::exists(Path("O.TXT")));
    QFile utf8(Path("o.txt"));
    ASSERT_TRUE(utf8.open(QIODevice::ReadOnly));
    EXPECT_EQ(utf8.readAll(), QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("中,1\r\nb\r\n").toUtf8());
}

TEST_F(RunTest, TextFileOutputThatCannotBeSavedFails)
{
    TCard* card = Card(
        QStringLiteral("<card type='%1' io='O'><![CDATA[$(probe)]]></card>").arg(Path("no/such/f.txt")));
    Probe = [this] { FZib->TextFile.CSV->Add(QStringLiteral("line")); };
    EXPECT_THROW(card->Run(nullptr), Exception);
    EXPECT_FALSE(QFile::exists(Path("no/such/f.txt")));
    EXPECT_FALSE(FZib->TextFile.CSV);
    EXPECT_TRUE(FZib->TextFile.IO.isEmpty());
    EXPECT_FALSE(card->Running());
}

TEST_F(RunTest, PrintToPdfByPageBreaks)
{
    Card(QStringLiteral(
             "<card type='PRN'><page><p>one</p></page><page><p>two</p></page><page><p>3</p></page></card>"))
        ->Run(nullptr);
    EXPECT_EQ(PrintCheck::PdfPageCount(Path("out.pdf")), 3);
}

TEST_F(RunTest, PrinterChosenByNameAndRestored)
{
    // "OFFICE" matches entries 0 and 2 by part of the name, whatever the letter case. Starting
    // from 1 makes both the switch and the return to the old printer visible.
    Printer()
        = TPrinter({ QStringLiteral("Office A"), QStringLiteral("Lab"), QStringLiteral("office B") }, 1);
    TCard* card = Card(QStringLiteral(
        "<card type='PRV' printer='OFFICE' copies='3' orientation='Landscape'><![CDATA[$(probe)]]></card>"));
    // -2 is neither a list position nor the -1 used for no printer, so it would reveal a probe
    // that never ran.
    int index = -2, copies = 0;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    Probe = [&] {
        index = Printer().PrinterIndex();
        copies = Printer().Copies();
        orientation = Printer().Orientation();
    };
    card->Run(nullptr);
    EXPECT_EQ(index, 2); // the later of the two that match
    EXPECT_EQ(copies, 3);
    EXPECT_EQ(orientation, QPageLayout::Landscape);
    EXPECT_EQ(Printer().PrinterIndex(), 1);
    EXPECT_EQ(Printer().Orientation(), QPageLayout::Portrait);

    // No match leaves the printer as it was.
    Card(QStringLiteral("<card type='PRV' printer='plotter'><![CDATA[$(probe)]]></card>"))->Run(nullptr);
    EXPECT_EQ(index, 1);
}

TEST_F(RunTest, SpreadsheetSetUpAndSave)
{
    QStringList calls;
    bool failSave = false;
    FZib->SheetFactory = [&] {
        auto sheet = std::make_unique<TSetupSheet>(&calls);
        sheet->FailSave = failSave;
        return std::make_unique<TSheetOutput>(std::move(sheet), [](const QString&) { return true; });
    };
    TCard* card = Card(QStringLiteral(
        "<card id='sales' type='XLS' margin=';1;2;3;4;5;6' orientation='LANDSCAPE' zoom='75' fontsize='9'"
        " range='A1..D9'/>"));
    card->Run(nullptr);
    EXPECT_EQ(calls,
        QStringList({ "name 0 Sheet1", "size A1..D9 9", "landscape", "scale 75", "margin 0 100",
            "margin 1 200", "margin 2 300", "margin 3 400", "margin 4 500", "margin 5 600", "save sales" }));
    ASSERT_TRUE(FZib->Sheet.Excelid);

    failSave = true;
    try {
        card->Run(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Excel error"));
    }
}

TEST_F(RunTest, SpreadsheetFileInTheDocumentsFolder)
{
    QString opened;
    FZib->SheetFactory = [&opened] {
        // A real TWorkbook writes the file, and the callback records the name it is given, as the
        // test knows that name only up to "sales-". If the callback were not called, opened would
        // stay empty and the checks below would fail.
        return std::make_unique<TSheetOutput>(std::make_unique<TWorkbook>(), [&opened](const QString& name) {
            opened = name;
            return true;
        });
    };
    Card(QStringLiteral("<card id='sales' type='XLS'/>"))->Run(nullptr);
    EXPECT_TRUE(QFile::exists(opened));
    EXPECT_EQ(QFileInfo(opened).absolutePath(), QFileInfo(FDir.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(opened).fileName().startsWith(QStringLiteral("sales-")));
}

} // namespace
} // namespace Tarquil::Test
