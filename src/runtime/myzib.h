#pragma once

#include "controls/JPEGImageList.h"
#include "platform/db/component.h"
#include "platform/db/datamod.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/value.h"
#include "platform/sheet/sheetoutput.h"
#include "platform/xml/xmldocument.h"
#include "runtime/frameparts.h"
#include "runtime/pagestate.h"
#include "runtime/sheetstate.h"
#include "runtime/tablestate.h"
#include "runtime/templateindex.h"
#include "runtime/textfilestate.h"

#include <QBuffer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;

namespace Tarquil {

class TCard;
class TConnection;
class TDataSet;
class THtmForm;
class THtmlViewer;
class TBuildLog;
class TInterpolationCache;
class TUserStore;
class TParser;
class TZib;

// A file path as documents write it: "\\" separates too, and a part that exists under another
// letter case is found.
QString ResolvePath(const QString& fileName);

// The cards of one document, in registration order. The deck owns its cards.
class TDeck {
public:
    explicit TDeck(TZib* zib);
    ~TDeck();
    TDeck(const TDeck&) = delete;
    TDeck& operator=(const TDeck&) = delete;

    TZib* Zib() const { return FZib; }
    TCard* Add(const QString& name);
    void Clear();
    int Count() const { return int(FDeck.size()); }
    // The last card whose id equals `name` with the letters a-z upper-cased; -1 when none.
    int IndexOf(const QString& name) const;
    // ERangeError "Index out of range" outside 0..Count-1.
    TCard* Card(int index) const;

private:
    TZib* FZib;
    std::vector<std::unique_ptr<TCard>> FDeck;
};

// The document runtime: one per open document.
class TZib : public TComponent {
    Q_OBJECT
public:
    explicit TZib(TComponent* owner = nullptr);
    ~TZib() override;

    // The document is loaded and kept; text that is not a well-formed document leaves it without a
    // root element, and Run reports why with the line and column. A file that cannot be read
    // raises.
    void LoadFromString(const QString& text);
    void LoadFromFile(const QString& fileName);
    void LoadFromStream(QIODevice& stream);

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
    // "message (line N)": how a message names the document line it is about; the second form
    // names the current source line.
    static QString AtLine(const QString& message, int line);
    QString AtLine(const QString& message) const { return AtLine(message, fCurrentLine); }

    // Frees the data sources, datasets and lookups registered after the given list lengths:
    // events off first, pending edits posted (a failing one cancelled, logged and, with
    // `showErrors`, shown), then closed and freed. On tear-down every dataset of the data module is
    // switched off and posted as well.
    void ReleaseData(
        int srcPos, int lnkPos, int lupPos, bool tearDown = false, bool showErrors = true) noexcept;

    // The HTML viewer of the print output, on its hidden host (made when first used): print scale
    // 96 / dpi, pictures from ViewerImage.
    THtmlViewer* Viewer();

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
    // A failure the user has been shown in a box: a form build that it stops shows it no more.
    void NoteShown(const QString& text);

    // The name of an element that names none ("A" followed by a number): the control name,
    // variable name and event-key prefix of an input or grid. Each element of the document keeps
    // its own number, given in the order first asked, from 1.
    QString DefaultName(const TXmlNode* element);

    // Runtimes opened from this one's menu, by href; entries whose runtime is gone read as nullptr.
    void AddZib(const QString& href, TZib* zib);
    TZib* FindZib(const QString& href) const;
    int ZibCount() const { return int(FZibes.size()); }

    QString FCaption;
    // The user level: -1 for the first runtime, the menu item's level for a tabbed document.
    int FState = -1;
    // The HTML template text.
    QString FStyle;
    QString FFormStyle = QStringLiteral("SDI");
    QString FDriver;
    // Child position of the document's `template` element; -1 when none.
    int Template = -1;
    // Driver, font name and font size from the settings list; EConvertError when FONTSIZE is
    // given and is not an integer.
    void TakeSettings();

    // ---- What the host gives: shared with the tabbed runtimes ----
    // The database connection shared by every runtime of the process (nullptr: none, "DBX").
    TConnection* Connection = nullptr;
    // The user's store of values (the registry key of the system); nullptr: none.
    TUserStore* Store = nullptr;
    // Makes the workbook of a spreadsheet card; empty: a new workbook for the desktop.
    std::function<std::unique_ptr<TSheetOutput>()> SheetFactory;
    TFrameParts Frame;

    // ---- Data access ----
    // Datasets and data sources by name, and the lookup cache (datasets and their sources at the
    // same index).
    TStringList DataSets, DataSources, Lup, Luq;
    // Removes the dataset's DataSets line, and frees it with the fields the data module owns for it.
    void DropDataSet(TDataSet* dataSet) noexcept;
    // Closes the dataset (no post) and frees it with the fields the data module owns for it.
    void FreeDataSet(TDataSet* dataSet) noexcept;

    // ---- Output ----
    // The HTML output text: every output but the form appends to it.
    QString HTML;
    // The target a `redirect` sets.
    QString Redirect;
    TTemplateIndex Sections;
    TPageState Page;
    THtmlTableState Table;
    // The page set-up the card attributes leave in the runtime for later cards: spreadsheet
    // range, row height, zoom and margins (LM, TM, RM, BM, HM, FM in Margins' order), the
    // orientation (also of the printer) and the font of card forms and spreadsheets.
    TSheetSetup Setup;
    TSheetState Sheet;
    TTextFileState TextFile;

private:
    friend class TCard;
    friend class TBuildLog;

    void ScanCards(TXmlNode* node);
    void ReportLoadError();
    void SwitchOffEvents(const QList<QObject*>& objects) noexcept;

    std::unique_ptr<TDeck> FDeck;
    TDM* FDM = nullptr;
    TJPEGImageList* FImages = nullptr;
    QBuffer FInputStream;
    QByteArray FInputData;
    QList<QPair<QString, QPointer<TZib>>> FZibes;
    QString FError;
    TStringList* FLogMessage = nullptr;
    TBuildLog* FBuildLog = nullptr;
    TParser* FEvaluator = nullptr;
    TXmlDocument FXML;
    QString FLoadError;
    int FLoadLine = 0, FLoadColumn = 0;
    int fCurrentLine = 0;
    int FDpi = 96;
    QHash<const TXmlNode*, int> FDefaultNames;
    std::unique_ptr<TInterpolationCache> FInterpolation;
    std::unique_ptr<THtmForm> FHtmForm;
};

} // namespace Tarquil
