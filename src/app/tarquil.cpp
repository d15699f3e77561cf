#include "tarquil.h"

#include "expr/inputquerymulti.h"
#include "expr/mysys.h"
#include "platform/db/datamod.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/net/transfer.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/stringlist.h"
#include "platform/store/serverlist.h"
#include "platform/store/userstore.h"
#include "platform/ui/componentregistry.h"
#include "platform/ui/guarded.h"
#include "platform/ui/uiservices.h"
#include "runtime/logsink.h"
#include "runtime/myzib.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace Tarquil {

namespace {

const QString ServerListName = QStringLiteral("tarquil");
const QString DataSnapName = QStringLiteral("datasnap");

void Say(const QString& text)
{
    Ui().ShowMessage(text);
}

// The user's key, created when missing.
void OpenStore(TUserStore& store)
{
    if (!store.Open())
        throw EUserStoreError(QStringLiteral("Failed to create key \\Software\\Halvorn"));
}

// Ends the loop once the frame is gone or has closed (a refused close keeps it running).
class TFrameWatch : public QObject {
public:
    TFrameWatch(QMainWindow* frame, QEventLoop& loop)
        : FFrame(frame)
        , FLoop(loop)
    {
        connect(frame, &QObject::destroyed, &loop, &QEventLoop::quit);
        frame->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Identity only: the frame may be in the middle of its destruction here.
        if (watched == FFrame && event->type() == QEvent::Close) {
            QPointer<QWidget> frame = static_cast<QWidget*>(watched);
            QPointer<QEventLoop> loop = &FLoop;
            // Whether the close went through is known only after the frame has handled it.
            QTimer::singleShot(0, &FLoop, [frame, loop] {
                if (loop && (!frame || !frame->isVisible()))
                    loop->quit();
            });
        }
        return false;
    }

private:
    const QObject* FFrame;
    QEventLoop& FLoop;
};

void RunMessageLoop(TZib& zib)
{
    QPointer<QMainWindow> frame = zib.Frame.Window;
    if (!frame || !frame->isVisible())
        return;
    QEventLoop loop;
    TFrameWatch watch(frame, loop);
    loop.exec();
}

// Deferred deletions that the closing windows posted (tabbed runtimes free themselves so).
void FlushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What start-up keeps from the settings file.
struct TStartSettings {
    TConnectionSettings Connection;
    QString FontName, FontSize, DateFormat;
};

TStartSettings ParseSettings(const TStringList& settings)
{
    TStartSettings kept;
    for (int i = 0; i < settings.Count(); ++i) {
        const QString name = settings.Names(i).toUpper();
        const QString value = settings.ValueFromIndex(i);
        if (name == QLatin1String("DRIVER"))
            kept.Connection.Driver = value;
        else if (name == QLatin1String("SERVER"))
            kept.Connection.Server = value;
        else if (name == QLatin1String("DATABASE"))
            kept.Connection.Database = value;
        else if (name == QLatin1String("USERNAME"))
            kept.Connection.UserName = value;
        else if (name == QLatin1String("PASSWORD"))
            kept.Connection.Password = value;
        else if (name == QLatin1String("FONTNAME"))
            kept.FontName = value;
        else if (name == QLatin1String("FONTSIZE"))
            kept.FontSize = value;
        else if (name == QLatin1String("UNICODE"))
            kept.Connection.Unicode = true;
        else if (name == QLatin1String("DATEFORMAT")) {
            kept.DateFormat = value;
            ApplyDateFormat(value);
        }
    }
    return kept;
}

// True when `userName` is a row of `users` whose `pwd` equals `password`, letter case ignored.
// Shows why not.
bool CheckUser(TConnection* connection, const QString& userName, const QString& password)
{
    std::optional<QString> stored;
    if (connection != nullptr) {
        TQuery query;
        query.SetConnection(connection);
        query.SetSQL(QStringLiteral("SELECT pwd FROM users WHERE userid = ?"));
        query.SetParamCheck(true);
        query.SetParams({ Value(userName) });
        query.Open();
        if (!query.IsEmpty()) {
            query.First();
            stored = query.Fields(0)->AsString();
        }
    }
    if (!stored) {
        Say(QStringLiteral("帳號錯誤"));
        return false;
    }
    if (stored->toUpper() != password.toUpper()) {
        Say(QStringLiteral("密碼錯誤"));
        return false;
    }
    return true;
}

int RunStartup(const TTarquilServices& services)
{
    TUserStore& store = *services.Store;

    // The server list and the value kept beside it.
    OpenStore(store);
    const QString oldServers
        = store.ValueExists(ServerListName) ? store.ReadString(ServerListName) : QString();
    store.Close();

    // The login.
    QStringList values = { oldServers, QString(), QString() };
    const QStringList prompts
        = { QStringLiteral("Computer"), QStringLiteral("Username"), QChar(31) + QStringLiteral("Password") };
    if (!InputQueryMulti(QStringLiteral("Login to Tarquil"), prompts, values))
        return 1;
    const QString computer = values[0];
    const QString userName = values[1];
    const QString password = values[2];

    // The settings file from the first address.
    int pos = 1;
    const QString base = GetToken(computer, QStringLiteral(";"), pos);
    const QString settingsText = services.GetUrlText(base + QStringLiteral("tarquil.ini"));
    if (settingsText.isEmpty()) {
        Say(QStringLiteral("Failed to connect to ") + RedactUrl(base));
        return 1;
    }

    // The typed address goes in front of the list.
    // Read again under the store's lock and merged, so that logins running at the same time keep each
    // other's new addresses; the value beside the list is written back as the store holds it now.
    if (computer != oldServers) {
        OpenStore(store);
        store.UpdateString(ServerListName,
            [&](const QString& current) { return MergeServerList(computer, oldServers, current); });
        store.UpdateString(DataSnapName, [](const QString& current) { return current; });
        store.Close();
    }

    // The settings; a key written twice holds its last value for every reader.
    TStringList& settings = Settings();
    settings.SetText(settingsText);
    KeepLastValues(settings);
    const TStartSettings kept = ParseSettings(settings);

    // The values start-up derives.
    settings.SetValues(QStringLiteral("IP"), base);
    settings.SetValues(QStringLiteral("USERNAME"), userName);
    settings.SetValues(QStringLiteral("PASSWORD"), password);
    if (kept.FontName.isEmpty())
        settings.SetValues(QStringLiteral("FONTNAME"), QStringLiteral("Default"));
    if (kept.FontSize.isEmpty())
        settings.SetValues(QStringLiteral("FONTSIZE"), QStringLiteral("10"));
    settings.SetValues(QStringLiteral("EditMask"), EditMask(kept.DateFormat));

    if (userName.isEmpty() || password.isEmpty())
        return 1;

    // The application and its data module.
    // The title is the application's name (message boxes read it as the display name); a display
    // name of its own would be appended to every window title by Qt.
    QCoreApplication::setApplicationName(QStringLiteral("HalvornERP"));
    auto dataModule = std::make_unique<TDM>();
    dataModule->setObjectName(QStringLiteral("DM"));
    RegisterApplicationComponent(dataModule.get());

    // The connection; the runtime below is freed before it (its pending edits are posted).
    std::unique_ptr<TConnection> connection;
    try {
        connection = services.Connect(kept.Connection);
    } catch (const EDatabaseError& error) {
        Say(QStringLiteral("Database Engine Error: ") + error.Message());
        return 1;
    }
    // What the connection says of itself (a reopened session) goes to the runtime's log.
    if (connection)
        connection->SetLog([](const QString& line) { WriteLogLine(line); });

    // The user.
    if (!CheckUser(connection.get(), userName, password))
        return 1;

    // The start document and the template.
    const QString documentUrl = base + QStringLiteral("tarquil.wml");
    const QString document = services.GetUrlText(documentUrl);
    if (document.isEmpty()) {
        Say(QStringLiteral("Failed to connect to ") + RedactUrl(documentUrl));
        return 1;
    }
    const QString style = services.GetUrlText(base + QStringLiteral("tarquil.htm"));

    // The first runtime.
    struct TRuntimeRelease {
        std::unique_ptr<TZib> Zib;
        ~TRuntimeRelease()
        {
            FlushDeferredDeletes();
            const QPointer<QMainWindow> frame = Zib ? Zib->Frame.Window : nullptr;
            Zib.reset();
            // The frame has no owner of its own once its runtime is gone.
            delete frame.data();
            FlushDeferredDeletes();
        }
    } runtime;
    runtime.Zib = std::make_unique<TZib>();
    TZib& zib = *runtime.Zib;
    zib.FCaption = QStringLiteral("Tarquil");
    zib.FFormStyle = QStringLiteral("XYZ");
    zib.FStyle = style;
    zib.TakeSettings();
    zib.Connection = connection.get();
    zib.Store = services.Store;
    zib.LoadFromString(document);
    zib.Run();
    if (services.Started)
        services.Started(zib);

    // Until the frame closes.
    RunMessageLoop(zib);
    return 0;
}

} // namespace

QString EditMask(const QString& dateFormat)
{
    QString mask = dateFormat;
    for (QChar& c : mask)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
            c = u'9';
    return QLatin1Char('!') + mask + QStringLiteral(";1;");
}

void KeepLastValues(TStringList& list)
{
    QHash<QString, int> seen;
    for (int i = list.Count() - 1; i >= 0; --i) {
        const QString& line = list.Strings(i);
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).toUpper();
        if (seen.contains(key))
            list.Delete(i);
        else
            seen.insert(key, i);
    }
}

int Tarquil(const TTarquilServices& services)
{
    std::optional<TUiServicesScope> scope;
    if (services.Ui != nullptr)
        scope.emplace(*services.Ui);
    try {
        return RunStartup(services);
    } catch (...) {
        ReportException(std::current_exception());
        return 1;
    }
}

} // namespace Tarquil
