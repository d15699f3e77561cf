#pragma once

#include "controlbase.h"
#include "platform/db/datalink.h"
#include "platform/ui/uiservices.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QTimer;

namespace Tarquil {

class TDataSet;
class TDataSource;
class TDBNavigator;

// The navigator's buttons, in their order on the panel.
enum TNavigateBtn : uint8_t {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh,
    nbApplyUpdates,
    nbCancelUpdates, // the locate button
};
constexpr int NavButtonCount = 12;

// A set of buttons: bit n stands for the button of ordinal n.
using TNavButtonSet = uint16_t;
constexpr TNavButtonSet NavButtons(TNavigateBtn button)
{
    return TNavButtonSet(1u << button);
}
// The first ten buttons: every one but apply-updates and locate.
constexpr TNavButtonSet DefaultNavButtons = 1023;

enum TDBNavigatorKind : uint8_t { dbnHorizontal, dbnVertical };

// An event of the navigator about one of its buttons.
using ENavClick = std::function<void(QObject* sender, TNavigateBtn button)>;

// Moves `dataSet` to its first record whose field `search.Field` holds a text that matches
// `search.Value` by `search.Mode` (letter case ignored when `search.CaseInsensitive`), searching
// from the first record. A pending edit is posted first (or cancelled when unmodified). False, and
// the cursor where it was, when no record matches. EDatabaseError for a field the dataset lacks.
bool LocateText(TDataSet* dataSet, const TFindRequest& search);

// The locate button's find dialog: it offers the dataset's fields through UiServices, searches the
// dataset of its data source for what the user chose, and keeps that search for FindAgain (F3).
class TDBFindDialog {
public:
    TDataSource* DataSource() const { return FDataSource.data(); }
    void SetDataSource(TDataSource* source) { FDataSource = source; }

    // How a new search matches and whether it ignores letter case, until a search chose otherwise.
    TFindMode FindMode = TFindMode::fmBeginPart;
    bool CaseInsensitive = true;

    // Shows the dialog (the last search filled in) and searches after OK. True when a record was
    // found; a search that finds nothing says so in a message. False without an open dataset or
    // when the dialog is cancelled, which keeps the last search.
    bool Execute();
    // Repeats the last search; false, and nothing searched, before any search or without an open
    // dataset, and when nothing matches. Says nothing either way.
    bool FindAgain();
    // The last search that the dialog sent (its field by name); none before the first.
    const std::optional<TFindRequest>& LastSearch() const { return FLast; }

private:
    QPointer<TDataSource> FDataSource;
    std::optional<TFindRequest> FLast;
    TDataSet* OpenDataSet() const;
};

// One button of the navigator: a flat-capable tool button with its glyph and hint. Prior and next
// repeat their click while held: after 400 ms, then every 100 ms.
class TNavButton : public QToolButton {
    Q_OBJECT
public:
    TNavButton(TDBNavigator* navigator, TNavigateBtn index);

    TNavigateBtn Index() const { return FIndex; }
    QString Hint() const { return FHint; }
    // The hint shows as the tool tip while `show` is on.
    void SetHint(const QString& hint, bool show);
    bool Repeating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TDBNavigator* FNavigator;
    TNavigateBtn FIndex;
    bool FAllowTimer = false;
    QTimer* FRepeatTimer = nullptr; // created on first use
    QString FHint;
    void RepeatExpired();
};

// The navigator's tie to its data source: every change of state, records or editing re-evaluates
// the buttons.
class TNavDataLink : public TDataLink {
public:
    explicit TNavDataLink(TDBNavigator* navigator)
        : FNavigator(navigator)
    {
    }
    ~TNavDataLink() override;

    void ActiveChanged() override;
    void DataSetChanged() override;
    void EditingChanged() override;

private:
    TDBNavigator* FNavigator;
};

// A panel of twelve buttons that move through and edit the records of the data source's dataset;
// the twelfth locates a record through a find dialog, and F3 repeats the last search.
//
// Enabled buttons, while the navigator is enabled and its dataset open: first and prior off the
// first record, next and last off the last, delete on a record of a dataset that can be modified,
// insert and refresh when it can be modified, edit then while not editing, post and cancel while
// editing; apply-updates and locate always. Everything is disabled otherwise.
//
// Sizing: with n visible buttons (at least 1) the navigator is at least n x 20 by 18 pixels
// (vertical: 20 by n x 18). Unless a layout manages it, its length along the buttons snaps down to
// a multiple of n, so the buttons share it evenly; in a layout the remainder goes one pixel at a
// time to buttons spread along the panel. SetBounds, Width and Height apply the rule at once;
// a plain resize applies it when the resize is delivered.
//
// Keys, while it has the focus (only with TabStop on, as on the platform): Right and Left move the
// focus mark among the visible buttons, Space clicks the marked button, F3 repeats the last search.
class TDBNavigator : public QWidget, public TControlHint {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource READ DataSourceObject WRITE SetDataSourceObject)
    Q_PROPERTY(int VisibleButtons READ VisibleButtons WRITE SetVisibleButtons)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(bool ConfirmDelete READ ConfirmDelete WRITE SetConfirmDelete)
    Q_PROPERTY(int MaxErrors READ MaxErrors WRITE SetMaxErrors)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_PROPERTY(int Width READ width WRITE SetWidth)
    Q_PROPERTY(int Height READ height WRITE SetHeight)
public:
    explicit TDBNavigator(QWidget* parent = nullptr);

    // The button texts the hints fall back on: "First record" ... "Locate data".
    static const QStringList& DefaultHints();
    static constexpr QSize MinBtnSize { 20, 18 };

    TDataSource* DataSource() const { return FDataLink.DataSource(); }
    void SetDataSource(TDataSource* source);
    TNavButtonSet VisibleButtons() const { return FVisibleButtons; }
    void SetVisibleButtons(int buttons);
    bool Flat() const { return FFlat; }
    void SetFlat(bool flat);
    // Hints set by the user, one line a button in button order; an empty line keeps the button's
    // default, lines past the twelfth are ignored. A list equal to the defaults is kept as none.
    const QStringList& Hints() const { return FHints; }
    void SetHints(const QStringList& hints);
    TDBNavigatorKind Kind() const { return FKind; }
    // A new kind swaps width and height.
    void SetKind(TDBNavigatorKind kind);
    bool ConfirmDelete() const { return FConfirmDelete; }
    void SetConfirmDelete(bool confirm) { FConfirmDelete = confirm; }
    // Kept for the apply-updates command, which no dataset here takes.
    int MaxErrors() const { return FMaxErrors; }
    void SetMaxErrors(int maxErrors) { FMaxErrors = maxErrors; }
    // Whether the buttons' hints show as tool tips. (The panel's own Hint is stored only.)
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool show);
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool tabStop);

    // Geometry through the sizing rule.
    void SetBounds(int left, int top, int width, int height);
    void SetWidth(int width) { SetBounds(x(), y(), width, height()); }
    void SetHeight(int height) { SetBounds(x(), y(), width(), height); }
    int ButtonWidth() const { return FButtonWidth; }
    int ButtonHeight() const { return FButtonHeight; }

    TNavButton* Button(TNavigateBtn button) const { return FButtons[button]; }
    TNavigateBtn FocusedButton() const { return FFocusedButton; }
    TDBFindDialog& Locate() { return FLocate; }

    // A button's action: when the data source's dataset is open, BeforeAction, then the action
    // (delete asks "Delete record?" first while ConfirmDelete is on); then, in every case, OnClick.
    // A failing action (a refused post) throws, and OnClick is not raised.
    void BtnClick(TNavigateBtn button);

    // Before a button's action; throwing EAbort cancels it.
    ENavClick BeforeAction;
    // After a button's action.
    ENavClick OnClick;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TNavButton;
    friend class TNavDataLink;

    TNavDataLink FDataLink { this };
    TNavButtonSet FVisibleButtons = DefaultNavButtons;
    QStringList FHints;
    int FButtonWidth = 0;
    int FButtonHeight = 0;
    TNavigateBtn FFocusedButton = nbFirst;
    bool FConfirmDelete = true;
    bool FFlat = false;
    int FMaxErrors = -1;
    TDBNavigatorKind FKind = dbnHorizontal;
    bool FShowHint = false;
    bool FResizing = false;
    TDBFindDialog FLocate;
    std::array<TNavButton*, NavButtonCount> FButtons {};

    QObject* DataSourceObject() const;
    void SetDataSourceObject(QObject* source);
    int VisibleCount() const;
    bool Aligned() const;
    QSize MinSize(QSize size) const;
    void LayoutButtons();
    void UpdateButtons();
    void ApplyHints();
    void ButtonPressed(TNavigateBtn button);
    void MoveFocusMark(int step);
    void RunAction(TDataSet* dataSet, TNavigateBtn button);
};

} // namespace Tarquil
