#pragma once

#include "platform/db/fieldtypes.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/value.h"
#include "runtime/attributes.h"
#include "runtime/calcplans.h"
#include "runtime/crosstabstate.h"
#include "runtime/eventtables.h"
#include "runtime/formstate.h"
#include "runtime/gridrules.h"
#include "runtime/importstate.h"
#include "runtime/layout.h"
#include "runtime/objecthandles.h"
#include "runtime/pagestate.h"
#include "runtime/preparedblock.h"
#include "runtime/reportstate.h"
#include "runtime/runstate.h"
#include "runtime/saveplace.h"
#include "runtime/sheetcursor.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace Tarquil {

class TCard;
class TConnection;
class TDataSet;
class TDataSource;
class TDeck;
class TDM;
class EDatabaseError;
class Exception;
class TField;
class TmyColumn;
class TXmlNode;
class TZib;
class TControlEvents;
enum class TCloseAction;

// How a template's text values are escaped for the text that receives them.
enum class TSqlTextEscape {
    Backslash, // the MySQL driver's escaping
    DoubledQuotes, // MySQL under NO_BACKSLASH_ESCAPES, MS SQL, the local engine, messages
};

// One group of a report.
class TGrpItem {
public:
    TXmlNode* FTag = nullptr;
    QString FStr, FExp;
    QString FPreTxt, FSufTxt;
    bool FPreChk = false, FSufChk = false, FNP = false;
};

// The report groups of a card.
class TGrp {
public:
    explicit TGrp(TCard* report)
        : FRpt(report)
    {
    }
    TCard* Owner() const { return FRpt; }
    TGrpItem* Add();
    int Count() const { return int(FItems.size()); }
    // ERangeError outside 0..Count-1.
    TGrpItem* Items(int index) const;
    void Clear() { FItems.clear(); }

private:
    TCard* FRpt;
    QList<std::shared_ptr<TGrpItem>> FItems;
};

// One card of a document: its identity, its event and function tables and the state its element
// handlers share while it runs, each concern in a struct of its own (RunState, Form, Cursor).
class TCard {
public:
    using THandler = void (TCard::*)(TXmlNode* node);
    static constexpr int Slots = TRunState::Slots;

    explicit TCard(TDeck* deck);
    virtual ~TCard();
    TCard(const TCard&) = delete;
    TCard& operator=(const TCard&) = delete;

    void AssignCardNode(TXmlNode* element);

    // Runs the card with a copy of `params` (Name=Value lines; may be null). True when a form was
    // shown. A card that is already running refuses to run again inside itself.
    bool Run(const TStringList* params);
    bool Running() const { return FRunning; }

    // Event and function tables. Keys match without regard to letter case; a key "alias=target"
    // makes `alias` raise `target`. Registering a key twice keeps the first block in effect.
    void AddEvent(const QString& key, TXmlNode* block);
    void AddFunction(const QString& name, TXmlNode* block);
    // The line of the key's block (through its alias when the key itself is missing); -1 when none.
    int EventIndex(const QString& key) const;
    // Runs the block registered for the key; an unknown key does nothing. An `exit` inside the block
    // ends that block only, and its loop breaks do not leak into the statements it interrupted.
    void DoEvent(const QString& key);
    // Runs the function's block in place, as part of the statements that call it: an `exit`, a
    // handler's stop or a `break` inside it holds after it returns. False when the card has no such
    // function.
    bool RunFunction(const QString& name);

    // Handlers of the dataset kit's events; the key is the sender's name followed by the event word.
    void DoFieldValidate(TField* field);
    void DoFieldChange(TField* field);
    void DoNewRecord(TDataSet* dataSet);
    void DoCalcFields(TDataSet* dataSet);
    void DoBeforeInsert(TDataSet* dataSet);
    void DoAfterInsert(TDataSet* dataSet);
    void DoBeforeEdit(TDataSet* dataSet);
    void DoAfterEdit(TDataSet* dataSet);
    // Below user level 1 the delete is cancelled by the silent abort (EAbort).
    void DoBeforeDelete(TDataSet* dataSet);
    void DoAfterDelete(TDataSet* dataSet);
    void DoBeforePost(TDataSet* dataSet);
    void DoAfterPost(TDataSet* dataSet);
    void DoBeforeCancel(TDataSet* dataSet);
    void DoAfterCancel(TDataSet* dataSet);
    void DoBeforeScroll(TDataSet* dataSet);
    void DoAfterScroll(TDataSet* dataSet);
    // Cancels the edit or insert; `action` stays as given, so the error is still reported.
    void DoPostError(TDataSet* dataSet, EDatabaseError& error, TDataAction& action);
    // Runs the card's function "statechange"; "statechange not found" when there is none.
    void DoStateChange(TDataSource* source);
    // Assigns DoStateChange to the data source's state changes.
    void AttachEvents(TDataSource* source);
    // The record saved by the last DoBeforeInsert of the dataset, by field position; nullptr when
    // none was saved (F4 copies it into a new record).
    const std::vector<Value>* SavedRecord(const TDataSet* dataSet) const;

    // Statements.
    void ParseBlock(TXmlNode* element);
    // The element's children looked at once, and a pass over them, for the passes of a loop.
    static TPreparedBlock PrepareBlock(TXmlNode* element);
    void ParseBlock(TPreparedBlock& block);
    void ParseStatement(TXmlNode* node);
    void ParseBR();
    // The handler of an element name; nullptr for names without one (they go to ParseHTML).
    static THandler Handler(const QString& name);

    // Interpolation and conditions. A null value (a missing attribute) leaves `result` unchanged.
    void EV(const QString& value, Value& result);
    QString EV(const QString& value);
    // EV for a text that is then evaluated: an expression, a condition, a filter, the parameters of
    // an href. A value that lands inside a quoted literal of the text has that literal's quote
    // doubled, so that it stays one literal whatever it holds; values outside literals are pasted as
    // EV pastes them. Every handler that evaluates an interpolated attribute reads it through this
    // (TAttribute::Code in ReadAttributes).
    QString EVExpression(const QString& value);
    void Expression(const QString& text, bool nul, Value& result);
    // Expression's value as interpolation writes it (ValueText); "" after a failure, reported as
    // Expression reports it.
    QString ExpressionText(const QString& text);
    bool Condiction(const QString& text);
    // The "yy" and "cnd" conventions: the source line, and whether the statement acts.
    void ReadLine(TXmlNode* node);
    bool CndHolds(TXmlNode* node);
    // The element's attributes by the table's rows, in document order (see TAttribute).
    void ReadAttributes(
        TXmlNode* node, std::initializer_list<TAttribute> rows, const TOtherAttribute& other = {});
    // The same through `prepared` when it is given: matched against the rows on its first use.
    void ReadAttributes(TXmlNode* node, TPreparedAttributes* prepared, std::span<const TAttribute> rows,
        const TOtherAttribute& other = {});
    // A value as interpolation writes it.
    static QString ValueText(const Value& value);

    // A template expanded by the MS SQL rules: "$" values written as literals, texts quoted.
    QString MSSQL(const QString& text);
    // The same with texts escaped for `target` (a MySQL connection escapes backslashes too).
    QString MSSQL(const QString& text, const TConnection* target);
    // A template expanded by the MySQL rules: texts escaped for `target` and written without quotes
    // (the template supplies them), dates in the process formats. No connection: MySQL's escaping.
    QString MySQL(const QString& text, const TConnection* target);
    QString MySQL(const QString& text, TSqlTextEscape escape);
    // Sets the variable `name`, or the element of "array[index]".
    void AssignVariable(const QString& name, const Value& value);

    // The card's timer: DoTimer runs the card that FOnTimer names ("#id"), once.
    void DoTimer();
    void StopTimer();
    QTimer* Timer() const { return FTimer.get(); }

    // Template sections.
    void ParseTemplate(const QString& text);
    QString Section(const QString& name);

    // Frees what this run added to the runtime's data lists.
    void CloseTables();

    // Element handlers.
    void _label(TXmlNode* node);
    void _webcopy(TXmlNode* node);
    void _pagecontrol(TXmlNode* node);
    void _tabsheet(TXmlNode* node);
    void _mainmenu(TXmlNode* node);
    void _menuitem(TXmlNode* node);
    void _cross(TXmlNode* node);
    void _br(TXmlNode* node);
    void _p(TXmlNode* node);
    void _table(TXmlNode* node);
    void _tr(TXmlNode* node);
    void _td(TXmlNode* node);
    void _text(TXmlNode* node);
    void _font(TXmlNode* node);
    void _a(TXmlNode* node);
    void _anchor(TXmlNode* node);
    void _img(TXmlNode* node);
    void _do(TXmlNode* node);
    void _onevent(TXmlNode* node);
    void _opendialog(TXmlNode* node);
    void _go(TXmlNode* node);
    void _prev(TXmlNode* node);
    void _refresh(TXmlNode* node);
    void _fieldset(TXmlNode* node);
    void _input(TXmlNode* node);
    void _select(TXmlNode* node);
    void _dbgrid(TXmlNode* node);
    void _dbchart(TXmlNode* node);
    void _navigator(TXmlNode* node);
    void ParseHTML(TXmlNode* node);
    // The children of an if, case or default branch, up to an exit.
    void RunBranch(TXmlNode* branch);
    // A statement error: logged, then shown as ShowError shows it.
    void ReportError(const QString& text);
    // A failure the user must see: a message box in form mode (shown once: a form build it stops
    // does not show it again), a paragraph of the HTML output otherwise.
    void ShowError(const QString& text);
    void _setvar(TXmlNode* node);
    // `prepared` (a statement of a loop's body) keeps the attributes matched for the next passes.
    void _setvar(TXmlNode* node, TPreparedAttributes* prepared);
    void _timer(TXmlNode* node);
    void _param(TXmlNode* node);
    void _if(TXmlNode* node);
    void _switch(TXmlNode* node);
    void _while(TXmlNode* node);
    void _break(TXmlNode* node);
    void _exit(TXmlNode* node);
    void _datasource(TXmlNode* node);
    void _dbquery(TXmlNode* node);
    void _insert(TXmlNode* node);
    void _validate(TXmlNode* node);
    void _import(TXmlNode* node);
    void _export(TXmlNode* node);
    void ParseEXT(TXmlNode* node);
    void _call(TXmlNode* node);
    void _invoke(TXmlNode* node);
    void _function(TXmlNode* node);
    void _newpage(TXmlNode* node);
    void _redirect(TXmlNode* node);
    void _alert(TXmlNode* node);
    void _sleep(TXmlNode* node);
    void _prompt(TXmlNode* node);
    void _confirm(TXmlNode* node);
    void _copy(TXmlNode* node);
    void _getprop(TXmlNode* node);
    void _setprop(TXmlNode* node);
    void _getreg(TXmlNode* node);
    void _setreg(TXmlNode* node);
    void _bug(TXmlNode* node);
    void _out(TXmlNode* node);
    void _section(TXmlNode* node);
    void _authorization(TXmlNode* node);
    void _report(TXmlNode* node);

    // ---- Form building and layout (card_form.cpp, layout engine) ----
    // Builds and shows the card's window; true when shown (a modal dialog: closed with OK).
    bool ParseForm(TXmlNode* node);
    // Measuring phase, called by the element handlers in form mode.
    // An inline control, kind "LABEL", "A", "INPUT" or "NAVIGATOR"; opens a line when none is open.
    void LayoutInline(const QString& kind, QWidget* control);
    // A grid ("DBGRID", `width` as written, "n%" a share) and a chart ("DBCHART"), each on its own line.
    void LayoutGrid(QWidget* grid, const QString& width);
    void LayoutChart(QWidget* chart);
    // Containers: the measuring steps around their children; `children` runs them.
    void LayoutParagraph(const QString& align, const std::function<void()>& children);
    void LayoutFieldset(const std::function<void()>& children);
    void LayoutTable(
        const QString& align, int columns, int width, int height, const std::function<void()>& children);
    void LayoutRow(const std::function<void()>& children);
    void LayoutCell(int width, const std::function<void()>& children);
    void LayoutPageControl(const std::function<void()>& children);
    void LayoutTabSheet(QWidget* pageControl, QWidget* sheet, const std::function<void()>& children);
    // Text metrics as the form measures them.
    static int TextWidth(const QFont& font, const QString& text);
    static int TextHeight(const QFont& font, const QString& text);
    // The runtime's font name ("Default": the application's font) and size.
    static QFont BaseFont(const TZib& zib);
    // The layout engine of the card's form (made when first used); its entries and cursor.
    TFormLayout& Layout();

    // ---- Navigation, menus and window handlers (card_nav.cpp, elements/menu.cpp, elements/link.cpp) ----
    // The application frame of a card of type "MDI": menu bar, tab strip above the MDI area, status
    // bar; sets the runtime's frame parts. The frame is freed with its runtime at the latest.
    void ParseFrame(TXmlNode* node);
    // "[@function][#card][?name=expression{&name=expression}]": runs the function of this card, then
    // the card of the deck, with the parameters; "<name> not found" for a missing one.
    void Go(const QString& href);
    // Go with the sender's target: a link label's Hint, else the sender's "Hint" property.
    void DoClick(QObject* sender);
    // A menu item (its "ImageIndex" and "Hint" properties): a help page, the update check, or a
    // document from the base address in a tabbed window of its own runtime.
    void DoMenuClick(QObject* sender);
    void TabSetChange(int newTab, bool& allowChange);
    // Moves the focus to the button (the edit being left stores its value first), then raises the
    // event keyed by the button's name.
    virtual void BtnClick(QObject* sender);
    void FormKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    void FormShow(QObject* sender);
    // While a long loop pumps events (TEventPump) the close is refused and asked again after it.
    void FormCloseQuery(QObject* sender, bool& canClose);
    // By window style: the frame closes its tabbed windows; a tabbed window releases its data and
    // tab, and its runtime is freed once no card of it runs; other windows leave NEO.
    void FormClose(QObject* sender, TCloseAction& action);

    // ---- Text and tables (elements/text.cpp, elements/pages.cpp, elements/pagebreak.cpp) ----
    // Ends the output page and starts the next: counters, page-break marker, a new worksheet.
    void NewPage();

    // ---- Reports (elements/report.cpp, elements/pagebreak.cpp) ----
    // The node's block from the start to its `group` divider (ParsePrefix: `Enable` set first) or
    // from the divider to its end (ParseSuffix: `Enable` cleared first). Of the report element: the
    // report and page headers, and the page and report footers; of its `page` element: the page
    // header and footer around a page break.
    void ParsePrefix(TXmlNode* node);
    void ParseSuffix(TXmlNode* node);
    // The report's levels in FGrp, outermost first, from the element's `group` elements in document
    // order; the last is the record level. The last `page` element met becomes the runtime's Pager.
    void BuildGroups(TXmlNode* node);
    // Each level but the record level, outermost first, takes the text of its expression on the
    // current record; a level whose text differs from the one kept, and every level inside it, is
    // marked to print its header (its footer). True when any level is marked.
    bool CheckGroupHeaders();
    bool CheckGroupFooters();
    // Inverts every footer mark, so that after a run the levels not just closed print their footers.
    void ToggleGroupFooters();
    // The marked headers outermost first (a `newpage` level breaks the page before each but its
    // first), the record block, the marked footers innermost first.
    void ParseGroupHeaders();
    void ParseRecord();
    void ParseGroupFooters();
    // The modeless dialog that shows the report's current record: a line per ';'-token, the label
    // and text of each token that names a field of the card's DataSet, and a Cancel button that
    // stops the report after the current record.
    void ShowRecordDialog(const QString& fields);
    // The page footer and header of the report's page element (Pager) around a page advance, with
    // `started` between the counters and the header.
    TPageHooks PageHooks(std::function<void()> started);
    TReportState Report;

    // ---- Cross-tabs (elements/crosstab.cpp) ----
    // After a report's footers: the cross-tab's grid from the keys and records its `cross` elements
    // collected, written as tables (sizes that leave no room for a value are refused with a message).
    void CrossTables();
    TCrossTabState CrossTab;

    // ---- Data access (card_data.cpp, elements/dbquery.cpp, elements/lookup.cpp) ----
    // Identifiers that attributes carry into SQL: letters (any script), digits and "_", parts joined
    // by "." and each optionally in [brackets] or `back quotes`.
    static bool IsPlainIdentifier(const QString& text);
    // A ";"- or ","-separated list of plain identifiers; a sort list lets each end in ASC or DESC.
    static bool IsIdentifierList(const QString& text, bool sortList);
    // A checked identifier or list without its brackets and back quotes, as the dataset kit and
    // TConnection::QuoteIdentifier take it.
    static QString Unbracketed(const QString& text);
    // Names a dataset or field of the data module; a refused name is raised again with the source line.
    void NameComponent(TDataSet* dataSet, const QString& name) const;
    void NameComponent(TField* field, const QString& name) const;
    // "MSDAC" or "MYDAC": tables take a lock mode, detail fields are set with the master fields.
    bool ServerDriver() const;
    // A table of the driver (none under "DBX"), registered in the runtime's DataSets, not opened.
    TDataSet* OpenTable(const QString& name, const QString& tableName, const QString& indexName,
        bool readOnly, const QString& indexFieldNames);
    // A new name: a query registered unopened. A registered name: that query re-run with the text.
    // No name: the statement executed (a failure logged, IsExit set); nullptr.
    TDataSet* OpenQuery(const QString& sql, const QString& name, bool readOnly);
    // The cached lookup list of a definition ("table;field;..." or "sql;key;template"); nullptr when it
    // fails (logged, IsExit set).
    TDataSource* MyLookup(const QString& definition);
    TDataSet* GetTable(const QString& name) const;
    // Refuses a value that is not a plain identifier (or a list of them): reported with the
    // attribute's name and the source line, IsExit set; false when refused. Empty values pass.
    bool CheckIdentifier(const QString& attribute, const QString& value, bool list, bool sortList = false);
    // A data-access failure the runtime catches: its message logged (a refused character set change
    // with the source line) and the card stopped.
    void DataFailure(const Exception& error);
    // A lookup source inside a table or query element and its lookup fields on `outer`; false when
    // the outer element must end. `readOnly` stays set for the later lookup sources.
    bool ParseLookupSource(TXmlNode* node, TDataSet* outer, bool& readOnly);

    // ---- Bound elements (card_bind.cpp) ----
    // The dataset of the current data source; nullptr when its slot is empty.
    TDataSet* GetPrimaryDataSet() const;
    // The data source a bound element (`input`, `select`, `dbgrid` ...) binds to: the current one.
    // Outside every `datasource` the element is skipped: nullptr, and the element is reported once
    // (ReportError: its name, its field and the source line) while the card goes on.
    TDataSource* BindingSource(TXmlNode* node, const QString& field);

    // ---- Inputs, radio groups and navigators (card_controls.cpp, elements/input.cpp, navigator.cpp) ----
    // Handlers of the events of the controls that inputs and radio groups make. Enter in an edit
    // moves on as Tab does: DoEditKeyDown posts Tab to the form and DoEditKeyPress drops the Enter.
    // F4 copies into the edit's field the value it had in the record that was current when the
    // last insert of its dataset began, then moves on.
    void DoEditKeyPress(QObject* sender, QChar& key);
    void DoEditKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    // F4's step for an edit or a grid: the field takes its value in the record saved when the last
    // insert of its dataset began (a browsing dataset is put into edit state first); false, and
    // nothing changed, when no value was saved for it.
    bool RepeatSavedValue(TField* field);
    // Raise the sender's name + "onenter"; DoEditExit and DoEditClick (unless Form.is_click) store
    // the control's value first and raise name + "onexit" and name + "onclick".
    void DoEditEnter(QObject* sender);
    void DoEditExit(QObject* sender);
    void DoEditClick(QObject* sender);
    // A combo's text that is not empty becomes its variable's value; then name + "oncloseup".
    void DoLookupComboCloseUp(QObject* sender);
    // The value a control stands for, by the first of its classes that has one: an unbound check
    // box its Hint when checked; a bound one ValueChecked or ValueUnchecked; an unbound radio group
    // its chosen option's value; a lookup combo, an edit and a bound edit their text; a masked edit
    // its masked text. False for a control of none of these classes.
    static bool ControlValue(const QObject* sender, QString& value);
    // The variable `name` takes the text, in its own type, unless it holds a value that compares
    // equal; a value that cannot be compared with the text is replaced by the text.
    void StoreControlValue(const QString& name, const QString& value);
    // A handler of the card as a control's event; it does nothing once the runtime is gone.
    std::function<void(QObject*)> ControlEvent(void (TCard::*handler)(QObject*));
    // OnKeyPress and OnKeyDown of an edit: DoEditKeyPress and DoEditKeyDown.
    void WireEditKeys(TControlEvents& control);
    // EV for a text that is interpolated once more (an unbound input's value): each "$" that a
    // value (or the title, or "$DO") brings in is written "$$", so the second pass shows data as
    // text and never runs it. `once` takes the text as EV gives it, from the same evaluation.
    QString EVEscaped(const QString& value, QString& once);

    // ---- The data grid (elements/grid.cpp, card_grid.cpp) ----
    // The key prefix of a grid column's events: the decimal text of a number unique to the column
    // while it exists.
    static QString ColumnIdentity(const TmyColumn* column);
    // The grid's event handlers; the sender is the grid, and its current column is Columns item
    // SelectedIndex. Double click: the grid's name + "ondblclick" is raised.
    void DBGridDblClick(QObject* sender);
    // The current column's identity + "onenter", "onexit" or "oncloseup" is raised.
    void DBGridColEnter(QObject* sender);
    void DBGridColExit(QObject* sender);
    void DBGridColCloseUp(QObject* sender);
    // Go to the current column's PickList text, trimmed.
    void DBGridEditButtonClick(QObject* sender);
    // Enter moves to the next cell; F4 repeats into the selected field (RepeatSavedValue), then
    // moves on.
    void DBGridKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    // The rules' colours on the grid's canvas, then the cell's default drawing. `state` is the
    // grid's TGridDrawState. Never raises and never shows a dialog.
    void DBGridDrawColumnCell(TGridColorRules& rules, QObject* sender, const QRect& rect, int dataCol,
        TmyColumn* column, unsigned state);
    // The colours the rules give a cell of a column on the field `fieldName` (empty: a column
    // without a field) for the record whose fields read now. A rule that fails does not apply; its
    // first failure is logged with its line.
    TCellColors GridCellColors(TGridColorRules& rules, const QString& fieldName);
    // EVExpression and Expression as painting needs them: nothing logged, written to the output or raised.
    // A failing expression adds nothing; the first failure's text goes to `failure` when that is
    // still empty.
    QString QuietEV(const QString& value, QString& failure);
    bool QuietExpression(const QString& text, bool nul, Value& result, QString& failure);

    // ---- Pictures, charts and file copies (elements/media.cpp) ----
    // The picture field of a "graphic" input or of an `img` with `field`: a TDBMyImage on the
    // record panel, named and hinted `name` (unnamed when empty), storing its picture as a JPEG of
    // quality 100, `width` x `height` where above 0, in the label font and `color` (invalid: its
    // own). With a field it is bound to it through `source`; it is read-only, in the read-only
    // colour and without a tab stop when `readOnly` is given or the field is read-only or
    // calculated, and a card that is not Writable makes the field read-only. Shown, not laid out;
    // nullptr without a record panel.
    QWidget* MakePictureField(const QString& name, TDataSource* source, TField* field, int width, int height,
        bool readOnly, const QColor& color = QColor());

    // ---- Statements: method calls, messages, properties, sections (elements/data.cpp, dialog.cpp,
    // props.cpp, sections.cpp) ----
    // Reads the element's source line and runs the statement's body. A failure in it (the silent
    // abort aside) ends the card's statements: reported with the element's name and the source
    // line, and IsExit set.
    void RunStatement(TXmlNode* node, QLatin1StringView element, const std::function<void()>& body);
    // An argument expression's value; one that fails has been reported and gives the empty value.
    Value Evaluate(const QString& text);
    // The bookmark slot of `call` and `invoke`, and the numbers they hand out for objects.
    TSavePlace SavePlace;
    TObjectHandles Handles;

    // ---- Fixed-position text (elements/textfile.cpp) ----
    // Positions count bytes of the ANSI code page, whatever the file's encoding.
    // Not empty, and only digits, "-" and ".".
    static bool IsNumericText(const QString& text);
    // A date of the Republic of China calendar, YYMMDD or YYYMMDD once blanks around it are
    // trimmed (other lengths read as YYMMDD), as "year/MM/DD" with the year plus 1911; "00/00/00"
    // unless the year, month and day are numeric texts, the year and the day whole numbers, and the
    // day at most 31.
    static QString ConvertRocDate(const QString& text);
    // The line with `text` written over it from the 1-based byte position `pos` on, as many bytes as
    // the text takes; a shorter line is padded with blanks, and lengthened. A double-byte character
    // that either end of that range splits leaves a blank for its half outside it. Positions before
    // 1 count as 1.
    static QString ReplaceAt(const QString& line, const QString& text, int pos);
    // The dataset `import` and `export` work on: the report's, else the current data source's.
    TDataSet* TextFileDataSet() const;
    // The end of a run's imports: the records they left in insert state are posted (a failure is
    // logged and shown with its line of the file), then the transactions they opened committed.
    void FinishImport() noexcept;
    TImportState Import;

    // The output mode of the run, as RunState holds it.
    bool FormMode() const { return RunState.Mode == TOutputMode::Form; }
    bool SheetMode() const { return RunState.Mode == TOutputMode::Sheet; }

    TZib* FZib;
    TDeck* FDeck;
    TGrp FGrp { this };
    // The card's identity, read from its element when it is registered, and its window style.
    QString FName;
    QString FCaption;
    QString FApply = QStringLiteral("yes");
    QString FMyStyle = QStringLiteral("SDI");
    QString FOnTimer;
    TDM* DM = nullptr;
    TXmlNode* MyTag = nullptr;
    // Whether inputs may be edited; set by the permission elements.
    bool Writable = true;
    // The dataset of the navigator, chart, cross-tab, import, export and report handlers.
    QPointer<TDataSet> DataSet;
    // Chart handler state.
    QString DS;

    TRunState RunState;
    TFormState Form;
    TSheetCursor Cursor;

private:
    struct TSavedRecord {
        QPointer<TDataSet> DataSet;
        std::vector<Value> Values;
    };

    // The message and, outside form mode, the red "@" of an expression that failed.
    void ReportExpressionFailure();
    // Runs `body` as an event: with the card's stop and loop breaks of its own, restored after it.
    void RunAsEvent(const std::function<void()>& body);
    // Before a nested call: raises "Too many nested calls (line N)" (logged) once calls nest as deep
    // as the runtime allows.
    void CheckCallDepth();
    // Evaluates the text; false when the evaluator recorded an error. Its exceptions pass.
    bool Evaluate(const QString& text, bool nul, Value& result);
    // One child of a block; `prepared` when the block was prepared.
    void RunChild(TXmlNode* node, TBlockChild kind, TPreparedChild* prepared);
    // One attribute by its row (nullptr: none); `interpolated` false for a value that is its own
    // interpolation, `number` the value of an Integer or Line row when it is known.
    void ReadAttribute(const TAttribute* row, const QString& name, const QString& value, bool interpolated,
        const int* number, const TOtherAttribute& other);
    bool RunForm();
    void RunReport();
    void RunTextFile(const QString& fileName);
    void StartSheet();
    void FinishSheet();

    bool FRunning = false;
    TEventTables FEvents;
    TCalcPlans FCalcPlans;
    std::unique_ptr<TLayoutMetrics> FLayoutMetrics;
    std::unique_ptr<TFormLayout> FLayout;
    std::unique_ptr<QTimer> FTimer;
    QMetaObject::Connection FTimerClose;
    QHash<const TDataSet*, TSavedRecord> Ole;
};

} // namespace Tarquil
