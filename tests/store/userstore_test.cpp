#include "platform/store/serverlist.h"
#include "platform/store/userstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace Tarquil;

namespace {

// One login of the concurrency test: this program run again with TARQUIL_STORE_LOGIN set to
// "address|ready folder|logins". It reads the server list as start-up does, waits until every login
// has read it, then writes its address back.
int RunLogin(const QString& login)
{
    const QStringList parts = login.split(u'|');
    if (parts.size() != 3)
        return 2;
    TUserStore store;
    if (!store.Open())
        return 3;
    const QString seen = store.ReadString(QStringLiteral("tarquil"));
    const QDir ready(parts[1]);
    QFile mark(ready.filePath(QString::number(::getpid())));
    if (!mark.open(QIODevice::WriteOnly))
        return 4;
    mark.close();
    QElapsedTimer waited;
    waited.start();
    while (ready.entryList(QDir::Files).size() < parts[2].toInt() && waited.elapsed() < 20000)
        QThread::msleep(5);
    try {
        store.UpdateString(QStringLiteral("tarquil"),
            [&](const QString& current) { return MergeServerList(parts[0], seen, current); });
    } catch (const EUserStoreError&) {
        return 5;
    }
    return 0;
}

[[maybe_unused]] const bool LoginChild = [] {
    const QString login = qEnvironmentVariable("TARQUIL_STORE_LOGIN");
    if (!login.isEmpty())
        _exit(RunLogin(login));
    return false;
}();

class UserStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FOldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FDir.path().toUtf8());
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", FOldConfig);
        TUserStore::SetBeforeCommitHook(nullptr);
        TUserStore::SetLockWait(30000);
    }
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

TEST(ServerListTest, TheTypedAddressGoesInFrontAndOtherLoginsAreKept)
{
    struct Case {
        const char* Name;
        const char* Typed;
        const char* Seen;
        const char* Current;
        const char* Merged;
    };
    const Case cases[] = {
        { "first login", "http://a/", "", "", "http://a/;" },
        { "in front", "http://b/", "http://a/;", "http://a/;", "http://b/;http://a/;" },
        { "a whole list", "http://b/;http://a/;", "http://a/;", "http://a/;", "http://b/;http://a/;" },
        { "another login added", "http://b/", "http://a/;", "http://c/;http://a/;",
            "http://b/;http://a/;http://c/;" },
        { "the same address", "http://c/", "http://a/;", "http://c/;http://a/;", "http://c/;http://a/;" },
        { "a list without its last ;", "http://b/;http://a/", "http://a/;", "http://c/;http://a/;",
            "http://b/;http://a/;http://c/;" },
        { "removed by the whole list", "http://b/;", "http://a/;", "http://a/;", "http://b/;" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MergeServerList(c.Typed, c.Seen, c.Current), c.Merged) << c.Name;
}

TEST_F(UserStoreTest, SimultaneousLoginsKeepEachOthersAddresses)
{
    {
        TUserStore store;
        ASSERT_TRUE(store.Open());
        store.WriteString("tarquil", "http://base/;");
    }
    QTemporaryDir ready;
    ASSERT_TRUE(ready.isValid());
    constexpr int logins = 8;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < logins; ++i) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(
            "TARQUIL_STORE_LOGIN", QString("http://login%1/|%2|%3").arg(i).arg(ready.path()).arg(logins));
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationFilePath(), {});
        processes.push_back(std::move(process));
    }
    for (auto& process : processes) {
        ASSERT_TRUE(process->waitForFinished(30000));
        EXPECT_EQ(process->exitCode(), 0);
    }
    TUserStore store;
    ASSERT_TRUE(store.Open());
    const QStringList list = store.ReadString("tarquil").split(u';', Qt::SkipEmptyParts);
    EXPECT_EQ(list.size(), logins + 1) << store.ReadString("tarquil").toStdString();
    EXPECT_TRUE(list.contains("http://base/"));
    for (int i = 0; i < logins; ++i)
        EXPECT_TRUE(list.contains(QString("http://login%1/").arg(i))) << i;
}

TEST_F(UserStoreTest, ALockHeldPastOneWaitIsTriedTwiceMore)
{
    TUserStore store;
    ASSERT_TRUE(store.Open());
    TUserStore::SetLockWait(200);
    const auto holdLock = [&](int milliseconds) {
        auto lock = std::make_shared<QLockFile>(store.FileName() + ".lock");
        EXPECT_TRUE(lock->tryLock(0));
        return std::thread([lock, milliseconds] {
            QThread::msleep(milliseconds);
            lock->unlock();
        });
    };
    std::thread holder = holdLock(450); // past one wait, within three
    EXPECT_NO_THROW(store.WriteString("tarquil", "after the wait;"));
    holder.join();
    EXPECT_EQ(store.ReadString("tarquil"), "after the wait;");

    holder = holdLock(1500);
    QElapsedTimer waited;
    waited.start();
    EXPECT_THROW(store.WriteString("tarquil", "never;"), EUserStoreError);
    EXPECT_GE(waited.elapsed(), 550);
    holder.join();
    EXPECT_EQ(store.ReadString("tarquil"), "after the wait;");
}

} // namespace
