/*
 * Parses small card bodies and compares what they leave behind: HTML, variables, the redirect and
 * the log. State placed on the evaluator, the sections or the runtime beforehand is what a body
 * sees, and its output gathers in the runtime's shared HTML buffer. The cases cover templates,
 * plain markup, redirects, extensions, permission levels and exits.
 */
#include "flowfixture.h"

namespace Tarquil::Test {
namespace {

class SectionsTest : public FlowTest {
protected:
    // Runs the body on a card of the device, outside a run; returns what it wrote.
    QString Output(const QString& device, const QString& body)
    {
        TCard* card = CardOf(body);
        card->RunState.SetDevice(device);
        // The buffer outlives a call, so without this a looped case would also return the output
        // of the cases before it.
        FZib->HTML.clear();
        card->ParseBlock(card->MyTag);
        return FZib->HTML;
    }
};

TEST_F(SectionsTest, SectionsAndIncludesAppendInEveryMode)
{
    const QString text = QStringLiteral("head<!-- row.prefix -->R$(1+1)<!-- row.suffix -->tail");
    FZib->Sections.TPS = text;
    FZib->Sections.Index(text);
    // The expression $(1+1) has become 2. The two markers belong to the output, while the head and
    // tail around them do not.
    const QString row = QStringLiteral("<!-- row.prefix -->R2<!-- row.suffix -->");
    for (const char* device : { "ZIB", "SUB", "PRV", "PRN", "XLS", "OUT.TXT" }) {
        SCOPED_TRACE(device);
        // The section and the include add one row each, the include's name being computed as 'ro'
        // + 'w'. The last section's condition is false and it adds nothing, hence row + row.
        EXPECT_EQ(Output(QString::fromLatin1(device),
                      QStringLiteral("<section name='row'/><include name=\"$('ro' + 'w')\" cnd='1 = 1'/>"
                                     "<section name='row' cnd='1 = 0'/>")),
            row + row);
    }
    // An unknown name writes a visible message into the page.
    EXPECT_EQ(Output(QStringLiteral("SUB"), QStringLiteral("<include name='gone'/>")),
        QStringLiteral("<font color=\"red\"># Template block \"gone\" not found #</font>"));
}

TEST_F(SectionsTest, PassThroughMarkup)
{
    FZib->Evaluator()->SetVar(QStringLiteral("v"), Value(QStringLiteral("say \"hi\" & <go>")));
    struct TCase {
        const char* Title;
        const char* Device;
        const char* Body;
        const char* Html;
    };
    const TCase cases[] = {
        { "a value holding quotes, an ampersand and a tag", "PRV", "<div title='$v' class='a' yy='3'/>",
            "<div title=\"say &quot;hi&quot; &amp; &lt;go>\" class=\"a\"/>" },
        { "text content stays as written", "SUB", "<div>a &amp; $v</div>",
            "<div>a & say \"hi\" & <go></div>" },
        { "nothing in form mode, its children do not run", "ZIB",
            "<div title='x'><setvar name='ran' value='1'/>text</div>", "" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        EXPECT_EQ(
            Output(QString::fromLatin1(c.Device), QString::fromUtf8(c.Body)), QString::fromUtf8(c.Html));
    }
    // Only the form mode case holds this setvar, so a null here shows that the child was skipped
    // and not merely that its output was dropped.
    EXPECT_TRUE(Var(QStringLiteral("ran")).IsNull());
}

TEST_F(SectionsTest, RedirectAndExtension)
{
    FZib->Evaluator()->SetVar(QStringLiteral("id"), Value(int32_t(7)));
    EXPECT_EQ(Output(QStringLiteral("SUB"),
                  QStringLiteral("<redirect href='show.asp?id=$id' yy='2'/>"
                                 // An extension evaluates its expression only.
                                 "<ext exp='1 +' yy='3'/><ext txt='SQL;$(1 +' cnd='$x'/>")),
        QStringLiteral("<font color=\"#ff0000\">@</font>"));
    EXPECT_EQ(FZib->Redirect, "show.asp?id=7");
    // The unfinished exp at yy 3 leaves one log entry. The second ext has a broken txt and no yy,
    // and no entry under 000000 appears for it.
    EXPECT_EQ(LogText().count(QStringLiteral("000003=")), 1);
    EXPECT_FALSE(LogText().contains(QStringLiteral("000000=")));
}

TEST_F(SectionsTest, PermissionBlocksSetWhetherInputsMayBeEdited)
{
    TCard* probed = nullptr;
    // The function reads probed when it is evaluated, so each case must point it at its own card
    // before ParseBlock.
    FZib->Evaluator()->AddFunction0Param(QStringLiteral("WRITABLE"), [&] { return Value(probed->Writable); });
    struct TCase {
        int State;
        const char* Level;
        bool Inside, After;
    };
    // Inside the block, editing needs a state above the level: 7 against 5 allows it, 5 against 5
    // does not. The false cnd does not keep the body from running, or w would never become true.
    const TCase cases[] = {
        { 7, "5", true, false }, // a document opened from a menu entry of level 7
        { -1, "5", false, false }, // the start-up document
        { 1, "0", true, true },
        { 5, "5", false, false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.State);
        FZib->FState = c.State;
        probed = CardOf(
            QStringLiteral("<permission level='%1' id='p' cnd='1 = 0'><setvar name='w' value='WRITABLE'/>"
                           "</permission><setvar name='after' value='WRITABLE'/>")
                .arg(QString::fromLatin1(c.Level)));
        probed->RunState.SetDevice(QStringLiteral("SUB"));
        probed->ParseBlock(probed->MyTag);
        EXPECT_EQ(Var(QStringLiteral("w")).AsBoolean(), c.Inside);
        EXPECT_EQ(Var(QStringLiteral("after")).AsBoolean(), c.After);
        // Both variables go, so that a case whose setvar did not run cannot pass on the values of
        // the previous one.
        FZib->Evaluator()->DelVar(QStringLiteral("w"));
        FZib->Evaluator()->DelVar(QStringLiteral("after"));
    }
}

TEST_F(SectionsTest, AnExitInsideAPermissionBlockStopsTheCardAfterIt)
{
    // The exit lets the rest of its block finish, so B is still written and C is not.
    EXPECT_EQ(Trace(QStringLiteral("<author level='0'>[A]<exit/>[B]</author>[C]")), "AB");
    // A level that is not a number stops the card before the block's own text, and the message
    // names the line from yy.
    EXPECT_EQ(Trace(QStringLiteral("<authorization level='x' yy='4'>[A]</authorization>[B]")), "");
    EXPECT_TRUE(FZib->HTML.contains(QStringLiteral("(line 4)")));
}

} // namespace
} // namespace Tarquil::Test
