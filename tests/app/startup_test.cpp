#include "app/tarquil.h"
#include "expr/myexp.h"
#include "expr/mysys.h"
#include "httpfixture.h"
#include "mariadbtest.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/net/transfer.h"
#include "platform/rtl/formatsettings.h"
#include "platform/store/userstore.h"
#include "platform/ui/scripteduiservices.h"
#include "qstringprint.h"
#include "runtime/myzib.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace Tarquil {
namespace {

const QString DefaultDocument
    = QStringLiteral("<wml><card id='start' type='SUB'><setvar name='who' value='username'/></card></wml>");
const QString DefaultTemplate = QStringLiteral("<html>.prefix\n<body>\n.suffix\n</body></html>");

// What the first runtime held when it had run.
struct TSeen {
    QString Caption, FormStyle, Style, Driver, FontName, Who;
    int FontSize = 0;
    bool Connected = false;
    TUserStore* Store = nullptr;
};

class StartupTest : public testing::Test {
protected:
    StartupTest()
    {
        FOldState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", FDir.filePath(QStringLiteral("state")).toUtf8());
        ResetFormatSettings();
        Settings().Clear();
        FDatabase = FDir.filePath(QStringLiteral("company.db"));
        {
            auto db = ConnectSqlite(FDatabase);
            db->ExecDirect(QStringLiteral("CREATE TABLE users (userid VARCHAR(20), pwd VARCHAR(20))"));
            db->ExecDirect(QStringLiteral("INSERT INTO users VALUES ('ann', 'Secret')"));
            db->ExecDirect(
                QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40))"));
            db->ExecDirect(QStringLiteral("INSERT INTO customers VALUES (1, 'Acme')"));
        }
        FStore = std::make_unique<TUserStore>(FDir.filePath(QStringLiteral("config/Halvorn/user.ini")));
        Serve(Ini());
    }
    ~StartupTest() override
    {
        Settings().Clear();
        ResetFormatSettings();
        qputenv("XDG_STATE_HOME", FOldState);
    }

    QString Base() const { return FHttp.Url(QStringLiteral("/")); }
    QString Ini(const QString& extra = QString()) const
    {
        return QStringLiteral(
                   "DRIVER=SQLITE\r\nDATABASE=%1\r\nFONTNAME=\r\nFONTSIZE=12\r\n"
                   "DATEFORMAT=yyyy/mm/dd\r\nLANGUAGE=zh\r\nUSERNAME=dbuser\r\nPASSWORD=dbpass\r\n")
                   .arg(FDatabase)
            + extra;
    }
    // Serves the settings file, the start document and the template; an empty text is not served.
    void Serve(
        const QString& ini, const QString& document = DefaultDocument, const QString& style = DefaultTemplate)
    {
        const auto route = [this](const char* path, const QString& text) {
            FHttp.Route(path,
                text.isEmpty() ? THttpFixture::Response(404, "not here")
                               : THttpFixture::Response(200, text.toUtf8()));
        };
        route("/tarquil.ini", ini);
        route("/tarquil.wml", document);
        route("/tarquil.htm", style);
    }
    void StoreValue(const QString& name, const QString& value)
    {
        ASSERT_TRUE(FStore->Open());
        FStore->WriteString(name, value);
        FStore->Close();
    }
    std::optional<QString> StoredValue(const QString& name)
    {
        TUserStore store(FStore->FileName());
        if (!store.Open() || !store.ValueExists(name))
            return std::nullopt;
        return store.ReadString(name);
    }

    // Answers the login with Computer, Username and Password and runs start-up.
    int Run(const QStringList& login)
    {
        FUi.AnswerInputs(login);
        return RunScripted();
    }
    int RunScripted()
    {
        TTarquilServices services;
        services.Ui = &FUi;
        services.Store = FStore.get();
        services.GetUrlText = [](const QString& url) { return GetUrlText(url); };
        services.Connect = [this](const TConnectionSettings& settings) {
            FConnectSettings = settings;
            if (FConnect)
                return FConnect(settings);
            return ConnectDatabase(settings);
        };
        services.Started = [this](TZib& zib) {
            FSeen.emplace();
            FSeen->Caption = zib.FCaption;
            FSeen->FormStyle = zib.FFormStyle;
            FSeen->Style = zib.FStyle;
            FSeen->Driver = zib.FDriver;
            FSeen->FontName = zib.Setup.FontName;
            FSeen->FontSize = zib.Setup.FontSize;
            FSeen->Connected = zib.Connection != nullptr && zib.Connection->Connected();
            FSeen->Store = zib.Store;
            const Value who = zib.Evaluator()->GetVar(QStringLiteral("who"));
            FSeen->Who = who.IsText() ? who.AsString() : QString();
            if (FStarted)
                FStarted(zib);
        };
        return Tarquil(services);
    }
    // What was shown after the login dialog.
    QList<TUiShown> ShownAfterLogin() const { return FUi.Shown().mid(1); }

    QTemporaryDir FDir;
    QByteArray FOldState;
    QString FDatabase;
    THttpFixture FHttp;
    TScriptedUiServices FUi;
    std::unique_ptr<TUserStore> FStore;
    std::optional<TSeen> FSeen;
    std::optional<TConnectionSettings> FConnectSettings;
    std::function<std::unique_ptr<TConnection>(const TConnectionSettings&)> FConnect;
    std::function<void(TZib&)> FStarted;
};

TEST_F(StartupTest, LogsInAndRunsTheStartDocument)
{
    ASSERT_EQ(Run({ Base(), "ann", "Secret" }), 0);

    ASSERT_GE(FUi.Shown().size(), 1);
    EXPECT_EQ(FUi.Shown()[0].Kind, "dialog");
    EXPECT_EQ(FUi.Shown()[0].Caption, "Login to Tarquil");
    EXPECT_TRUE(ShownAfterLogin().isEmpty());
    // The application's title, without a display name of its own: Qt appends that one to every
    // window title (" — HalvornERP"), while one derived from the name follows the name.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "HalvornERP");
    {
        const QString name = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("probe"));
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe");
        QCoreApplication::setApplicationName(name);
    }

    // First run: the address followed by ";", and datasnap written as an empty value.
    EXPECT_EQ(StoredValue("tarquil"), Base() + ";");
    EXPECT_EQ(StoredValue("datasnap"), QString(""));

    const TStringList& s = Settings();
    EXPECT_EQ(s.Values("IP"), Base());
    EXPECT_EQ(s.Values("USERNAME"), "ann");
    EXPECT_EQ(s.Values("PASSWORD"), "Secret");
    EXPECT_EQ(s.Values("FONTNAME"), "Default");
    EXPECT_EQ(s.Values("FONTSIZE"), "12");
    EXPECT_EQ(s.Values("EditMask"), "!9999/99/99;1;");
    EXPECT_EQ(s.Values("LANGUAGE"), "zh");
    EXPECT_EQ(FormatSettings().ShortDateFormat, "yyyy/mm/dd");
    EXPECT_EQ(FormatSettings().LongTimeFormat, "hh:nn:ss");

    // The database account comes from the settings file, not from the login.
    ASSERT_TRUE(FConnectSettings);
    EXPECT_EQ(FConnectSettings->Driver, "SQLITE");
    EXPECT_EQ(FConnectSettings->Database, FDatabase);
    EXPECT_EQ(FConnectSettings->UserName, "dbuser");
    EXPECT_EQ(FConnectSettings->Password, "dbpass");
    EXPECT_FALSE(FConnectSettings->Unicode);

    ASSERT_TRUE(FSeen);
    EXPECT_EQ(FSeen->Caption, "Tarquil");
    EXPECT_EQ(FSeen->FormStyle, "XYZ");
    // Downloaded text ends every line with CR LF.
    EXPECT_EQ(FSeen->Style, QString(DefaultTemplate).replace("\n", "\r\n") + "\r\n");
    EXPECT_EQ(FSeen->Driver, "SQLITE");
    EXPECT_EQ(FSeen->FontName, "Default");
    EXPECT_EQ(FSeen->FontSize, 12);
    EXPECT_TRUE(FSeen->Connected);
    EXPECT_EQ(FSeen->Store, FStore.get());
    EXPECT_EQ(FSeen->Who, "ann");
}

TEST_F(StartupTest, PasswordsMatchWithoutLetterCase)
{
    for (const char* password : { "Secret", "SECRET", "secret" }) {
        SCOPED_TRACE(password);
        FUi = TScriptedUiServices();
        EXPECT_EQ(Run({ Base(), "ann", password }), 0);
        EXPECT_TRUE(ShownAfterLogin().isEmpty());
    }
}

TEST_F(StartupTest, EachFailureShowsItsMessageAndEnds)
{
    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(THttpFixture::ClosedPort());
    const QString withPassword
        = QStringLiteral("http://ann:Secret@127.0.0.1:%1/").arg(THttpFixture::ClosedPort());
    struct Case {
        const char* Name;
        QString Computer, User, Password;
        QString Ini, Document;
        QString Kind; // what is shown after the login: "" nothing
        QString Text; // its text, or its start for a database error
    };
    const Case cases[] = {
        { "closed port", closed, "ann", "Secret", Ini(), DefaultDocument, "message",
            "Failed to connect to " + closed },
        { "address with a password", withPassword, "ann", "Secret", Ini(), DefaultDocument, "message",
            "Failed to connect to " + RedactUrl(withPassword) },
        { "404 settings", Base(), "ann", "Secret", "", DefaultDocument, "message",
            "Failed to connect to " + Base() },
        { "unknown user", Base(), "bob", "Secret", Ini(), DefaultDocument, "message", "帳號錯誤" },
        { "user name as SQL", Base(), "x' OR '1'='1", "Secret", Ini(), DefaultDocument, "message",
            "帳號錯誤" },
        { "wrong password", Base(), "ann", "Secrets", Ini(), DefaultDocument, "message", "密碼錯誤" },
        { "DBX", Base(), "ann", "Secret", Ini("DRIVER=DBX\r\n"), DefaultDocument, "message", "帳號錯誤" },
        { "empty user", Base(), "", "Secret", Ini(), DefaultDocument, "", "" },
        { "empty password", Base(), "ann", "", Ini(), DefaultDocument, "", "" },
        { "bad database", Base(), "ann", "Secret",
            Ini("DATABASE=" + FDir.filePath("missing/dir/x.db") + "\r\n"), DefaultDocument, "message",
            "Database Engine Error: " },
        { "no users table", Base(), "ann", "Secret", Ini("DATABASE=" + FDir.filePath("empty.db") + "\r\n"),
            DefaultDocument, "error", "no such table: users" },
        { "FONTSIZE not an integer", Base(), "ann", "Secret", Ini("FONTSIZE=12pt\r\n"), DefaultDocument,
            "error", "'12pt' is not a valid integer value" },
        { "no start document", Base(), "ann", "Secret", Ini(), "", "message",
            "Failed to connect to " + Base() + "tarquil.wml" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FUi = TScriptedUiServices();
        FSeen.reset();
        Serve(c.Ini, c.Document);
        EXPECT_EQ(Run({ c.Computer, c.User, c.Password }), 1);
        EXPECT_FALSE(FSeen);
        const QList<TUiShown> shown = ShownAfterLogin();
        if (c.Kind.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1);
        ASSERT_FALSE(c.Text.isEmpty()) << "every text starts with the empty text";
        EXPECT_EQ(shown[0].Kind, c.Kind);
        EXPECT_TRUE(shown[0].Text.startsWith(c.Text)) << shown[0].Text.toStdString();
        EXPECT_FALSE(shown[0].Text.contains("dbpass"));
        EXPECT_FALSE(shown[0].Text.contains("Secret"));
    }
}

TEST_F(StartupTest, CancelEndsBeforeAnythingIsFetched)
{
    StoreValue("tarquil", "http://old/;");
    FUi.AnswerNo();
    EXPECT_EQ(RunScripted(), 1);
    EXPECT_EQ(FUi.Shown().size(), 1);
    EXPECT_EQ(FHttp.LastRequest("/tarquil.ini"), "");
    EXPECT_EQ(StoredValue("tarquil"), QString("http://old/;"));
}

TEST_F(StartupTest, TheServerListIsWrittenBackNewestFirst)
{
    const QString url = Base();
    const QString other = QStringLiteral("http://other.example/");
    struct Case {
        const char* Name;
        std::optional<QString> Old; // nullopt: no value stored
        QString Typed; // the Computer field's text as the user leaves it
        QString Stored;
    };
    const Case cases[] = {
        { "first run", std::nullopt, url, url + ";" },
        { "one address kept as it is", url, url, url },
        { "a new address before one", other, url, url + ";" + other },
        { "a new address typed into the list", other + ";", url, url + ";" + other + ";" },
        // Chosen from the drop-down: moved to the front, not stored twice.
        { "chosen from the list", other + ";" + url + ";", url, url + ";" + other + ";" },
        { "the list unchanged", url + ";" + other + ";", url, url + ";" + other + ";" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(FStore->FileName());
        if (c.Old)
            StoreValue("tarquil", *c.Old);
        StoreValue("datasnap", "kept");
        FUi = TScriptedUiServices();
        ASSERT_EQ(Run({ c.Typed, "ann", "Secret" }), 0);
        EXPECT_EQ(StoredValue("tarquil"), c.Stored);
        EXPECT_EQ(StoredValue("datasnap"), QString("kept"));
    }
}

TEST_F(StartupTest, AFailedSettingsDownloadLeavesTheServerListAlone)
{
    StoreValue("tarquil", "http://old/;");
    Serve("");
    EXPECT_EQ(Run({ Base(), "ann", "Secret" }), 1);
    EXPECT_EQ(StoredValue("tarquil"), QString("http://old/;"));
    EXPECT_EQ(StoredValue("datasnap"), std::nullopt);
}

TEST_F(StartupTest, SettingsKeysMatchWithoutLetterCaseAndTheLastLineWins)
{
    // The first DRIVER would make no connection; the last one holds for start-up and runtime alike.
    Serve(QStringLiteral("DRIVER=DBX\r\ndatabase=%1\r\nfontname=Noto Sans\r\nUnicode\r\nUNICODE=\r\n"
                         "Driver=SQLITE\r\nFONTSIZE=\r\nremark\r\n")
              .arg(FDatabase));
    ASSERT_EQ(Run({ Base(), "ann", "Secret" }), 0);
    ASSERT_TRUE(FConnectSettings);
    EXPECT_EQ(FConnectSettings->Driver, "SQLITE");
    EXPECT_TRUE(FConnectSettings->Unicode);
    const TStringList& s = Settings();
    EXPECT_EQ(s.Values("DRIVER"), "SQLITE");
    int drivers = 0;
    for (int i = 0; i < s.Count(); ++i)
        drivers += s.Names(i).compare("driver", Qt::CaseInsensitive) == 0;
    EXPECT_EQ(drivers, 1);
    EXPECT_EQ(s.Values("FONTNAME"), "Noto Sans");
    EXPECT_EQ(s.Values("FONTSIZE"), "10");
    EXPECT_GE(s.IndexOf("remark"), 0);
    // Without DATEFORMAT the process's formats stay.
    EXPECT_EQ(s.Values("EditMask"), "!;1;");
    EXPECT_EQ(FormatSettings().ShortDateFormat, TFormatSettings().ShortDateFormat);
    ASSERT_TRUE(FSeen);
    EXPECT_EQ(FSeen->Driver, "SQLITE");
    EXPECT_EQ(FSeen->FontName, "Noto Sans");
    EXPECT_EQ(FSeen->FontSize, 10);
}

TEST(EditMaskTest, LettersBecomeNines)
{
    const std::pair<QString, QString> cases[] = {
        { "yyyy/MM/dd", "!9999/99/99;1;" },
        { "dd-mm-yy", "!99-99-99;1;" },
        { "", "!;1;" },
        { "yyyy年mm月dd日", "!9999年99月99日;1;" },
    };
    for (const auto& [format, mask] : cases)
        EXPECT_EQ(EditMask(format), mask) << format.toStdString();
}

TEST_F(StartupTest, WithoutAFrameStartUpReturnsAtOnce)
{
    const QString documents[] = {
        DefaultDocument,
        // A form card of the first runtime is a modeless window, not a frame.
        QStringLiteral("<wml><card id='start' title='Start'><label>Hello</label></card></wml>"),
    };
    for (const QString& document : documents) {
        SCOPED_TRACE(document.toStdString());
        Serve(Ini(), document);
        FUi = TScriptedUiServices();
        bool pumped = false;
        bool frame = true;
        FStarted = [&](TZib& zib) {
            frame = zib.Frame.Window != nullptr;
            QTimer::singleShot(0, [&] { pumped = true; });
        };
        EXPECT_EQ(Run({ Base(), "ann", "Secret" }), 0);
        EXPECT_FALSE(frame);
        EXPECT_FALSE(pumped);
        QCoreApplication::processEvents();
    }
}

TEST_F(StartupTest, AnMdiStartCardRunsTheLoopUntilItsFrameCloses)
{
    Serve(Ini(), QStringLiteral("<wml><card id='main' type='MDI'><mainmenu/></card></wml>"));
    QPointer<QMainWindow> frame;
    bool closed = false;
    FStarted = [&](TZib& zib) {
        frame = zib.Frame.Window;
        ASSERT_TRUE(frame);
        EXPECT_TRUE(frame->isVisible());
        QTimer::singleShot(1, frame, [&] { closed = frame->close(); });
    };
    EXPECT_EQ(Run({ Base(), "ann", "Secret" }), 0);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(frame.isNull());
    for (const TUiShown& shown : ShownAfterLogin())
        ADD_FAILURE() << shown.Kind.toStdString() << ": " << shown.Text.toStdString();
}

// A frame that refuses to close as often as it is told.
class TStubbornFrame : public QMainWindow {
public:
    int Refusals = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (Refusals > 0) {
            --Refusals;
            event->ignore();
            return;
        }
        QMainWindow::closeEvent(event);
    }
};

TEST_F(StartupTest, TheMessageLoopRunsUntilTheFrameCloses)
{
    for (int refusals : { 0, 1 }) {
        SCOPED_TRACE(refusals);
        QPointer<TStubbornFrame> frame;
        int closes = 0;
        FStarted = [&](TZib& zib) {
            frame = new TStubbornFrame;
            frame->Refusals = refusals;
            frame->show();
            zib.Frame.Window = frame.data();
            // Closes until the frame is gone; the loop must still run for each attempt.
            auto* timer = new QTimer(frame);
            QObject::connect(timer, &QTimer::timeout, [&] {
                if (!frame->isVisible())
                    return;
                ++closes;
                frame->close();
            });
            timer->start(1);
        };
        FUi = TScriptedUiServices();
        EXPECT_EQ(Run({ Base(), "ann", "Secret" }), 0);
        EXPECT_EQ(closes, refusals + 1);
        // Tear-down frees the frame with its runtime.
        EXPECT_TRUE(frame.isNull());
    }
}

TEST_F(StartupTest, AFrameThatIsDestroyedEndsTheLoop)
{
    QPointer<QMainWindow> frame;
    FStarted = [&](TZib& zib) {
        frame = new QMainWindow;
        frame->show();
        zib.Frame.Window = frame.data();
        QTimer::singleShot(1, frame, [&] { frame->deleteLater(); });
    };
    EXPECT_EQ(Run({ Base(), "ann", "Secret" }), 0);
    EXPECT_TRUE(frame.isNull());
}

TEST_F(StartupTest, TearDownPostsPendingEditsBeforeTheConnectionCloses)
{
    FStarted = [](TZib& zib) {
        auto* table = new TTable(zib.DM());
        table->setObjectName("customers");
        table->SetConnection(zib.Connection);
        table->SetTableName("customers");
        zib.DataSets.AddObject("customers", table);
        table->Open();
        table->Edit();
        table->FieldByName("name")->SetAsString("Acme Ltd");
    };
    ASSERT_EQ(Run({ Base(), "ann", "Secret" }), 0);
    auto db = ConnectSqlite(FDatabase);
    QSqlQuery query(db->Database());
    ASSERT_TRUE(query.exec("SELECT name FROM customers WHERE id = 1") && query.next());
    EXPECT_EQ(query.value(0).toString(), "Acme Ltd");
}

TEST_F(StartupTest, LogsInAgainstMariaDb)
{
    Tarquil::Test::MariaDbAddress address;
    TARQUIL_REQUIRE_MARIADB(address);
    TConnectionSettings admin = Tarquil::Test::MariaDbSettings(address, true);
    {
        auto db = ConnectDatabase(admin);
        db->ExecDirect("CREATE DATABASE IF NOT EXISTS tarquil_startup");
        db->ExecDirect("DROP TABLE IF EXISTS tarquil_startup.users");
        db->ExecDirect("CREATE TABLE tarquil_startup.users (userid VARCHAR(20), pwd VARCHAR(20))");
        db->ExecDirect("INSERT INTO tarquil_startup.users VALUES ('ann', 'Secret')");
    }
    // The settings file names server, database and account; the fixture adds where it listens.
    Serve(QStringLiteral("DRIVER=MYDAC\r\nSERVER=%1\r\nDATABASE=tarquil_startup\r\nUSERNAME=%2\r\n"
                         "PASSWORD=%3\r\nUNICODE=1\r\n")
              .arg(address.Host, address.User, address.Password));
    FConnect = [address](const TConnectionSettings& settings) {
        TConnectionSettings s = settings;
        s.Port = address.Port;
        s.Socket = address.Socket;
        return ConnectDatabase(s);
    };
    const struct {
        const char* User;
        const char* Password;
        int Status;
        QString Shown;
    } cases[] = {
        { "ann", "secret", 0, "" },
        { "x' OR '1'='1", "Secret", 1, "帳號錯誤" },
        { "ann", "wrong", 1, "密碼錯誤" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.User);
        FUi = TScriptedUiServices();
        FSeen.reset();
        EXPECT_EQ(Run({ Base(), c.User, c.Password }), c.Status);
        ASSERT_TRUE(FConnectSettings);
        EXPECT_EQ(FConnectSettings->Server, address.Host);
        EXPECT_EQ(FConnectSettings->Database, "tarquil_startup");
        EXPECT_EQ(FConnectSettings->UserName, address.User);
        EXPECT_TRUE(FConnectSettings->Unicode);
        const QList<TUiShown> shown = ShownAfterLogin();
        if (c.Shown.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty());
            ASSERT_TRUE(FSeen);
            EXPECT_TRUE(FSeen->Connected);
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].Text, c.Shown);
        }
    }
    auto db = ConnectDatabase(admin);
    db->ExecDirect("DROP DATABASE tarquil_startup");
}

} // namespace
} // namespace Tarquil
