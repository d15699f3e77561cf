#pragma once

#include "controls/JPEGImageList.h"
#include "coveredcells.h"
#include "platform/db/component.h"
#include "platform/db/datamod.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/value.h"
#include "platform/xml/xmldocument.h"

#include <QBuffer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QMainWindow;
class QMdiArea;
class QMenuBar;
class QStatusBar;

namespace Tarquil {

class TCard;
class TConnection;
class TDataSet;
class THtmForm;
class THtmlViewer;
class TSheetOutput;
class TTabSet;
struct TSheetSetup;
class TInterpolationCache;
class TParser;
class TZib;

// The cards of one document, in registration order. The deck owns its cards.
class TDeck {
public:
    explicit TDeck(TZib* zib);
    ~TDeck();
    TDeck(const TDeck&) = delete;
    TDeck& operator=(const TDeck&) = delete;

    TZib* Zib() const { return FZib; }
    TCard* Add(const QString& name);
    TCard* Insert(int index, const QString& name);
    void Clear();
    void Delete(TCard* card);
    int Count() const { return int(FDeck.size()); }
    TCard* FirstCard() const;
    TCard* LastCard() const;
    // The last card whose id equals `name` with the letters a-z upper-cased; -1 when none.
    int IndexOf(const QString& name) const;
    // The last card whose title contains `text`; -1 when none.
    int IndexByName(const QString& text) const;
    // ERangeError "Index out of range" outside 0..Count-1.
    TCard* Card(int index) const;
    int IndexOfCard(const TCard* card) const;

private:
    TZib* FZib;
    std::vector<std::unique_ptr<TCard>> FDeck;
};

enum TPlaform { Cli, Srv };

// The document runtime: one per open document.
class TZib : public TComponent {
    Q_OBJECT
public:
    explicit TZib(TComponent* owner = nullptr);
    ~TZib() override;

    // The document is loaded and kept; text that is not a well-formed document leaves it without a
    // root element (LoadError says why) and Run reports it. A file that cannot be read raises.
    void LoadFromString(const QString& text);
    void LoadFromFile(const QString& fileName);
    void LoadFromStream(QIODevice& stream);
    // The parse failure of the last load; empty when it loaded.
    const QString& LoadError() const { return FLoadError; }

    // Registers the cards level by level and runs each level's start card; returns HTML.
    QString Run();

    // The viewer's picture request: `stream` is set to the picture's JPEG data when SRC names one
    // (a stored picture "zib::NNN..." or a downloadable BMP or JPEG); otherwise left as it is.
    // Never raises.
    void ViewerImageRequest(QObject* sender, const QString& src, QIODevice*& stream) noexcept;
    // The same for the HTML viewer: the decoded picture, or a null image.
    QImage ViewerImage(const QString& src) noexcept;

    // An evaluation message of the current source line: always logged; the attached memo keeps
    // the first message of each line.
    void msg(const QString& text);
    // "%6.6d" of the line.
    static QString LineKey(int line);

    // Frees the data sources, datasets and lookups registered after the given list lengths:
    // events off first, pending edits posted (a failing one cancelled, logged and, with
    // `showErrors`, shown), then closed and freed. On tear-down every dataset of the data module is
    // switched off and posted as well.
    void ReleaseData(
        int srcPos, int lnkPos, int lupPos, bool tearDown = false, bool showErrors = true) noexcept;

    // The HTML viewer of the print output, on its hidden host (made when first used): print scale
    // 96 / dpi, pictures from ViewerImage.
    THtmlViewer* Viewer();
    // The page set-up of spreadsheet output as the cards' attributes left it.
    TSheetSetup SheetSetup() const;

    TDeck* Deck() const { return FDeck.get(); }
    TDM* DM() const { return FDM; }
    TParser* Evaluator() const { return FEvaluator; }
    TJPEGImageList* Images() const { return FImages; }
    TXmlDocument& XML() { return FXML; }

    int CurrentLine() const { return fCurrentLine; }
    void SetCurrentLine(int line) { fCurrentLine = line; }
    const QString& Error() const { return FError; }
    void SetError(const QString& error) { FError = error; }
    TStringList* LogMessage() const { return FLogMessage; }
    void SetLogMessage(TStringList* memo) { FLogMessage = memo; }
    QWidget* MyForm() const { return FMyForm; }
    void SetMyForm(QWidget* form) { FMyForm = form; }

    // Runtimes opened from this one's menu, by href; entries whose runtime is gone read as nullptr.
    void AddZib(const QString& href, TZib* zib);
    TZib* FindZib(const QString& href) const;
    int ZibCount() const { return int(FZibes.size()); }

    QString FCaption;
    TPlaform FPlaform = Cli;
    int FState = -1;
    QString FStyle;
    QString FFormStyle = QStringLiteral("SDI");
    QString FDriver;
    QString FFileName;
    QString FSessionName = QStringLiteral("MySession");
    int Template = -1;

    TStringList Map, DataSets, DataSources, Lup, Luq, MultiSelects, MyLst;
    TStringList TPL;
    QString TPS;
    QString header, footer;
    TXmlNode* Pager = nullptr;
    int TextSize = 0, Total = 0;
    std::unique_ptr<TStringList> CSV;
    int CSVNO = 0;
    QString IO, myEncoding, Orientation;
    int FPages = 0, FPageNumber = 0;
    int RowsPerPage = 0, RowCount = 0;
    QString Range = QStringLiteral("A1..Z256");
    QString FontName;
    int FontSize = 0, RowHeight = 0, Zoom = 100;
    double LM = 0, TM = 0, RM = 0, BM = 0, HM = 0, FM = 0;
    int TableRowsPerPage = 0, TableRowCount = 0, TableRow = 0, TableColumns = 0, TableCol = 0, MaCol = 0;
    QString TableAlign, TableBorder, trcolor, oddcolor, evncolor;
    int oddevn = 0, RW = 0, RH = 0;
    bool NP = false;
    QString HTML;
    QString Redirect;
    int dpi = 96;
    // Driver, font name and font size from the settings list, and the session name "MySession";
    // EConvertError when FONTSIZE is given and is not an integer.
    void TakeSettings();
    // The database connection shared by every runtime of the process (nullptr: none, "DBX").
    TConnection* Connection = nullptr;
    // ---- The application frame's parts, shared with the tabbed runtimes ----
    QPointer<QMainWindow> Frame;
    QPointer<QMdiArea> MdiArea;
    QPointer<TTabSet> TabSet;
    QPointer<QMenuBar> MainMenu;
    QPointer<QStatusBar> StatusBar;
    // ---- Text and tables ----
    // Spreadsheet cells covered by the spans of the current table.
    TCoveredCells XY;
    // The spreadsheet cell of the running td and the texts written into it so far.
    struct TSheetCell {
        bool Open = false;
        int Row = 0, Col = 0;
        QString Text;
    } SheetCell;
    // ---- Data access ----
    // Removes the dataset's DataSets line, and frees it with the fields the data module owns for it.
    void DropDataSet(TDataSet* dataSet) noexcept;
    // Closes the dataset (no post) and frees it with the fields the data module owns for it.
    void FreeDataSet(TDataSet* dataSet) noexcept;
    // The workbook of the last spreadsheet card; kept after its run until the next one starts.
    std::unique_ptr<TSheetOutput> Excelid;
    // Makes the workbook of a spreadsheet card; empty: a new workbook for the desktop.
    std::function<std::unique_ptr<TSheetOutput>()> SheetFactory;

private:
    friend class TCard;

    void ScanCards(TXmlNode* node);
    void ReportLoadError();
    void SwitchOffEvents(const QList<QObject*>& objects) noexcept;

    std::unique_ptr<TDeck> FDeck;
    QPointer<QWidget> FMyForm;
    TDM* FDM = nullptr;
    TJPEGImageList* FImages = nullptr;
    QBuffer FInputStream;
    QByteArray FInputData;
    QList<QPair<QString, QPointer<TZib>>> FZibes;
    QString FError;
    TStringList* FLogMessage = nullptr;
    TParser* FEvaluator = nullptr;
    TXmlDocument FXML;
    QString FLoadError;
    int FLoadLine = 0, FLoadColumn = 0;
    int fCurrentLine = 0;
    std::unique_ptr<TInterpolationCache> FInterpolation;
    std::unique_ptr<THtmForm> FHtmForm;
};

} // namespace Tarquil
