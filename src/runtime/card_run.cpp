/*
 * Runs a card from its element: Run resets the run state, reads the attributes into the shared
 * TZib and then branches by output mode into a form, plain statements, a report or a text file. A
 * report grows as HTML in TZib, with the header and footer expanded before the body is parsed, and
 * ends in a viewer, a printer or a sheet. The order is fixed, since the attributes decide the mode
 * and the parsing relies on the state set up before it. Scope guards put per-run state back when
 * an exception leaves.
 */
#include "card.h"
#include "expr/myexp.h"
#include "forms/PreviewForm.h"
#include "forms/PrintStatusForm.h"
#include "logsink.h"
#include "myzib.h"
#include "platform/print/htmlviewer.h"
#include "platform/print/printer.h"
#include "platform/rtl/ansicodepage.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/rtl/formatsettings.h"
#include "platform/sheet/sheetoutput.h"
#include "platform/ui/uiservices.h"
#include "platform/xml/xmlnode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

#include <optional>

namespace Tarquil {

namespace {

// The file a text-file card names: "\" separates folders too; when no file has exactly that name,
// one whose name differs only in letter case is taken.
QString TextFilePath(const QString& written)
{
    QString path = written;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(path);
    // The exact name wins before the folder is searched, so where "A.txt" and "a.txt" both exist,
    // each can still be named.
    if (info.exists())
        return path;
    const QDir folder = info.dir();
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return folder.filePath(entry);
    // Without a match the name stays as written, which lets an output card create a new file and
    // gives an input card a name for its error message.
    return path;
}

QString DecodeText(const QByteArray& bytes, bool utf8)
{
    if (!utf8)
        return AnsiCodePage::System().Decode(bytes);
    // The UTF-8 byte order mark is cut off here, otherwise it would become the first character of
    // the first line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return QString::fromUtf8(bytes);
}

} // namespace

bool TCard::Run(const TStringList* params)
{
    // This refusal comes before the scope guard exists, so a nested call neither clears FRunning
    // nor closes the tables of the run in progress.
    if (FRunning) {
        Ui().ShowMessage(QStringLiteral("Card \"%1\" is already running").arg(FName));
        return false;
    }
    FEvents.Clear();
    RunState.Reset(params, FZib->DataSources.Count(), FZib->DataSets.Count(), FZib->Lup.Count());
    // These defaults are set ahead of ReadAttributes so that a value from the element replaces the
    // default and not the other way round.
    FZib->TextFile.myEncoding = QStringLiteral("ANSI");
    Form.frmWidth = 0;
    Form.frmHeight = 0;
    if (MyTag == nullptr)
        return false;

    const TBoundsEntry entry(FZib->Bounds);
    // From the first statement on, a modal card's data goes with its run, errors included.
    bool started = false;
    // Declared after `entry`, this guard runs before `entry` is destroyed, so the import ends and
    // the tables close while the bounds entry still stands. If reading the attributes throws,
    // `started` is still false and the tables are left alone.
    const auto end = qScopeGuard([this, &started] {
        FRunning = false;
        // The last imported record is posted inside the imports' transaction, which then ends.
        FinishImport();
        if (started && FMyStyle == QLatin1String("SDI"))
            CloseTables();
    });
    FRunning = true;

    // The device as written names the file of a text-file card.
    QString device = RunState.FDevice;
    // Keeps the raw text in `device`, because upper-casing would change a file name, while the
    // mode is chosen from the upper-cased form. "MDI" runs as "ZIB" and also changes FMyStyle,
    // which keeps the guard from closing the tables.
    auto setDevice = [&](const QString& value) {
        device = value;
        const QString upper = device.toUpper();
        if (upper == QLatin1String("MDI")) {
            RunState.SetDevice(QStringLiteral("ZIB"));
            FMyStyle = QStringLiteral("MDI");
        } else {
            RunState.SetDevice(upper);
        }
    };
    TSheetSetup& setup = FZib->Setup;
    ReadAttributes(MyTag,
        { TAttribute::Call("type", setDevice), TAttribute::Call("device", setDevice),
            TAttribute::Text("io", FZib->TextFile.IO), TAttribute::Text("orientation", setup.Orientation),
            TAttribute::Int("width", Form.frmWidth), TAttribute::Int("height", Form.frmHeight),
            TAttribute::Text("encoding", FZib->TextFile.myEncoding),
            TAttribute::Int("copies", RunState.Copies), TAttribute::Text("range", setup.Range),
            TAttribute::Text("fontname", setup.FontName), TAttribute::Int("fontsize", setup.FontSize),
            TAttribute::Int("rowheight", setup.RowHeight), TAttribute::Int("zoom", setup.Zoom),
            TAttribute::Call("margin",
                [&](const QString& value) {
                    // LM, TM, RM, BM, HM, FM in order after a skipped first token; the list ends
                    // at its first empty token.
                    const QStringList tokens = value.split(QLatin1Char(';'));
                    // For ";10;;20" the tokens are "", "10", "" and "20": Margins[0] becomes 10,
                    // the empty third token ends the loop and 20 is not used. Tokens beyond the
                    // size of Margins are ignored.
                    for (int i = 1; i < tokens.size() && i <= int(setup.Margins.size()); ++i) {
                        if (tokens[i].isEmpty())
                            break;
                        setup.Margins[size_t(i - 1)] = StrToFloat(tokens[i], TFormatSettings());
                    }
                }),
            TAttribute::Text("printer", RunState.PrinterName) });

    started = true;
    // The result is not a success flag: only the form mode can return true, and the other modes
    // return false after a completed run as well.
    switch (RunState.Mode) {
    case TOutputMode::Form:
        return RunForm();
    case TOutputMode::Statements:
        ParseBlock(MyTag);
        break;
    case TOutputMode::Preview:
    case TOutputMode::Print:
    case TOutputMode::Sheet:
        RunReport();
        break;
    case TOutputMode::TextFile:
        RunTextFile(device);
        break;
    }
    return false;
}

bool TCard::RunForm()
{
    Form.FReadOnlyColor = QColor(0xC0, 0xC0, 0xC0);
    if (!ParseForm(MyTag))
        return false;
    // The event fires only once the whole form has been parsed, so its handler does not meet a
    // half-built form.
    DoEvent(QStringLiteral("do"));
    return true;
}

void TCard::RunReport()
{
    TZib* zib = FZib;
    zib->Table.oddevn = 0;
    zib->Page.StartReport(*zib->Evaluator());
    const bool sheet = SheetMode();
    if (sheet)
        StartSheet();
    // Undone when the run ends, errors included.
    std::optional<TPrinterSetup> printer;
    // Sheet output leaves `printer` empty, so neither the printer nor its settings are touched in
    // that mode.
    if (!sheet)
        printer.emplace(Printer(), RunState.PrinterName, RunState.Copies, zib->Setup.Orientation);

    // The template has to be indexed before the two Section calls below, which look their blocks
    // up in that index.
    zib->Sections.TPS = zib->FStyle;
    ParseTemplate(zib->Sections.TPS);
    zib->Page.header = Section(QStringLiteral(".prefix"));
    zib->Page.footer = Section(QStringLiteral(".suffix"));
    // The header opens the HTML and the footer is appended after ParseBlock, so what the body adds
    // to it lands between them.
    zib->HTML = zib->Page.header;
    ParseBlock(MyTag);
    zib->HTML += zib->Page.footer;

    if (sheet) {
        FinishSheet();
        return;
    }
    THtmlViewer* viewer = zib->Viewer();
    viewer->Clear();
    viewer->LoadFromString(zib->HTML);
    if (RunState.Mode == TOutputMode::Print) {
        TPrnStatusForm status;
        bool abort = false;
        status.DoPrint(*viewer, Printer(), 1, 100000, abort);
    } else {
        // Formatted under the status window; a Cancel there shows nothing.
        ShowPreview(*viewer, Printer());
    }
    // The sheet branch has already returned, so `printer` holds a value here.
    printer->Restore();
}

void TCard::StartSheet()
{
    try {
        // Released first, since a plain assignment would create the new output while the old one
        // still exists.
        FZib->Sheet.Excelid.reset();
        FZib->Sheet.Excelid = FZib->SheetFactory ? FZib->SheetFactory() : std::make_unique<TSheetOutput>();
        FZib->Sheet.Excelid->Open(FZib->Setup);
    } catch (const ESheetError& error) {
        WriteLogLine(error.Message());
        // An output that failed to open is dropped, so Excelid does not keep it. The detail goes
        // to the log and the caller gets the general exception.
        FZib->Sheet.Excelid.reset();
        throw Exception(QStringLiteral("Excel error"));
    }
    Cursor.Home();
}

void TCard::FinishSheet()
{
    try {
        FZib->Sheet.Excelid->Finish(FName, Now());
    } catch (const ESheetOpenError& error) {
        // Saved, but no program could show it: say where it is.
        Ui().ShowMessage(error.Message());
    } catch (const ESheetError& error) {
        WriteLogLine(error.Message());
        throw Exception(QStringLiteral("Excel error"));
    }
}

void TCard::RunTextFile(const QString& fileName)
{
    TTextFileState& textFile = FZib->TextFile;
    // With another io value, the empty one included, the body is not parsed and no file is
    // touched.
    const QString io = textFile.IO.toUpper();
    if (io != QLatin1String("I") && io != QLatin1String("O"))
        return;
    // The line list and the card's io go with the run, errors included.
    const auto release = qScopeGuard([&textFile] {
        textFile.CSV.reset();
        textFile.IO.clear();
    });
    // The comparison is exact: "utf8" or "UTF-8" selects the ANSI code page.
    const bool utf8 = textFile.myEncoding == QLatin1String("UTF8");
    textFile.CSV = std::make_unique<TStringList>();
    if (io == QLatin1String("I")) {
        const QString path = TextFilePath(fileName);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
        textFile.CSV->SetText(DecodeText(file.readAll(), utf8));
        // The file is fully loaded and the line position is back at 0 before the body runs, so the
        // statements start at the first line.
        textFile.CSVNO = 0;
        ParseBlock(MyTag);
        return;
    }
    ParseBlock(MyTag);
    QString text;
    // Each line gets CR LF, the last one too. An empty list gives an empty file, or one of just
    // the three mark bytes with UTF-8.
    for (int i = 0; i < textFile.CSV->Count(); ++i)
        text += textFile.CSV->Strings(i) + QLatin1String("\r\n");
    const QByteArray bytes
        = utf8 ? QByteArray("\xEF\xBB\xBF") + text.toUtf8() : AnsiCodePage::System().Encode(text);
    // Found once the statements have run.
    const QString path = TextFilePath(fileName);
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed open or
    // a short write leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
}

} // namespace Tarquil
