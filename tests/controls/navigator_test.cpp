/*
 * Runs a TDBNavigator against a table of five firms and checks which buttons show and are enabled,
 * how the panel is sized, what clicks, keys and held presses do, and how the locate search moves
 * the cursor. The fixture binds one navigator on the form to FSource, so moving or editing FFirms
 * changes the buttons and clicking a button changes FFirms. Dialogs and messages go through FUi:
 * an answer is queued before the action that asks for it, and Shown() is read afterwards. Where a
 * case table changes the fixture, its loop calls TearDown and SetUp before a case, so cases don't
 * depend on their order.
 */
#include "controls/mydbctrls.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/controlsizes.h"
#include "qstringprint.h"
#include "recordfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tarquil::Test {
namespace {

// The buttons that are enabled, as a set.
TNavButtonSet EnabledButtons(const TDBNavigator& navigator)
{
    // Hidden buttons are counted as well. That is why the expected sets below contain the apply
    // and cancel updates buttons, although a new navigator doesn't show them.
    TNavButtonSet set = 0;
    for (int i = 0; i < NavButtonCount; ++i)
        if (navigator.Button(TNavigateBtn(i))->isEnabled())
            set |= NavButtons(TNavigateBtn(i));
    return set;
}

TNavButtonSet VisibleButtons(const TDBNavigator& navigator)
{
    // isHidden is true only for a button that was itself hidden. isVisible would also be false
    // while the navigator has not been shown, and the set would come out as 0 for navigators that
    // a test never shows.
    TNavButtonSet set = 0;
    for (int i = 0; i < NavButtonCount; ++i)
        if (!navigator.Button(TNavigateBtn(i))->isHidden())
            set |= NavButtons(TNavigateBtn(i));
    return set;
}

// The lengths of the visible buttons along the panel, in order.
std::vector<int> ButtonLengths(const TDBNavigator& navigator)
{
    // Lengths are widths for a horizontal panel and heights for a vertical one. Hidden buttons add
    // nothing, so the size of the vector is also the number of visible buttons.
    std::vector<int> lengths;
    for (int i = 0; i < NavButtonCount; ++i) {
        const TNavButton* button = navigator.Button(TNavigateBtn(i));
        if (!button->isHidden())
            lengths.push_back(navigator.Kind() == dbnHorizontal ? button->width() : button->height());
    }
    return lengths;
}

// Keeps the event loop running for at least ms milliseconds, so that a timer still active gets its
// chance to fire. A sleep would block the timers and prove nothing.
void Spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

constexpr TNavButtonSet Moves
    = NavButtons(nbFirst) | NavButtons(nbPrior) | NavButtons(nbNext) | NavButtons(nbLast);
// These two stay enabled while the table is open, even when it is read-only or empty. With a
// closed table or a disabled source or navigator they are expected off like the rest.
constexpr TNavButtonSet Always = NavButtons(nbApplyUpdates) | NavButtons(nbCancelUpdates);

// Members are public because the case tables hold lambdas that take a NavigatorTest&. A test body
// is a derived class and could not reach protected members through that reference.
class NavigatorTest : public RecordControlTest {
public:
    void SetUp() override
    {
        // The base comes first: FForm and FSource, used in the next two lines, exist only after it
        // has run.
        RecordControlTest::SetUp();
        FNavigator = new TDBNavigator(FForm.get());
        FNavigator->SetDataSource(FSource.get());
    }
    // Owned by FForm as its Qt parent, so it is not deleted here. SetUp makes a new one, which
    // means a pointer copied before a TearDown is no longer valid after it.
    TDBNavigator* FNavigator = nullptr;
};

TEST_F(NavigatorTest, NewNavigatorShowsTenButtonsAndTheLocateButtonOnlyWhenAdded)
{
    // Neither parent nor data source, so what follows are the values a navigator starts with.
    TDBNavigator navigator;
    EXPECT_EQ(navigator.VisibleButtons(), DefaultNavButtons);
    EXPECT_EQ(VisibleButtons(navigator), DefaultNavButtons);
    EXPECT_FALSE(navigator.Flat());
    EXPECT_TRUE(navigator.ConfirmDelete());
    EXPECT_EQ(navigator.MaxErrors(), -1);
    EXPECT_EQ(navigator.Kind(), dbnHorizontal);
    // Created at 241 x 25, which ten buttons share as 24 pixels each.
    EXPECT_EQ(DefaultControlSize(TControlKind::Navigator).Width, 241);
    EXPECT_EQ(navigator.size(), QSize(240, 25));

    // nbCancelUpdates serves as the locate button: clicking it opens the find dialog. It is the
    // eleventh button shown here, and nbApplyUpdates below is the twelfth.
    navigator.SetVisibleButtons(DefaultNavButtons | NavButtons(nbCancelUpdates));
    EXPECT_EQ(VisibleButtons(navigator), DefaultNavButtons | NavButtons(nbCancelUpdates));
    EXPECT_EQ(ButtonLengths(navigator).size(), 11u);
    navigator.SetVisibleButtons(navigator.VisibleButtons() | NavButtons(nbApplyUpdates));
    EXPECT_EQ(ButtonLengths(navigator).size(), 12u);
    // Bits past the twelfth button are dropped.
    navigator.SetVisibleButtons(0xFFFF);
    EXPECT_EQ(navigator.VisibleButtons(), 0x0FFF);
    // Runs over the hidden buttons too, so a button that is shown later already has its icon.
    for (int i = 0; i < NavButtonCount; ++i)
        EXPECT_FALSE(navigator.Button(TNavigateBtn(i))->icon().isNull()) << i;
}

TEST_F(NavigatorTest, EnabledButtonsFollowTheDataSet)
{
    // Arrange brings a fresh fixture into the state named. Enabled is then the exact set expected,
    // so a button wrongly enabled fails as surely as one missing.
    struct TCase {
        const char* Name;
        std::function<void(NavigatorTest&)> Arrange;
        TNavButtonSet Enabled;
    };
    const TNavButtonSet all = 0x0FFF;
    // With the cursor between the ends nothing is pending, so only post and cancel are off. While
    // editing it is the reverse: both are on and only edit is off.
    const TNavButtonSet browsing = all & ~(NavButtons(nbPost) | NavButtons(nbCancel));
    const TNavButtonSet editing = all & ~NavButtons(nbEdit);
    // The cases at either end start from browsing and take away the two moves that lead nowhere:
    // first and prior at the beginning, next and last at the end.
    const std::vector<TCase> cases = {
        { "inactive", [](NavigatorTest& t) { t.FFirms->Close(); }, 0 },
        { "no data source", [](NavigatorTest& t) { t.FNavigator->SetDataSource(nullptr); }, 0 },
        { "source disabled", [](NavigatorTest& t) { t.FSource->SetEnabled(false); }, 0 },
        { "navigator disabled", [](NavigatorTest& t) { t.FNavigator->setEnabled(false); }, 0 },
        { "at the beginning", [](NavigatorTest& t) { t.FFirms->First(); },
            browsing & ~(NavButtons(nbFirst) | NavButtons(nbPrior)) },
        { "in the middle", [](NavigatorTest& t) { t.FFirms->MoveBy(2); }, browsing },
        { "at the end", [](NavigatorTest& t) { t.FFirms->Last(); },
            browsing & ~(NavButtons(nbNext) | NavButtons(nbLast)) },
        { "editing", [](NavigatorTest& t) { t.FFirms->MoveBy(2), t.FFirms->Edit(); }, editing },
        { "read-only",
            [](NavigatorTest& t) {
                // Moving two records on keeps the cursor off both ends, so all four moves are
                // expected. Refresh goes off together with insert, delete, edit, post and cancel.
                t.FFirms->Close();
                t.FFirms->SetReadOnly(true);
                t.FFirms->Open();
                t.FFirms->MoveBy(2);
            },
            Moves | Always },
        { "empty",
            [](NavigatorTest& t) {
                // The rows are deleted past the dataset, which learns of it through Refresh.
                // Insert, edit and refresh stay enabled on the empty table, along with the two
                // update buttons.
                t.FConnection->ExecDirect(QStringLiteral("DELETE FROM firms"));
                t.FFirms->Refresh();
            },
            all & ~(Moves | NavButtons(nbDelete) | NavButtons(nbPost) | NavButtons(nbCancel)) },
        { "enabled again",
            [](NavigatorTest& t) {
                // Enabling the navigator again must work the buttons out from the dataset and go
                // on following it. Simply switching them all on would leave next and last enabled
                // at the end.
                t.FNavigator->setEnabled(false);
                t.FNavigator->setEnabled(true);
                t.FFirms->Last();
            },
            browsing & ~(NavButtons(nbNext) | NavButtons(nbLast)) },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // gtest has already run SetUp once and will run TearDown once more after the body, so this
        // order keeps the calls paired.
        TearDown();
        SetUp();
        c.Arrange(*this);
        EXPECT_EQ(EnabledButtons(*FNavigator), c.Enabled);
    }
}

TEST_F(NavigatorTest, SizeFollowsTheVisibleButtons)
{
    // The five lowest bits: first, prior, next, last and insert.
    const TNavButtonSet five = 0x1F;
    // Asked is what SetBounds receives and Size what the navigator makes of it. Lengths run along
    // the panel, across for horizontal and down for vertical.
    struct TCase {
        const char* Name;
        TNavButtonSet Buttons;
        TDBNavigatorKind Kind;
        QSize Asked;
        QSize Size;
        std::vector<int> Lengths;
    };
    // The length asked for is divided by the number of visible buttons, rounded down, raised to
    // the minimum and multiplied again. 103 / 5 gives 20, so 100; 560 / 11 gives 50, so 550; 560 /
    // 12 gives 46, so 552. In the vertical minimum, 5 / 5 = 1 is raised to 18, and 5 x 18 = 90.
    // With no button visible the panel still has room for one, 20 x 18.
    const std::vector<TCase> cases = {
        { "snaps to a multiple", five, dbnHorizontal, { 103, 25 }, { 100, 25 }, { 20, 20, 20, 20, 20 } },
        { "at least 20 by 18 a button", five, dbnHorizontal, { 50, 10 }, { 100, 18 },
            { 20, 20, 20, 20, 20 } },
        { "vertical", five, dbnVertical, { 25, 103 }, { 25, 100 }, { 20, 20, 20, 20, 20 } },
        { "vertical minimum", five, dbnVertical, { 5, 5 }, { 20, 90 }, { 18, 18, 18, 18, 18 } },
        { "as the runtime makes it", DefaultNavButtons | NavButtons(nbCancelUpdates), dbnHorizontal,
            { 560, 40 }, { 550, 40 }, std::vector<int>(11, 50) },
        { "twelve", 0x0FFF, dbnHorizontal, { 560, 40 }, { 552, 40 }, std::vector<int>(12, 46) },
        { "none counts as one", 0, dbnHorizontal, { 7, 7 }, { 20, 18 }, {} },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDBNavigator navigator;
        // Buttons and kind come before the bounds, because both decide how the bounds are rounded
        // and a later SetKind would swap width and height.
        navigator.SetVisibleButtons(c.Buttons);
        if (c.Kind == dbnVertical)
            navigator.SetKind(dbnVertical);
        navigator.SetBounds(3, 4, c.Asked.width(), c.Asked.height());
        EXPECT_EQ(navigator.size(), c.Size);
        // Only the size is rounded; the position stays as asked.
        EXPECT_EQ(navigator.pos(), QPoint(3, 4));
        EXPECT_EQ(ButtonLengths(navigator), c.Lengths);
    }
}

TEST_F(NavigatorTest, PlainResizeAndLayoutsFollowTheSizingRule)
{
    FNavigator->SetVisibleButtons(0x1F);
    ShowForm();
    // A plain resize snaps when it is delivered.
    FNavigator->resize(103, 25);
    EXPECT_EQ(FNavigator->size(), QSize(100, 25));
    // The property that documents write snaps as well.
    ASSERT_TRUE(FNavigator->setProperty("Width", 163));
    // 163 / 5 = 32 with 3 left over, and 5 x 32 = 160.
    EXPECT_EQ(FNavigator->width(), 160);
    EXPECT_EQ(ButtonLengths(*FNavigator), std::vector<int>(5, 32));

    // A kind swaps width and height.
    FNavigator->SetKind(dbnVertical);
    // The 160 x 25 from above turned round. 160 / 5 = 32 is above the minimum height of 18, so
    // nothing is rounded.
    EXPECT_EQ(FNavigator->size(), QSize(25, 160));

    // In a layout it keeps the size it is given and spreads the rest over the buttons.
    QWidget panel;
    auto* row = new QHBoxLayout(&panel);
    // Without margins the navigator gets the whole 103 pixels of the panel, which the lengths
    // below rely on.
    row->setContentsMargins(0, 0, 0, 0);
    // Made without a parent: addWidget hands it to the panel, which deletes it.
    auto* aligned = new TDBNavigator;
    aligned->SetVisibleButtons(0x1F);
    row->addWidget(aligned);
    panel.resize(103, 25);
    panel.show();
    QApplication::processEvents();
    EXPECT_EQ(aligned->size(), QSize(103, 25));
    // 103 = 5 x 20 + 3. The three spare pixels go to the first, third and fifth button rather than
    // all to one end, and ButtonWidth still reports the plain 20.
    EXPECT_EQ(ButtonLengths(*aligned), (std::vector<int> { 21, 20, 21, 20, 21 }));
    EXPECT_EQ(aligned->ButtonWidth(), 20);
}

TEST_F(NavigatorTest, ButtonsActOnTheDataSet)
{
    struct TCase {
        const char* Name;
        TNavigateBtn Button;
        std::function<void(NavigatorTest&)> Arrange;
        std::function<void(NavigatorTest&)> Check;
    };
    // Makes a Check that expects the given record number. recNo is captured by value because the
    // inner lambda outlives this call.
    auto at = [](int recNo) { return [recNo](NavigatorTest& t) { EXPECT_EQ(t.FFirms->RecNo(), recNo); }; };
    // Record 3 of five, so that each of the four moves ends on a different record: 1, 2, 4 and 5.
    auto middle = [](NavigatorTest& t) { t.FFirms->SetRecNo(3); };
    // Leaves a changed name pending in record 3. Post has to store it and cancel has to bring the
    // old name back.
    auto edited = [](NavigatorTest& t) {
        t.FFirms->SetRecNo(3);
        t.FFirms->Edit();
        t.FFirms->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Harbour Fish"));
    };
    const std::vector<TCase> cases = {
        { "first", nbFirst, middle, at(1) },
        { "prior", nbPrior, middle, at(2) },
        { "next", nbNext, middle, at(4) },
        { "last", nbLast, middle, at(5) },
        { "insert", nbInsert, middle, [](NavigatorTest& t) { EXPECT_EQ(t.FFirms->State(), dsInsert); } },
        { "edit", nbEdit, middle, [](NavigatorTest& t) { EXPECT_EQ(t.FFirms->State(), dsEdit); } },
        { "post", nbPost, edited,
            [](NavigatorTest& t) {
                EXPECT_EQ(t.FFirms->State(), dsBrowse);
                // Reads the row from the database itself, since the dataset would show the new
                // name even if nothing had been stored.
                QSqlQuery query(t.FConnection->Database());
                // A failure here returns from the lambda only, so the loop carries on with the
                // remaining cases.
                ASSERT_TRUE(
                    query.exec(QStringLiteral("SELECT name FROM firms WHERE id = 3")) && query.next());
                EXPECT_EQ(query.value(0).toString(), QStringLiteral("Harbour Fish"));
            } },
        { "cancel", nbCancel, edited,
            [](NavigatorTest& t) {
                EXPECT_EQ(t.FFirms->State(), dsBrowse);
                EXPECT_EQ(t.Name(), QStringLiteral("Harbour Foods"));
            } },
        { "refresh", nbRefresh,
            [](NavigatorTest& t) {
                t.FFirms->SetRecNo(3);
                // Changed past the dataset, so the new name can appear only if the button reads
                // the records again.
                t.FConnection->ExecDirect(
                    QStringLiteral("UPDATE firms SET name = 'Harbour Inn' WHERE id = 3"));
            },
            [](NavigatorTest& t) { EXPECT_EQ(t.Name(), QStringLiteral("Harbour Inn")); } },
        { "apply updates does nothing", nbApplyUpdates, middle,
            [](NavigatorTest& t) {
                EXPECT_EQ(t.FFirms->RecNo(), 3);
                EXPECT_EQ(t.FFirms->State(), dsBrowse);
            } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        c.Arrange(*this);
        // BtnClick runs the action directly, without the button's own click. An exception would
        // therefore come out here rather than be shown as a message.
        FNavigator->BtnClick(c.Button);
        c.Check(*this);
        EXPECT_TRUE(FUi.Shown().isEmpty());
    }
}

TEST_F(NavigatorTest, DeleteAsksUnlessConfirmDeleteIsOff)
{
    // Left counts the records afterwards, out of five. Answer is empty where no question may be
    // asked, and then none is queued.
    struct TCase {
        const char* Name;
        bool Confirm;
        std::optional<bool> Answer;
        int Left;
    };
    const std::vector<TCase> cases = {
        { "yes", true, true, 4 },
        { "no", true, false, 5 },
        { "without confirmation", false, std::nullopt, 4 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        // Queued ahead because the question is asked, and answered, inside the click below.
        if (c.Answer)
            *c.Answer ? FUi.AnswerYes() : FUi.AnswerNo();
        FNavigator->SetConfirmDelete(c.Confirm);
        int clicks = 0;
        // Adds 1 for a delete click and 0 for another button, so a wrong button would show up as a
        // count of 0.
        FNavigator->OnClick = [&](QObject*, TNavigateBtn button) { clicks += button == nbDelete; };
        FFirms->SetRecNo(3);
        FNavigator->Button(nbDelete)->click();
        EXPECT_EQ(FFirms->RecordCount(), c.Left);
        // OnClick is raised even when the answer was no and the record stayed.
        EXPECT_EQ(clicks, 1);
        ASSERT_EQ(Count(QStringLiteral("confirm")), c.Confirm ? 1 : 0);
        if (c.Confirm) {
            EXPECT_EQ(FUi.Shown().front().Text, QStringLiteral("Delete record?"));
        }
    }
}

TEST_F(NavigatorTest, BeforeActionThenActionThenOnClick)
{
    // The three handlers write to one log, which makes the order between navigator and dataset
    // visible. Buttons appear by number: 2 is next, 7 post, 11 cancel updates.
    std::vector<std::string> log;
    FNavigator->BeforeAction = [&](QObject* sender, TNavigateBtn button) {
        EXPECT_EQ(sender, FNavigator);
        log.push_back("before " + std::to_string(button));
    };
    FNavigator->OnClick = [&](QObject* sender, TNavigateBtn button) {
        EXPECT_EQ(sender, FNavigator);
        log.push_back("click " + std::to_string(button));
    };
    // Stands for the action itself: it is raised by the dataset when the cursor moves, between the
    // navigator's two events.
    FFirms->AfterScroll = [&](TDataSet*) { log.push_back("scroll"); };
    FNavigator->Button(nbNext)->click();
    EXPECT_EQ(log, (std::vector<std::string> { "before 2", "scroll", "click 2" }));

    // A refused post reaches the caller and raises no OnClick; the button's click reports it.
    log.clear();
    FFirms->Edit();
    FFirms->BeforePost = [](TDataSet*) { throw EDatabaseError(QStringLiteral("Name is required")); };
    EXPECT_THROW(FNavigator->BtnClick(nbPost), EDatabaseError);
    FNavigator->Button(nbPost)->click();
    // One entry for BtnClick and one for the click. No "click 7" follows either of them, because
    // the exception ends the sequence before OnClick.
    EXPECT_EQ(log, (std::vector<std::string> { "before 7", "before 7" }));
    ASSERT_EQ(Count(QStringLiteral("error")), 1);
    EXPECT_EQ(FUi.Shown().back().Text, QStringLiteral("Name is required"));
    // The refused post leaves the record in edit, with nothing lost.
    EXPECT_EQ(FFirms->State(), dsEdit);

    // BeforeAction cancels quietly with EAbort.
    log.clear();
    FFirms->Cancel();
    FNavigator->BeforeAction = [&](QObject*, TNavigateBtn) { throw EAbort(); };
    FNavigator->Button(nbNext)->click();
    // Still the record reached by the first click: EAbort stops the move as well as OnClick. The
    // count below stays at 1, the error of the refused post.
    EXPECT_EQ(FFirms->RecNo(), 2);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(FUi.Shown().size(), 1);

    // Without an open dataset only OnClick is raised.
    FNavigator->BeforeAction = [&](QObject*, TNavigateBtn) { log.push_back("before"); };
    // BeforeAction is set anew so that it would log if it were raised. The OnClick handler from
    // the start of the test is still in place.
    FFirms->Close();
    FNavigator->BtnClick(nbNext);
    FNavigator->BtnClick(nbCancelUpdates);
    EXPECT_EQ(log, (std::vector<std::string> { "click 2", "click 11" }));
    // On a closed dataset the locate button opens no dialog either.
    EXPECT_EQ(FUi.Shown().size(), 1);
}

TEST_F(NavigatorTest, HintsFallBackOnTheDefaults)
{
    const QStringList& defaults = TDBNavigator::DefaultHints();
    ASSERT_EQ(defaults.size(), NavButtonCount);
    EXPECT_EQ(defaults.front(), QStringLiteral("First record"));
    EXPECT_EQ(defaults.back(), QStringLiteral("Locate data"));
    for (int i = 0; i < NavButtonCount; ++i)
        EXPECT_EQ(FNavigator->Button(TNavigateBtn(i))->Hint(), defaults[i]);
    // Hint holds the text whether or not hints are shown; the tool tip is filled only while
    // ShowHint is on.
    EXPECT_TRUE(FNavigator->Button(nbFirst)->toolTip().isEmpty());

    // Thirteen entries for twelve buttons. The empty second one makes prior fall back on its
    // default, and the last has no button but is still kept in Hints().
    QStringList hints = { QStringLiteral("第一筆"), QString(), QStringLiteral("下筆") };
    for (int i = 3; i < 13; ++i)
        hints.append(QStringLiteral("hint %1").arg(i));
    FNavigator->SetHints(hints);
    FNavigator->SetShowHint(true);
    EXPECT_EQ(FNavigator->Button(nbFirst)->Hint(), QStringLiteral("第一筆"));
    EXPECT_EQ(FNavigator->Button(nbFirst)->toolTip(), QStringLiteral("第一筆"));
    EXPECT_EQ(FNavigator->Button(nbPrior)->Hint(), QStringLiteral("Prior record"));
    EXPECT_EQ(FNavigator->Button(nbNext)->Hint(), QStringLiteral("下筆"));
    EXPECT_EQ(FNavigator->Button(nbCancelUpdates)->Hint(), QStringLiteral("hint 11"));
    EXPECT_EQ(FNavigator->Hints().size(), 13);

    // The defaults given back are kept as none.
    FNavigator->SetHints(defaults);
    // An empty list means that the defaults apply, so setting exactly the defaults must not leave
    // twelve copies behind.
    EXPECT_TRUE(FNavigator->Hints().isEmpty());
    EXPECT_EQ(FNavigator->Button(nbFirst)->toolTip(), QStringLiteral("First record"));
    FNavigator->SetShowHint(false);
    EXPECT_TRUE(FNavigator->Button(nbFirst)->toolTip().isEmpty());
}

TEST_F(NavigatorTest, LocateFindsWhatTheDialogAsksForAndF3RepeatsIt)
{
    FNavigator->SetVisibleButtons(DefaultNavButtons | NavButtons(nbCancelUpdates));
    FUi.AnswerFind(QStringLiteral("name"), QStringLiteral("Har"));
    FNavigator->Button(nbCancelUpdates)->click();
    ASSERT_EQ(FUi.Shown().size(), 1);
    const TFindRequest& offered = FUi.Shown().front().Find;
    EXPECT_EQ(offered.Fields, (QStringList { "id", "name", "kind", "qty" }));
    // Without an earlier search the first field is offered. The answer then replaces it with name.
    EXPECT_EQ(offered.Field, QStringLiteral("id"));
    EXPECT_EQ(offered.Mode, TFindMode::fmBeginPart);
    EXPECT_TRUE(offered.CaseInsensitive);
    // "Har" also begins Harvest Mill, which comes later; the first match wins.
    EXPECT_EQ(Name(), QStringLiteral("Harbour Foods"));
    ASSERT_TRUE(FNavigator->Locate().LastSearch());
    EXPECT_EQ(FNavigator->Locate().LastSearch()->Value, QStringLiteral("Har"));

    // F3 searches again from the first record with the dialog's own mode.
    FFirms->Last();
    Key(FNavigator, Qt::Key_F3);
    EXPECT_EQ(Name(), QStringLiteral("Harbour Foods"));

    // The next dialog offers the last search; a cancelled one keeps it.
    FUi.AnswerNo();
    // AnswerNo closes this dialog without a search, and LastSearch must survive that for the F3
    // below.
    FNavigator->BtnClick(nbCancelUpdates);
    EXPECT_EQ(FUi.Shown().back().Find.Field, QStringLiteral("name"));
    EXPECT_EQ(FUi.Shown().back().Find.Value, QStringLiteral("Har"));
    FFirms->First();
    Key(FNavigator, Qt::Key_F3);
    EXPECT_EQ(Name(), QStringLiteral("Harbour Foods"));
    // Two dialogs for two clicks: F3 repeats the search without asking.
    EXPECT_EQ(FUi.Shown().size(), 2);
}

TEST_F(NavigatorTest, LocateMatchesByTheModeChosen)
{
    struct TCase {
        const char* Name;
        QString Field;
        QString Value;
        TFindMode Mode;
        bool CaseInsensitive;
        QString Found; // empty: nothing found, the cursor stays
    };
    // The pairs differ in one setting: "harvest mill" is found until case counts, and "Tea" is not
    // found at the beginning although Bright Tea contains it. Numbers are compared as text, and an
    // empty value finds a field that is null.
    const std::vector<TCase> cases = {
        { "whole", "name", "harvest mill", TFindMode::fmWhole, true, "Harvest Mill" },
        { "whole, case kept", "name", "harvest mill", TFindMode::fmWhole, false, {} },
        { "whole, not a part", "name", "Harvest", TFindMode::fmWhole, true, {} },
        { "beginning", "name", "bri", TFindMode::fmBeginPart, true, "Bright Tea" },
        { "beginning, not inside", "name", "Tea", TFindMode::fmBeginPart, true, {} },
        { "any part", "name", "Mill", TFindMode::fmAnyPart, true, "Harvest Mill" },
        { "any part, Chinese", "name", "茶", TFindMode::fmAnyPart, true, "王記茶行" },
        { "a number as text", "qty", "4", TFindMode::fmWhole, true, "Harvest Mill" },
        { "the empty value matches null", "kind", "", TFindMode::fmWhole, true, "王記茶行" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        // Record 2 is Bright Tea, the name expected when nothing is found. The "bri" case ends
        // there too, so it is the result of Execute that tells a match from a miss.
        FFirms->SetRecNo(2);
        TUiAnswer answer;
        // Fills in the request as a user would in the dialog. Holding c by reference is fine
        // because the search runs within this turn of the loop.
        answer.Find = [&c](TFindRequest& request) {
            request.Field = c.Field;
            request.Value = c.Value;
            request.Mode = c.Mode;
            request.CaseInsensitive = c.CaseInsensitive;
        };
        FUi.Answer(answer);
        EXPECT_EQ(FNavigator->Locate().Execute(), !c.Found.isEmpty());
        EXPECT_EQ(Name(), c.Found.isEmpty() ? QStringLiteral("Bright Tea") : c.Found);
        EXPECT_EQ(Count(QStringLiteral("message")), c.Found.isEmpty() ? 1 : 0);
        if (c.Found.isEmpty()) {
            EXPECT_EQ(FUi.Shown().back().Text, QStringLiteral("Record not found"));
        }
        // F3 repeats it exactly, and says nothing when nothing matches.
        FFirms->Last();
        // On a miss the cursor has to stay on the last record, 王記茶行. The message count below is
        // the same as before, so the repeat added none.
        EXPECT_EQ(FNavigator->Locate().FindAgain(), !c.Found.isEmpty());
        EXPECT_EQ(Name(), c.Found.isEmpty() ? QStringLiteral("王記茶行") : c.Found);
        EXPECT_EQ(Count(QStringLiteral("message")), c.Found.isEmpty() ? 1 : 0);
    }
}

TEST_F(NavigatorTest, F3WithoutASearchOrADataSetDoesNothing)
{
    // No search has been made yet, so F3 has nothing to repeat.
    FFirms->SetRecNo(2);
    Key(FNavigator, Qt::Key_F3);
    EXPECT_EQ(FFirms->RecNo(), 2);

    // From here on there is a search to repeat, and each F3 below is stopped by the missing
    // dataset alone. A search that did run would go to record 3.
    FUi.AnswerFind(QStringLiteral("name"), QStringLiteral("Har"));
    FNavigator->BtnClick(nbCancelUpdates);
    FFirms->First();
    // A source without a dataset, which is a different case from no source at all. It is unbound
    // again before it goes out of scope.
    TDataSource empty;
    FNavigator->SetDataSource(&empty);
    Key(FNavigator, Qt::Key_F3);
    FNavigator->SetDataSource(nullptr);
    Key(FNavigator, Qt::Key_F3);
    FNavigator->SetDataSource(FSource.get());
    FFirms->Close();
    Key(FNavigator, Qt::Key_F3);
    FFirms->Open();
    EXPECT_EQ(FFirms->RecNo(), 1);
    // The one entry is the find dialog above; the three F3 presses add no message.
    EXPECT_EQ(FUi.Shown().size(), 1);
}

TEST_F(NavigatorTest, KeysMoveTheFocusMarkAndSpaceClicksIt)
{
    FNavigator->SetTabStop(true);
    // First, next and last remain, with prior hidden between them for the arrow keys to pass over.
    FNavigator->SetVisibleButtons(NavButtons(nbFirst) | NavButtons(nbNext) | NavButtons(nbLast));
    // A widget can take the focus only once its window is shown.
    ShowForm();
    FFirms->SetRecNo(3);
    // A press on a button marks it and gives the navigator the focus.
    Mouse(FNavigator->Button(nbNext), QEvent::MouseButtonPress);
    Mouse(FNavigator->Button(nbNext), QEvent::MouseButtonRelease);
    EXPECT_TRUE(FNavigator->hasFocus());
    EXPECT_EQ(int(FNavigator->FocusedButton()), nbNext);
    // The release completes the click, from record 3 to 4.
    EXPECT_EQ(FFirms->RecNo(), 4);

    // Hidden buttons are passed over; the mark stops at either end.
    Key(FNavigator, Qt::Key_Right);
    EXPECT_EQ(int(FNavigator->FocusedButton()), nbLast);
    Key(FNavigator, Qt::Key_Right);
    EXPECT_EQ(int(FNavigator->FocusedButton()), nbLast);
    // Three steps where two would do: last to next, next to first, and a third that stays on
    // first.
    Key(FNavigator, Qt::Key_Left);
    Key(FNavigator, Qt::Key_Left);
    Key(FNavigator, Qt::Key_Left);
    EXPECT_EQ(int(FNavigator->FocusedButton()), nbFirst);
    Key(FNavigator, Qt::Key_Space);
    EXPECT_EQ(FFirms->RecNo(), 1);
    // A disabled button is not clicked.
    Key(FNavigator, Qt::Key_Right);
    // Going to the last record disables next, which carries the mark at this point.
    FFirms->Last();
    Key(FNavigator, Qt::Key_Space);
    EXPECT_EQ(FFirms->RecNo(), 5);
    EXPECT_TRUE(FUi.Shown().isEmpty());

    // Without TabStop a press marks the button but takes no focus.
    TDBNavigator plain(FForm.get());
    plain.SetDataSource(FSource.get());
    FFirms->First();
    // A child added to a form that is already shown stays hidden until it is shown itself.
    plain.show();
    Mouse(plain.Button(nbLast), QEvent::MouseButtonPress);
    Mouse(plain.Button(nbLast), QEvent::MouseButtonRelease);
    EXPECT_EQ(int(plain.FocusedButton()), nbLast);
    EXPECT_FALSE(plain.hasFocus());
    EXPECT_TRUE(FNavigator->hasFocus());
}

TEST_F(NavigatorTest, PriorAndNextRepeatWhileHeld)
{
    ShowForm();
    FFirms->First();
    int moves = 0;
    // Set after First, so that only moves made by the button are counted.
    FFirms->AfterScroll = [&](TDataSet*) { ++moves; };
    QElapsedTimer clock;
    clock.start();
    Mouse(FNavigator->Button(nbNext), QEvent::MouseButtonPress);
    EXPECT_TRUE(FNavigator->Button(nbNext)->Repeating());
    // The 3 seconds keep a button that doesn't repeat from hanging the test.
    while (moves < 2 && clock.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // The press itself doesn't move: the two moves are the repeats at about 400 and 500 ms.
    EXPECT_EQ(moves, 2);
    // The first repeat waits 400 ms, the next one 100 ms.
    EXPECT_GE(clock.elapsed(), 450); // timers may fire up to 5 % early
    Mouse(FNavigator->Button(nbNext), QEvent::MouseButtonRelease);
    EXPECT_FALSE(FNavigator->Button(nbNext)->Repeating());
    EXPECT_EQ(moves, 3); // the release clicks once more
    // Longer than the 100 ms between repeats, so a timer still running would have moved the cursor
    // again.
    Spin(150);
    EXPECT_EQ(moves, 3);

    // Other buttons do not repeat.
    Mouse(FNavigator->Button(nbLast), QEvent::MouseButtonPress);
    EXPECT_FALSE(FNavigator->Button(nbLast)->Repeating());
    Mouse(FNavigator->Button(nbLast), QEvent::MouseButtonRelease);

    // A failing repeat stops and is reported once; the button comes up.
    FFirms->First();
    // Installed after First, which moves the cursor and would otherwise run into the exception
    // itself.
    FFirms->BeforeScroll = [](TDataSet*) { throw EDatabaseError(QStringLiteral("Record locked")); };
    Mouse(FNavigator->Button(nbNext), QEvent::MouseButtonPress);
    clock.restart();
    while (Count(QStringLiteral("error")) == 0 && clock.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Time for two more repeats, each of which would add another error if the timer had not
    // stopped.
    Spin(250);
    EXPECT_EQ(Count(QStringLiteral("error")), 1);
    EXPECT_FALSE(FNavigator->Button(nbNext)->Repeating());
    EXPECT_FALSE(FNavigator->Button(nbNext)->isDown());
    Mouse(FNavigator->Button(nbNext), QEvent::MouseButtonRelease);
    // The button is already up, so the release makes no click and no second error.
    EXPECT_EQ(Count(QStringLiteral("error")), 1);
}

TEST_F(NavigatorTest, BindsThroughItsPublishedDataSource)
{
    TDBNavigator navigator;
    // setProperty returns true only for a declared property, so a misspelt or undeclared name
    // fails here. The source travels as a plain QObject*.
    ASSERT_TRUE(navigator.setProperty("DataSource", QVariant::fromValue<QObject*>(FSource.get())));
    EXPECT_EQ(navigator.DataSource(), FSource.get());
    EXPECT_EQ(navigator.property("DataSource").value<QObject*>(), FSource.get());
    EXPECT_TRUE(navigator.Button(nbNext)->isEnabled());
    ASSERT_TRUE(navigator.setProperty("Hint", QStringLiteral("records")));
    EXPECT_EQ(navigator.Hint(), QStringLiteral("records"));
    // The data source going first leaves the navigator disabled, not dangling.
    FSource.reset();
    EXPECT_EQ(navigator.DataSource(), nullptr);
    EXPECT_EQ(EnabledButtons(navigator), 0);
}

} // namespace
} // namespace Tarquil::Test
