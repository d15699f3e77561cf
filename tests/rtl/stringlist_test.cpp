/*
 * Checks TStringList as a plain list of lines with attached objects, as a store of name=value
 * lines, and as a converter to and from text. Names and lines are found without regard to case,
 * and a search returns the first match, so duplicates stay hidden until the earlier line is
 * deleted. Most tests fill a list through a small helper and then look at it by index.
 */
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stringlist.h"

#include <gtest/gtest.h>

using namespace Tarquil;

namespace {

TStringList Lines(std::initializer_list<const char*> lines)
{
    TStringList list;
    for (const char* line : lines)
        list.Add(QString::fromUtf8(line));
    return list;
}

} // namespace

TEST(StringList, NameValueLines)
{
    TStringList list = Lines({ "DRIVER=MYDAC", "plain", "driver=second", "KEY=a=b", "EMPTY=", "=anon" });
    EXPECT_EQ(list.Values(QStringLiteral("driver")), QStringLiteral("MYDAC")); // first match, any case
    EXPECT_EQ(list.Values(QStringLiteral("key")), QStringLiteral("a=b")); // after the first "="
    EXPECT_EQ(list.Values(QStringLiteral("EMPTY")), QString());
    // The line is found although its value is empty. Values returns an empty text for a missing
    // name as well, so only IndexOfName tells the two apart.
    EXPECT_EQ(list.IndexOfName(QStringLiteral("empty")), 4);
    EXPECT_EQ(list.Values(QStringLiteral("plain")), QString()); // a line without "=" has no name
    EXPECT_EQ(list.IndexOfName(QStringLiteral("plain")), -1);
    // An empty name matches "=anon", not "plain": a line needs its "=" to count as having a name.
    EXPECT_EQ(list.IndexOfName(QString()), 5);
    EXPECT_EQ(list.Values(QStringLiteral("missing")), QString());
    EXPECT_EQ(list.Names(3), QStringLiteral("KEY"));
    EXPECT_EQ(list.Names(1), QString());
    EXPECT_EQ(list.ValueFromIndex(3), QStringLiteral("a=b"));
}

TEST(StringList, SettingValues)
{
    TStringList list = Lines({ "DRIVER=MYDAC", "driver=second", "KEY=a" });
    list.SetValues(QStringLiteral("key"), QStringLiteral("b")); // replaced in place, under the given name
    EXPECT_EQ(list.Strings(2), QStringLiteral("key=b"));
    list.SetValues(QStringLiteral("NEW"), QStringLiteral("x"));
    EXPECT_EQ(list.Strings(3), QStringLiteral("NEW=x"));
    // "" deletes the first line of that name; the duplicate then shows.
    list.SetValues(QStringLiteral("Driver"), QString());
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Values(QStringLiteral("DRIVER")), QStringLiteral("second"));
    // Clearing a name that is not there neither adds a line nor fails.
    list.SetValues(QStringLiteral("absent"), QString());
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Text(), QStringLiteral("driver=second\r\nkey=b\r\nNEW=x\r\n"));
}

TEST(StringList, IndexOfIgnoresCaseAndKeepsDuplicates)
{
    // The objects live on the stack and are declared before the list, so they outlive it. The list
    // must not delete them.
    QObject a, b;
    TStringList list;
    EXPECT_EQ(list.AddObject(QStringLiteral("Name"), &a), 0);
    EXPECT_EQ(list.AddObject(QStringLiteral("NAME"), &b), 1);
    list.Insert(0, QStringLiteral("first"));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IndexOf(QStringLiteral("name")), 1);
    EXPECT_EQ(list.IndexOf(QStringLiteral("nam")), -1);
    EXPECT_EQ(list.IndexOfObject(&b), 2);
    EXPECT_EQ(list.Objects(0), nullptr);
    // The line and its object go together, so &b moves down to index 1 with "NAME".
    list.Delete(1);
    EXPECT_EQ(list.IndexOf(QStringLiteral("name")), 1);
    EXPECT_EQ(list.Objects(1), &b);
    // Two lines are left, and an index equal to the count appends.
    list.InsertObject(2, QStringLiteral("last"), &a);
    EXPECT_EQ(list.Strings(2), QStringLiteral("last"));
}

TEST(StringList, IndexOutOfBoundsRaisesRangeError)
{
    TStringList list = Lines({ "a" });
    try {
        list.Strings(1);
        FAIL() << "no error";
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (1)"));
    }
    EXPECT_THROW(list.Strings(-1), ERangeError);
    EXPECT_THROW(list.Delete(1), ERangeError);
    EXPECT_THROW(list.SetObjects(2, nullptr), ERangeError);
    // Inserting at 1 would still be valid in this list of one line; 2 is the first index out of
    // range.
    EXPECT_THROW(list.Insert(2, QString()), ERangeError);
    EXPECT_THROW(list.ValueFromIndex(5), ERangeError);
}

TEST(StringList, TextSplitsOnEveryLineBreak)
{
    struct Case {
        const char* Text;
        std::vector<const char*> Lines;
    };
    // "\r\n" is one break but "\n\r" is two. A break ends a line instead of starting another, so
    // "a\r\n" is one line and "\n" is a single empty one.
    const std::vector<Case> cases = {
        { "a\r\nb\nc\rd", { "a", "b", "c", "d" } },
        { "a\r\n", { "a" } },
        { "a\r\n\r\nb", { "a", "", "b" } },
        { "\n", { "" } },
        { "", {} },
        { "\xE5\xB8\xB3=1\n\r", { "\xE5\xB8\xB3=1", "" } },
    };
    for (const Case& c : cases) {
        TStringList list;
        // The old line shows that SetText replaces the content and does not append.
        list.Add(QStringLiteral("old"));
        list.SetText(QString::fromUtf8(c.Text));
        // The loop below uses the list's count to index the expected lines, so a wrong count has
        // to stop the test here.
        ASSERT_EQ(list.Count(), int(c.Lines.size())) << c.Text;
        for (int i = 0; i < list.Count(); ++i)
            EXPECT_EQ(list.Strings(i), QString::fromUtf8(c.Lines[i])) << c.Text;
    }
    TStringList list = Lines({ "a", "", "b" });
    EXPECT_EQ(list.Text(), QStringLiteral("a\r\n\r\nb\r\n"));
    EXPECT_EQ(TStringList().Text(), QString());
}

TEST(StringList, CommaTextQuotesWhereNeeded)
{
    // Blanks, commas and quotes force quoting, and a quote inside is doubled. The empty last line
    // shows only as the closing comma.
    EXPECT_EQ(Lines({ "a", "b c", "d\"e", "f,g", "" }).CommaText(),
        QStringLiteral("a,\"b c\",\"d\"\"e\",\"f,g\","));
    // A single empty line is written as a pair of quotes, because an empty text already stands for
    // an empty list.
    EXPECT_EQ(Lines({ "" }).CommaText(), QStringLiteral("\"\""));
    EXPECT_EQ(TStringList().CommaText(), QString());
}
