/*
 * Runs small cards with alert, prompt, confirm and sleep statements against scripted dialog
 * answers, then checks what was shown, what the result variables hold and what the log says.
 * Answers are queued on the fixture's UI before the run and used up in that order, so the Answer
 * calls must follow the order of the statements that ask. A statement whose condition is false
 * shows nothing and uses no answer.
 */
#include "flowfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace Tarquil::Test {
namespace {

class MessagesTest : public FlowTest {
protected:
    // Runs the body as a statement card; the variables it sets stay for the checks.
    void Run(const QString& body) { RunDocument(Expand(body)); }
    QString Text(const char* name) const { return Var(QString::fromLatin1(name)).AsString(); }
};

// A value interpolated into the message attribute goes in bare, while in the element's content a
// text value is put in quotes with its own quotes doubled: O'Brien becomes 'O''Brien'. The number
// 3 gets no quotes in either place.
TEST_F(MessagesTest, AlertQuotesItsContentAndNotItsMessage)
{
    FZib->Evaluator()->SetVar(QStringLiteral("who"), Value(QStringLiteral("O'Brien")));
    FZib->Evaluator()->SetVar(QStringLiteral("n"), Value(int32_t(3)));
    Run(QStringLiteral("<alert message='To $who: $n'/>"
                       "<alert message='unused'>To $who: $n</alert>"
                       "<alert message='not shown' cnd='n = 4'/>"
                       // Taken as written: the evaluator meets the \"$\" and fails.
                       "<alert message='not shown either' cnd='$n = 3'/>"));
    QStringList messages;
    for (const TUiShown& shown : FUi.Shown())
        if (shown.Kind == QLatin1String("message"))
            messages.append(shown.Text);
    // value() gives an empty string for an index past the end, so a missing message fails the
    // check instead of ending the test program.
    EXPECT_EQ(messages.value(0), QStringLiteral("To O'Brien: 3"));
    EXPECT_EQ(messages.value(1), QStringLiteral("To 'O''Brien': 3"));
    EXPECT_FALSE(messages.contains(QStringLiteral("not shown")));
    EXPECT_FALSE(messages.contains(QStringLiteral("not shown either")));
}

TEST_F(MessagesTest, PromptStoresTheAnswerAndEmptyOnCancel)
{
    FUi.AnswerText(QStringLiteral("typed"));
    // A "no" to a prompt stands for cancelling it. The third prompt has no answer queued, because
    // its condition 1 = 0 keeps it from being shown.
    FUi.AnswerNo();
    FZib->Evaluator()->SetVar(QStringLiteral("d"), Value(QStringLiteral("Ann")));
    Run(QStringLiteral("<prompt message='Your name?' default='$d' result='a'/>"
                       "<setvar name='b' value=\"'before'\"/>"
                       "<prompt message='Again?' default='offered' result='b'/>"
                       "<setvar name='c' value=\"'kept'\"/>"
                       "<prompt message='Nowhere' cnd='1 = 0' result='c'/>"));
    // Stops the test on a wrong count, since the next lines index into the list.
    ASSERT_EQ(FUi.Shown().size(), 2);
    EXPECT_EQ(FUi.Shown()[0].Kind, "input");
    EXPECT_EQ(FUi.Shown()[0].Caption, "Prompt");
    EXPECT_EQ(FUi.Shown()[0].Text, "Your name?");
    // The default attribute is interpolated: $d gives Ann.
    EXPECT_EQ(FUi.Shown()[0].Value, "Ann");
    EXPECT_EQ(FUi.Shown()[1].Value, "offered");
    EXPECT_EQ(Text("a"), "typed");
    // A cancel stores the empty text, whatever was offered.
    EXPECT_EQ(Text("b"), "");
    // A prompt that is skipped leaves its variable alone, unlike a cancelled one, which empties
    // it.
    EXPECT_EQ(Text("c"), "kept");
}

TEST_F(MessagesTest, ConfirmStoresTheOkOrCancelText)
{
    // Two answers for three boxes: the last one stays unanswered on purpose.
    FUi.AnswerYes();
    FUi.AnswerNo();
    Run(QStringLiteral("<confirm message='Save $(1+1) records?' ok='Y' cancel='N' result='r1'/>"
                       "<confirm message='Really?' ok='Y' cancel='N' result='r2'/>"
                       // Unanswered (the box closed): the cancel text.
                       "<confirm message='Closed' ok='Y' cancel='N' result='r3'/>"));
    ASSERT_EQ(FUi.Shown().size(), 3);
    EXPECT_EQ(FUi.Shown()[0].Kind, "confirm");
    // $(1+1) is evaluated inside the message and shown as 2.
    EXPECT_EQ(FUi.Shown()[0].Text, "Save 2 records?");
    EXPECT_EQ(Text("r1"), "Y");
    EXPECT_EQ(Text("r2"), "N");
    EXPECT_EQ(Text("r3"), "N");
}

TEST_F(MessagesTest, AnswersWithoutAResultVariableAreLoggedAndKeptNowhere)
{
    FUi.AnswerText(QStringLiteral("lost"));
    FUi.AnswerYes();
    // The yy attribute carries the line number that messages quote, so 7 and 8 come back in the
    // log.
    Run(QStringLiteral("<prompt message='Name?' yy='7'/><confirm message='Sure?' ok='Y' yy='8'/>"));
    EXPECT_EQ(FUi.Shown().size(), 2);
    // The answer is not stored under an empty name either.
    EXPECT_EQ(FZib->Evaluator()->FindIdent(QString()), -1);
    EXPECT_TRUE(
        LogText().contains(QStringLiteral("prompt: no result variable, the answer is not kept (line 7)")));
    EXPECT_TRUE(
        LogText().contains(QStringLiteral("confirm: no result variable, the answer is not kept (line 8)")));
}

TEST_F(MessagesTest, SleepBlocksWithoutPumpingEvents)
{
    bool pumped = false;
    // A timer of 0 fires only when the event loop next runs, so the flag stays false as long as
    // the sleep handles no events.
    QTimer::singleShot(0, [&] { pumped = true; });
    QElapsedTimer clock;
    clock.start();
    Run(QStringLiteral("<sleep milliseconds='40'/>"));
    EXPECT_GE(clock.elapsed(), 40);
    EXPECT_FALSE(pumped) << "a timer ran while the card slept";
    // 0 and less only give up the processor: no pause waits for ever.
    clock.restart();
    Run(QStringLiteral("<sleep milliseconds='0'/><sleep milliseconds='-1'/><sleep/>"));
    // A loose bound on purpose: it catches a wait without end, such as a -1 read as a huge
    // unsigned number, and leaves room for a slow machine.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(pumped);
    // The counter-check: the timer was pending all the time and fires as soon as events are
    // handled.
    QCoreApplication::processEvents();
    EXPECT_TRUE(pumped);
}

TEST_F(MessagesTest, BadPauseStopsTheCardWithItsLine)
{
    // "soon" is not a number, so the card ends at the sleep: A is in the trace and B is not.
    EXPECT_EQ(Trace(QStringLiteral("[A]<sleep milliseconds='soon' yy='12'/>[B]")), "A");
    // Statement output shows the failure as a paragraph; the log keeps it.
    EXPECT_TRUE(FZib->HTML.contains(QStringLiteral("<p>sleep: ")));
    EXPECT_TRUE(FZib->HTML.contains(QStringLiteral("(line 12)</p>")));
    EXPECT_TRUE(LogText().contains(QStringLiteral("(line 12)")));
}

} // namespace
} // namespace Tarquil::Test
