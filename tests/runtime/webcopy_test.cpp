#include "expr/builtins_clock.h"
#include "expr/myexp.h"
#include "filetestutil.h"
#include "ftpfixture.h"
#include "platform/rtl/datetimetext.h"
#include "runtimefixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace Tarquil::Test {
namespace {

// File copies from a source folder to a target folder, at 14:05:09 on 2 March 2024.
class WebCopyTest : public RuntimeTest {
protected:
    WebCopyTest()
    {
        SetBuiltinClock([] { return EncodeDate(2024, 3, 2) + EncodeTime(14, 5, 9, 0); });
        FCard = NewCard(QStringLiteral("SUB"));
        FSource = FFiles.filePath(QStringLiteral("from"));
        FTarget = FFiles.filePath(QStringLiteral("to"));
        QDir().mkpath(FSource);
        QDir().mkpath(FTarget);
    }
    ~WebCopyTest() override { SetBuiltinClock({}); }

    // Runs the statements with {from} and {to} standing for the two folders; the card starts anew.
    void Copy(QString body)
    {
        body.replace(QStringLiteral("{from}"), FSource).replace(QStringLiteral("{to}"), FTarget);
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromString(QStringLiteral("<card>") + body + QStringLiteral("</card>"));
        FCard->RunState.IsExit = false;
        FCard->ParseBlock(FDocs.back()->DocumentElement());
    }
    QString Var(const char* name) const
    {
        const Value value = FZib->Evaluator()->GetVar(QString::fromLatin1(name));
        return value.IsNull() || value.IsEmpty() ? QString() : value.AsString();
    }
    QStringList Targets() const { return QDir(FTarget).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir FFiles;
    QString FSource, FTarget;
    TCard* FCard = nullptr;
    std::vector<std::unique_ptr<TXmlDocument>> FDocs;
};

// A local copy takes the source's file name, split at "/", "\" and ":"; an existing target is kept
// as it is, and `result` names the target either way.
TEST_F(WebCopyTest, LocalCopyKeepsAnExistingTarget)
{
    WriteFile(FSource + QStringLiteral("/report.pdf"), "one");
    Copy(QStringLiteral("<webcopy protocol='file' url='{from}/report.pdf' host='{to}/' result='r'/>"));
    EXPECT_EQ(ReadAll(FTarget + QStringLiteral("/report.pdf")), "one");
    EXPECT_EQ(Var("r"), QStringLiteral("report.pdf"));

    WriteFile(FSource + QStringLiteral("/report.pdf"), "two");
    FZib->Evaluator()->SetVar(QStringLiteral("r"), Value(QString()));
    Copy(QStringLiteral("<webcopy protocol='file' url='{from}\\report.pdf' host='{to}/' result='r'/>"));
    EXPECT_EQ(ReadAll(FTarget + QStringLiteral("/report.pdf")), "one");
    EXPECT_EQ(Var("r"), QStringLiteral("report.pdf"));
    EXPECT_EQ(Targets(), QStringList({ "report.pdf" }));
    EXPECT_TRUE(FUi.Shown().isEmpty());

    // Any other protocol copies nothing, and still names the target.
    Copy(QStringLiteral("<webcopy protocol='http' url='C:a:b\\c/notes.txt' host='{to}/' result='r'/>"));
    EXPECT_EQ(Var("r"), QStringLiteral("notes.txt"));
    EXPECT_EQ(Targets(), QStringList({ "report.pdf" }));
}

// Generated names are the time and the source's extension; copies within one second are numbered.
TEST_F(WebCopyTest, UniqueNamesNeverMeet)
{
    WriteFile(FSource + QStringLiteral("/report.pdf"), "pdf");
    WriteFile(FSource + QStringLiteral("/README"), "text");
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        Copy(QStringLiteral(
            "<webcopy protocol='file' url='{from}/report.pdf' host='{to}/' unique='' result='r'/>"));
        names << Var("r");
    }
    Copy(QStringLiteral("<webcopy protocol='file' url='{from}/README' host='{to}/' unique='' result='r'/>"));
    names << Var("r");
    EXPECT_EQ(names,
        QStringList(
            { "20240302140509.pdf", "20240302140509-1.pdf", "20240302140509-2.pdf", "20240302140509" }));
    for (const QString& name : names)
        EXPECT_EQ(ReadAll(FTarget + u'/' + name), name.endsWith(QLatin1String(".pdf")) ? "pdf" : "text")
            << name.toStdString();
    EXPECT_EQ(Targets().size(), 4);
}

// A copy that cannot be made is reported with its line and logged, `result` still names the
// target, nothing is left behind, and the card stops; a name holding ".." is refused.
TEST_F(WebCopyTest, FailuresAreReportedAndLeaveNothing)
{
    const struct {
        const char* Name;
        const char* Element;
        const char* Result;
        const char* Message;
    } rows[] = {
        { "missing source",
            "<webcopy yy='3' protocol='file' url='{from}/missing.pdf' host='{to}/' result='r'/>",
            "missing.pdf", "webcopy of {from}/missing.pdf failed: the file cannot be opened (line 3)" },
        { "device", "<webcopy yy='6' protocol='file' url='/dev/zero' host='{to}/' result='r'/>", "zero",
            "webcopy of /dev/zero failed: the file cannot be opened (line 6)" },
        { "missing folder",
            "<webcopy yy='4' protocol='file' url='{from}/a.pdf' host='{to}/none/' result='r'/>", "a.pdf",
            "webcopy of {from}/a.pdf failed: the folder {to}/none cannot be written (line 4)" },
        { "climbing name", "<webcopy yy='5' protocol='file' url='{from}/..' host='{to}/sub' result='r'/>",
            "..", "webcopy of {from}/.. failed: the target name \"..\" is refused (line 5)" },
    };
    WriteFile(FSource + QStringLiteral("/a.pdf"), "a");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const qsizetype shown = FUi.Shown().size();
        FCard->RunState.SetDevice(QStringLiteral("ZIB"));
        Copy(QString::fromUtf8(row.Element) + QStringLiteral("<setvar name='after' value='1'/>"));
        EXPECT_EQ(Var("r"), QString::fromUtf8(row.Result));
        QString message = QString::fromUtf8(row.Message);
        message.replace(QStringLiteral("{from}"), FSource).replace(QStringLiteral("{to}"), FTarget);
        ASSERT_EQ(FUi.Shown().size(), shown + 1);
        EXPECT_EQ(FUi.Shown().back().Text, message);
        EXPECT_TRUE(LogText().contains(message));
        EXPECT_TRUE(FCard->RunState.IsExit);
        EXPECT_EQ(Var("after"), QString());
        EXPECT_EQ(Targets(), QStringList());
    }
}

// Transfers with the FTP server on 127.0.0.1: an upload under a generated name into the server's
// folder, its download into a local folder, and a refused login reported without the password.
TEST_F(WebCopyTest, FtpTransfersBothWays)
{
    TFtpFixture server;
    ASSERT_TRUE(server.Started()) << server.Error().toStdString();
    ASSERT_TRUE(QDir(server.Root()).mkpath(QStringLiteral("in")));
    WriteFile(FSource + QStringLiteral("/report.pdf"), "uploaded");
    const QString account = QStringLiteral("host='%1' username='%2' password='%3'")
                                .arg(server.Host(), TFtpFixture::UserName(), TFtpFixture::Password());

    Copy(QStringLiteral(
        "<webcopy protocol='ftpupload' url='{from}/report.pdf' dir='in' unique='1' result='up' %1/>")
             .arg(account));
    EXPECT_EQ(Var("up"), QStringLiteral("20240302140509.pdf"));
    EXPECT_EQ(ReadAll(server.Root() + QStringLiteral("/in/20240302140509.pdf")), "uploaded");

    // The download's target is local: a second one in the same second is numbered.
    for (int i = 0; i < 2; ++i)
        Copy(
            QStringLiteral("<webcopy protocol='ftpdownload' url='in/20240302140509.pdf' dir='{to}' unique='1'"
                           " result='down' %1/>")
                .arg(account));
    EXPECT_EQ(Var("down"), QStringLiteral("20240302140509-1.pdf"));
    EXPECT_EQ(ReadAll(FTarget + QStringLiteral("/20240302140509.pdf")), "uploaded");
    EXPECT_EQ(ReadAll(FTarget + QStringLiteral("/20240302140509-1.pdf")), "uploaded");
    EXPECT_TRUE(FUi.Shown().isEmpty());

    // A refused login: reported, `result` set, the card goes on, the password nowhere.
    FCard->RunState.SetDevice(QStringLiteral("ZIB"));
    Copy(QStringLiteral("<webcopy protocol='ftpupload' url='{from}/report.pdf' result='bad' host='%1'"
                        " username='tester' password='Wr0ng-Secret'/><setvar name='after' value='1'/>")
             .arg(server.Host()));
    EXPECT_EQ(Var("bad"), QStringLiteral("report.pdf"));
    EXPECT_EQ(Var("after"), QStringLiteral("1"));
    ASSERT_EQ(FUi.Shown().size(), 1);
    EXPECT_TRUE(FUi.Shown()[0].Text.contains(server.Host())) << FUi.Shown()[0].Text.toStdString();
    EXPECT_FALSE(FUi.Shown()[0].Text.contains(QStringLiteral("Wr0ng-Secret")));
    EXPECT_TRUE(LogText().contains(server.Host()));
    EXPECT_FALSE(LogText().contains(QStringLiteral("Wr0ng-Secret")));
    EXPECT_FALSE(LogText().contains(TFtpFixture::Password()));
    EXPECT_FALSE(QFileInfo::exists(server.Root() + QStringLiteral("/report.pdf")));
}

} // namespace
} // namespace Tarquil::Test
