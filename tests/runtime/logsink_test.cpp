/*
 * Checks the log by what it holds after a run: repeated lines are folded into one line with a
 * count, and a full file moves aside to a single older file.
 */
#include "flowfixture.h"
#include "runtime/logsink.h"

#include <QFileInfo>

namespace Tarquil::Test {
namespace {

using LogSinkTest = FlowTest;

TEST_F(LogSinkTest, RepeatsOfALineBecomeOneLineWithTheirCount)
{
    // Two failing statements in a loop of 1,000 passes.
    RunDocument(Expand(QStringLiteral("<setvar name='i' value='0'/><while cnd='i &lt; 1000'>"
                                      "<setvar name='i' value='i+1'/><setvar yy='3' name='x' value='1 +'/>"
                                      "<setvar yy='4' name='x' value='(('/></while>[A]")));
    // The trailing [A] is reached, so statements that fail inside the loop do not stop the card.
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QStringLiteral("A"));
    QStringList lines = LogText().split(u'\n', Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.section(u' ', 1); // without the time stamp
    // i runs from 0 to 999, so each statement fails 1,000 times: its first line is written as it
    // stands and the other 999 are summed up, 1 + 999 = 1,000.
    EXPECT_EQ(lines,
        QStringList({ QStringLiteral("000003=Stack count error"), QStringLiteral("000004=Invalid end stoken"),
            QStringLiteral("000003=Stack count error (repeated 999 more times)"),
            QStringLiteral("000004=Invalid end stoken (repeated 999 more times)") }));
    // Once reported, a line is new again.
    RunDocument(Expand(QStringLiteral("<setvar yy='3' name='x' value='1 +'/>")));
    EXPECT_TRUE(LogText().endsWith(QStringLiteral(" 000003=Stack count error\n"))) << LogText().toStdString();
}

TEST_F(LogSinkTest, TheFileRotatesKeepingOneOldFile)
{
    // A line has at least 70 characters, 10 of label and 60 of filling, so 200 lines make over
    // 14,000 bytes: more than three times the limit, which forces several rotations.
    SetLogFileLimit(4096);
    const QString path = LogFilePath();
    for (int i = 0; i < 200; ++i)
        WriteLogLine(QStringLiteral("line %1 ").arg(i, 4, 10, QLatin1Char('0')) + QString(60, u'x'));
    // The limit is set by a free function and not on the fixture, so 4096 must not stay in force
    // for later tests.
    SetLogFileLimit(0);
    EXPECT_LE(QFileInfo(path).size(), 4096);
    EXPECT_GT(QFileInfo(path).size(), 0);
    EXPECT_LE(QFileInfo(path + QStringLiteral(".1")).size(), 4096);
    // The lower bound shows that the file is moved aside when nearly full, not after a few lines.
    EXPECT_GT(QFileInfo(path + QStringLiteral(".1")).size(), 3000);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".2")));
    EXPECT_TRUE(LogText().contains(QStringLiteral("line 0199 ")));
    // Two files hold at most 8,192 of the 14,000 bytes, so the earliest lines are gone.
    EXPECT_FALSE(LogText().contains(QStringLiteral("line 0000 ")));
}

} // namespace
} // namespace Tarquil::Test
