/*
 * Exercises the ini-file value store against a real file in a temporary directory. The fixture
 * points XDG_CONFIG_HOME there before a test builds its first TUserStore, so stores opened in one
 * process meet only through that file, and FileBytes() lets a test look at it without the store's
 * own parsing. Besides plain reads and writes, the tests cover awkward names and texts, letter
 * case, lines the store does not own, and writes stopped before they commit. The before-commit
 * hook belongs to the class, not to one store, so it has to be cleared once a test is done with
 * it.
 */
#include "platform/store/userstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Tarquil;

namespace {

class UserStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // Kept so that TearDown can put the variable back for whatever runs next in this process.
        FOldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FDir.path().toUtf8());
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", FOldConfig);
        // A hook left in place by a test that ended early would otherwise act on the writes of the
        // next one.
        TUserStore::SetBeforeCommitHook(nullptr);
    }
    // The bytes as they lie on disk. A file that cannot be opened gives an empty array, the same
    // as an empty file.
    QByteArray FileBytes() const
    {
        QFile file(TUserStore::DefaultFileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir FDir;
    QByteArray FOldConfig;
};

TEST_F(UserStoreTest, OpenCreatesTheKeyUnderTheConfigHome)
{
    TUserStore store;
    EXPECT_EQ(store.FileName(), FDir.path() + "/Halvorn/user.ini");
    ASSERT_TRUE(store.Open());
    EXPECT_TRUE(QFile::exists(store.FileName()));
    store.WriteString("x", "y");
    // Checked after a write, because a write that replaces the file could lose the mode it was
    // created with. The mask is non-zero when either bit is set, so both group and others must be
    // shut out.
    EXPECT_FALSE(QFile::permissions(store.FileName()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
    EXPECT_FALSE(store.ValueExists("tarquil"));
    // A missing name reads as an empty text; only ValueExists() tells it from a stored empty
    // value.
    EXPECT_EQ(store.ReadString("tarquil"), QString());
}

TEST_F(UserStoreTest, HostileTextsRoundTripThroughTheFile)
{
    // The pairs aim at characters that carry meaning in an ini file: the equals sign, section
    // brackets, semicolons, backslashes, line breaks and blanks at the edges. The "ctl" text also
    // holds a NUL and the lone surrogate 0xD800, which has no valid UTF-8 form and so cannot be
    // written as it is.
    const QList<QPair<QString, QString>> cases = {
        { "tarquil", "http://a/;http://b/;" },
        { "empty", "" },
        { "slashes", "C:\\dir\\x/y\\" },
        { "equals", "a=b==c" },
        { "breaks", "line1\r\nline2\nline3\r" },
        { "a=b", "name holding =" },
        { "[section]", "name like a header" },
        { ";comment", "name like a comment" },
        { "back\\slash/name", "\\n is not a break" },
        { "", "empty name" },
        { " padded ", "  blanks kept  " },
        { "ctl", QString("tab\tnul") + QChar(0) + QChar(0x1f) + QChar(0xD800) + "x" },
        { "cjk", "伺服器;第二台" },
    };
    {
        // This store is gone before the next one opens, so the values compared below must have
        // come from the file.
        TUserStore store;
        ASSERT_TRUE(store.Open());
        for (const auto& [name, value] : cases)
            store.WriteString(name, value);
    }
    TUserStore store;
    ASSERT_TRUE(store.Open());
    // Thirteen names went in and thirteen must come out: fewer would mean two names fell together,
    // more that part of a value was read as a line of its own.
    EXPECT_EQ(store.ValueNames().size(), cases.size());
    for (const auto& [name, value] : cases) {
        EXPECT_TRUE(store.ValueExists(name)) << name.toStdString();
        EXPECT_EQ(store.ReadString(name), value) << name.toStdString();
    }
}

TEST_F(UserStoreTest, NamesIgnoreLetterCaseAndKeepTheirFirstSpelling)
{
    TUserStore store;
    ASSERT_TRUE(store.Open());
    store.WriteString("Tarquil", "one");
    store.WriteString("TARQUIL", "two");
    EXPECT_TRUE(store.ValueExists("tarquil"));
    EXPECT_EQ(store.ReadString("tArQuIl"), "two");
    EXPECT_EQ(store.ValueNames(), QStringList { "Tarquil" });
}

TEST_F(UserStoreTest, SeesWritesOfAnotherStoreAndKeepsUnknownLines)
{
    TUserStore first;
    ASSERT_TRUE(first.Open());
    // A hand-edited file: a comment, another section, a line that is not UTF-8.
    QFile file(first.FileName());
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The bytes FF FE are not valid UTF-8, so a rewrite that decoded and encoded this line again
    // would change them.
    file.write("; kept\nnot utf8 \xff\xfe=x\n[Other]\nx=1\n");
    file.close();

    TUserStore second;
    ASSERT_TRUE(second.Open());
    second.WriteString("datasnap", "v");
    // The first store was opened before this value was written, so it has to notice the changed
    // file rather than answer from what it read earlier.
    EXPECT_EQ(first.ReadString("datasnap"), "v");
    EXPECT_FALSE(first.ValueExists("x")); // other sections are not the key
    const QByteArray bytes = FileBytes();
    EXPECT_TRUE(bytes.contains("; kept\n"));
    EXPECT_TRUE(bytes.contains("not utf8 \xff\xfe=x\n"));
    EXPECT_TRUE(bytes.contains("[Other]\nx=1\n"));
    // The new line has to go at the end of the store's own section; at the end of the file it
    // would belong to [Other].
    EXPECT_LT(bytes.indexOf("datasnap=v"), bytes.indexOf("[Other]"));
}

TEST_F(UserStoreTest, WriteOnAClosedStoreRaises)
{
    TUserStore store;
    try {
        store.WriteString("x", "y");
        FAIL() << "no exception";
    } catch (const EUserStoreError& e) {
        EXPECT_EQ(e.Message(), "Failed to set data for 'x'");
    }
}

TEST_F(UserStoreTest, AnAbandonedWriteLeavesTheOldFile)
{
    TUserStore store;
    ASSERT_TRUE(store.Open());
    store.WriteString("tarquil", "old;");
    const QByteArray before = FileBytes();
    // A hook that returns false makes the write give up before it replaces the file, and the
    // caller learns of it through the exception.
    TUserStore::SetBeforeCommitHook([] { return false; });
    EXPECT_THROW(store.WriteString("tarquil", "new;"), EUserStoreError);
    TUserStore::SetBeforeCommitHook(nullptr);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(store.ReadString("tarquil"), "old;");
}

TEST_F(UserStoreTest, AProcessKilledInTheMiddleOfAWriteLeavesTheOldFile)
{
    // In this style the child process starts the test program anew and runs this test up to the
    // death statement, instead of only forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TUserStore store;
    ASSERT_TRUE(store.Open());
    store.WriteString("tarquil", "old;");
    const QByteArray before = FileBytes();
    EXPECT_EXIT(
        {
            TUserStore::SetBeforeCommitHook([] {
                // Ends the process at once, without destructors or exit handlers, so no cleanup
                // code gets to run. Code 7 shows that the hook was reached; the return after it
                // only gives the lambda its bool type.
                _exit(7);
                return true;
            });
            TUserStore child;
            child.Open();
            child.WriteString("tarquil", QString(100000, u'x'));
        },
        testing::ExitedWithCode(7), "");
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(store.ReadString("tarquil"), "old;");
    store.WriteString("tarquil", "after;"); // a stale temp file or lock does not block later writes
    EXPECT_EQ(store.ReadString("tarquil"), "after;");
}

} // namespace
