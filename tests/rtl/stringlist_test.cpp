/*
 * Checks TStringList as a store of lines, each with an optional object, and AnsiCodePage as the
 * source of the locale it sorts by. Lines builds a list from UTF-8 literals and Texts reads one
 * back as a QStringList, so a whole order can be compared at once. The tests share no lists or
 * objects with one another. The one outside setting is the TARQUIL_CODEPAGE variable, which
 * decides whether the default sort is checked.
 */
#include "platform/rtl/ansicodepage.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stringlist.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Tarquil;

namespace {

TStringList Lines(std::initializer_list<const char*> lines)
{
    TStringList list;
    for (const char* line : lines)
        list.Add(QString::fromUtf8(line));
    return list;
}

QStringList Texts(const TStringList& list)
{
    QStringList texts;
    for (int i = 0; i < list.Count(); ++i)
        texts << list.Strings(i);
    return texts;
}

// split keeps empty parts, so the words must stand exactly one blank apart; a second blank would
// add an empty line to the expected order.
QStringList Split(const char* words)
{
    return QString::fromUtf8(words).split(QLatin1Char(' '));
}

} // namespace

TEST(StringList, NameValueLines)
{
    TStringList list = Lines({ "DRIVER=MYDAC", "plain", "driver=second", "KEY=a=b", "EMPTY=", "=anon" });
    EXPECT_EQ(list.Values(QStringLiteral("driver")), QStringLiteral("MYDAC")); // first match, any case
    EXPECT_EQ(list.Values(QStringLiteral("key")), QStringLiteral("a=b")); // after the first "="
    EXPECT_EQ(list.Values(QStringLiteral("EMPTY")), QString());
    EXPECT_EQ(list.IndexOfName(QStringLiteral("empty")), 4);
    EXPECT_EQ(list.Values(QStringLiteral("plain")), QString()); // a line without "=" has no name
    EXPECT_EQ(list.IndexOfName(QStringLiteral("plain")), -1);
    // The empty name matches "=anon" at 5, not "plain" at 1, which has no "=" at all.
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
    // Clearing a name that isn't there must add nothing, not even a bare "absent=".
    list.SetValues(QStringLiteral("absent"), QString());
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Text(), QStringLiteral("driver=second\r\nkey=b\r\nNEW=x\r\n"));
}

TEST(StringList, IndexOfIgnoresCaseAndKeepsDuplicates)
{
    // The objects live on the stack, so the list may hold only their addresses and must never
    // delete them.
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
    list.Delete(1);
    EXPECT_EQ(list.IndexOf(QStringLiteral("name")), 1);
    EXPECT_EQ(list.Objects(1), &b);
    // Two lines are left, so index 2 is the end: inserting may use Count itself, where reading may
    // not.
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
    EXPECT_THROW(list.Insert(2, QString()), ERangeError);
    EXPECT_THROW(list.ValueFromIndex(5), ERangeError);
}

TEST(StringList, TextSplitsOnEveryLineBreak)
{
    struct Case {
        const char* Text;
        std::vector<const char*> Lines;
    };
    // CR LF counts as one break, but LF CR as two: in the last case LF ends the "=1" line and CR
    // ends a blank one. A break at the end opens no further line, so "a\r\n" is one line.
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
        list.Add(QStringLiteral("old"));
        list.SetText(QString::fromUtf8(c.Text));
        // ASSERT stops the test on a wrong count, since the loop below could otherwise index past
        // the end of c.Lines.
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
    // A blank, a quote or a comma puts a line in quotes, and an inner quote is doubled.
    EXPECT_EQ(Lines({ "a", "b c", "d\"e", "f,g", "" }).CommaText(),
        QStringLiteral("a,\"b c\",\"d\"\"e\",\"f,g\","));
    EXPECT_EQ(Lines({ "" }).CommaText(), QStringLiteral("\"\""));
    EXPECT_EQ(TStringList().CommaText(), QString());
}

TEST(StringList, SortCollatesByTheCodePagesLocale)
{
    const struct {
        const char* CodePage;
        const char* Locale;
    } pages[] = { { "950", "zh_TW" }, { "936", "zh_CN" }, { "932", "ja_JP" }, { "1252", "en_US" },
        { "1250", "en_US" }, { "65001", "en_US" }, { "latin1", "en_US" } };
    for (const auto& page : pages)
        EXPECT_EQ(AnsiCodePage(QString::fromLatin1(page.CodePage)).Locale().name().toStdString(), page.Locale)
            << page.CodePage;

    // Traditional Chinese names by stroke count, as zh_TW collates them; each line keeps its object.
    const QStringList names
        = Split("陳美玲 王小明 林志玲 張三 黃建國 劉德華 丁一 吳淑芬 李四 蔡英文 王大同 林志明");
    // The vector owns the objects and is declared ahead of the lists, so it is destroyed after
    // them.
    std::vector<std::unique_ptr<QObject>> objects;
    TStringList list;
    for (const QString& name : names) {
        objects.push_back(std::make_unique<QObject>());
        objects.back()->setObjectName(name);
        list.AddObject(name, objects.back().get());
    }
    TStringList byDefault = list;
    list.Sort(AnsiCodePage(QStringLiteral("950")).Locale());
    EXPECT_EQ(
        Texts(list), Split("丁一 王大同 王小明 吳淑芬 李四 林志明 林志玲 張三 陳美玲 黃建國 劉德華 蔡英文"));
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.Objects(i)->objectName(), list.Strings(i));
    // The process's code page is windows-950 unless TARQUIL_CODEPAGE names another.
    if (qEnvironmentVariableIsEmpty("TARQUIL_CODEPAGE")) {
        byDefault.Sort();
        EXPECT_EQ(Texts(byDefault), Texts(list));
    }
}

TEST(StringList, SortIgnoresLetterCaseAndKeepsEqualLinesInOrder)
{
    const QLocale zhTW = AnsiCodePage(QStringLiteral("950")).Locale();
    // The sort has to be stable: "A" at 3 stays before "a" at 5, and "B", "b", "B" keep their
    // order 0, 2, 6.
    TStringList list = Lines({ "B", "apple", "b", "A", "Apple", "a", "B" });
    list.Sort(zhTW);
    EXPECT_EQ(Texts(list), Split("A a apple Apple B b B"));
    // Digits are text to the collator: "10" before "9".
    list = Lines({ "9", "10", "100", "2", "1" });
    list.Sort(zhTW);
    EXPECT_EQ(Texts(list), Split("1 10 100 2 9"));
    list = Lines({});
    list.Sort(zhTW);
    EXPECT_EQ(list.Count(), 0);
}
