/*
 * Cuts small templates into a head, a tail and named blocks and checks the text that comes back
 * for each name. Take hands a text to the card and reads one section, while the index of marker
 * positions sits in FZib->Sections, which the card and the tests share. The last test goes through
 * a whole deck run, where the template comes from FStyle and the card's output lands between head
 * and tail.
 */
#include "expr/myexp.h"
#include "runtimefixture.h"

namespace Tarquil::Test {
namespace {

class TemplateTest : public RuntimeTest {
protected:
    // Stores the text in Sections.TPS and parses the same text before asking for the section, so
    // the index positions and the text they point into belong together.
    QString Take(const QString& tps, const QString& name)
    {
        FZib->Sections.TPS = tps;
        FCard->ParseTemplate(tps);
        return FCard->Section(name);
    }
    TCard* FCard = NewCard(QStringLiteral("PRV"));
};

QString NotFound(const char* name)
{
    return QStringLiteral("<font color=\"red\"># Template block \"%1\" not found #</font>")
        .arg(QString::fromUtf8(name));
}

TEST_F(TemplateTest, Sections)
{
    // Mixes marker case, holds an expression inside a block and ends in a line break with blanks,
    // which the expected tail no longer has.
    const QString two = QStringLiteral("<html>head<!-- row.prefix -->R$(1+1)<!-- row.suffix -->mid"
                                       "<!-- Foot.Prefix -->F<!-- foot.suffix -->tail</html>\n  ");
    struct TCase {
        const char* Template;
        const char* Name;
        QString Result;
    };
    const TCase cases[] = {
        { "", ".prefix", QString() },
        { "", ".suffix", QString() },
        // Without markers the whole text is the head.
        { "<p>all</p>", ".prefix", QStringLiteral("<p>all</p>") },
        { "<p>all</p>\r\n", ".suffix", QString() },
        { "  lead<!-- x.prefix -->X<!-- x.suffix -->end  ", ".suffix", QStringLiteral("end") },
        { "a<!-- x.prefix -->b<!-- x.suffix -->c", ".prefix", QStringLiteral("a") },
        { "a<!-- x.prefix -->b<!-- x.suffix -->c", "x",
            QStringLiteral("<!-- x.prefix -->b<!-- x.suffix -->") },
        { "a<!-- x.prefix -->b<!-- x.suffix -->c", "x.prefix",
            QStringLiteral("<!-- x.prefix -->b<!-- x.suffix --") },
        { "a<!-- x.prefix -->b<!-- x.suffix -->c", "x.suffix",
            QStringLiteral("!-- x.prefix -->b<!-- x.suffix -->") },
        { "a<!-- x.prefix -->b<!-- x.suffix -->c", "y", NotFound("y") },
        { "a<!-- x..prefix -->b", "x", NotFound("x") }, // kind is ".prefix", not "prefix"
        { "a<!-- x.prefix -->b<!-- unterminated", ".prefix", QStringLiteral("a") },
        { "a<!-- x.prefix -->b<!-- unterminated", "x",
            QStringLiteral("<!-- x.prefix -->b<!-- unterminated") },
        { "a<!-- plain comment -->b", ".prefix", QStringLiteral("a<!-- plain comment -->b") },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Template) + " / " + c.Name);
        EXPECT_EQ(Take(QString::fromUtf8(c.Template), QString::fromUtf8(c.Name)), c.Result);
    }
    // The index keys are lower case and the lookup is exact: the marker Foot.Prefix is found as
    // "foot" but not as "Foot". The returned text keeps the marker's own case, and $(1+1) comes
    // back evaluated as 2.
    const std::pair<const char*, QString> fromTwo[] = {
        { ".prefix", QStringLiteral("<html>head") },
        { ".suffix", QStringLiteral("tail</html>") },
        { "row", QStringLiteral("<!-- row.prefix -->R2<!-- row.suffix -->") },
        { "foot", QStringLiteral("<!-- Foot.Prefix -->F<!-- foot.suffix -->") },
        { "Foot", NotFound("Foot") },
        { "foot.prefix", QStringLiteral("<!-- Foot.Prefix -->F<!-- foot.suffix --") },
        { "row.suffix", QStringLiteral("!-- row.prefix -->R2<!-- row.suffix -->") },
    };
    for (const auto& [name, result] : fromTwo)
        EXPECT_EQ(Take(two, QString::fromUtf8(name)), result) << name;
}

// Positions count from 1. In the marked text the 17 characters of the opening marker fill 2 to 18,
// b is 19, the closing marker ends at 36 and the tail starts at 37. Parsing "abc" in between must
// leave no x entries behind.
TEST_F(TemplateTest, IndexIsRebuiltForEachText)
{
    FCard->ParseTemplate(QStringLiteral("a<!-- x.prefix -->b<!-- x.suffix -->c"));
    FCard->ParseTemplate(QStringLiteral("abc"));
    EXPECT_EQ(FZib->Sections.TPL.Text(), QStringLiteral(".prefix=1\r\n.suffix=3\r\n"));
    FCard->ParseTemplate(QStringLiteral("a<!-- x.prefix -->b<!-- x.suffix -->c"));
    EXPECT_EQ(FZib->Sections.TPL.Text(),
        QStringLiteral(".prefix=1\r\nx.prefix=2\r\nx.suffix=36\r\n.suffix=37\r\n"));
}

TEST_F(TemplateTest, ReportCardWrapsItsOutput)
{
    FZib->FStyle = QStringLiteral("<html><!-- body.prefix --><!-- body.suffix --></html>");
    FZib->LoadFromString(
        QStringLiteral("<deck><card id='a' type='prv'>$(2*3)</card><card id='b' type='PRV'>x</card></deck>"));
    EXPECT_EQ(FZib->Run(), QStringLiteral("<html>6</html>"));
    // Running the second card replaces the HTML of the first, and the index again holds four
    // entries instead of growing to eight.
    FZib->Deck()->Card(FZib->Deck()->IndexOf(QStringLiteral("b")))->Run(nullptr);
    EXPECT_EQ(FZib->HTML, QStringLiteral("<html>x</html>"));
    EXPECT_EQ(FZib->Sections.TPL.Count(), 4);
}

} // namespace
} // namespace Tarquil::Test
