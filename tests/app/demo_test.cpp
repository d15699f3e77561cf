#include "app/tarquil.h"
#include "expr/mysys.h"
#include "forms/tabset.h"
#include "platform/rtl/formatsettings.h"
#include "platform/store/userstore.h"
#include "platform/ui/scripteduiservices.h"
#include "qstringprint.h"
#include "runtime/myzib.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <sqlite3.h>

namespace Tarquil {
namespace {

// The demo as scripts/demo lays it out: its documents in a folder reached by file://, its settings
// naming a database made from its schema.
class DemoTest : public testing::Test {
protected:
    DemoTest()
    {
        FOldState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", FDir.filePath(QStringLiteral("state")).toUtf8());
        ResetFormatSettings();
        Settings().Clear();
        const QDir demo(QStringLiteral(TARQUIL_DEMO_DIR));
        const QString site = FDir.filePath(QStringLiteral("site"));
        QDir().mkpath(site);
        for (const QString& name : demo.entryList({ "*.wml", "*.htm", "*.png" }, QDir::Files))
            QFile::copy(demo.filePath(name), site + u'/' + name);
        const QString database = FDir.filePath(QStringLiteral("demo.db"));
        QFile ini(demo.filePath(QStringLiteral("tarquil.ini")));
        EXPECT_TRUE(ini.open(QIODevice::ReadOnly));
        QString settings = QString::fromUtf8(ini.readAll());
        settings.replace(QRegularExpression(QStringLiteral("(?m)^DATABASE=.*$")), "DATABASE=" + database);
        QFile out(site + QStringLiteral("/tarquil.ini"));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(settings.toUtf8());
        out.close();

        QFile schema(demo.filePath(QStringLiteral("schema.sql")));
        EXPECT_TRUE(schema.open(QIODevice::ReadOnly));
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(database.toUtf8().constData(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);

        FBase = QUrl::fromLocalFile(site + u'/').toString();
        FStore = std::make_unique<TUserStore>(FDir.filePath(QStringLiteral("config/Halvorn/user.ini")));
        FShots = qEnvironmentVariable("TARQUIL_SHOTS_DIR");
    }
    ~DemoTest() override
    {
        Settings().Clear();
        ResetFormatSettings();
        qputenv("XDG_STATE_HOME", FOldState);
    }

    // With TARQUIL_SHOTS_DIR set, the window is saved there as a picture to look at.
    void Shot(QWidget* window, const QString& name)
    {
        if (FShots.isEmpty() || window == nullptr)
            return;
        QDir().mkpath(FShots);
        window->grab().save(FShots + u'/' + name + QStringLiteral(".png"));
    }

    // Declared first and so destroyed last: the folder is removed after the store, whose file lies
    // in it.
    QTemporaryDir FDir;
    QByteArray FOldState;
    QString FBase;
    QString FShots;
    TScriptedUiServices FUi;
    std::unique_ptr<TUserStore> FStore;
};

// Collects the menu's document entries at any depth, in menu order. An action with a submenu is
// entered and not counted itself; a leaf counts when its Hint ends in ".wml", in lower case.
QList<QAction*> DocumentItems(QMenuBar* bar)
{
    QList<QAction*> items;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu())
                walk(action->menu());
            else if (action->property("Hint").toString().endsWith(QLatin1String(".wml")))
                items.append(action);
        }
    };
    for (QAction* action : bar->actions())
        if (action->menu())
            walk(action->menu());
    return items;
}

// The text has to match in full. Hidden buttons are searched too, the first match is returned, and
// nullptr means there is none.
QAbstractButton* ButtonNamed(QWidget* root, const QString& text)
{
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// The texts of the labels on the line of `first` (same parent, same top), left to right.
QString LineText(const QLabel* first)
{
    QList<const QLabel*> line;
    for (const QLabel* label : first->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->y() == first->y())
            line.append(label);
    std::sort(line.begin(), line.end(), [](const QLabel* a, const QLabel* b) { return a->x() < b->x(); });
    QString text;
    for (const QLabel* label : line)
        text += label->text();
    return text;
}

// The line of the first label whose text starts so, in `window`.
QString LineStartingWith(const QWidget* window, const QString& start)
{
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->text().startsWith(start))
            return LineText(label);
    return QStringLiteral("(no label starting with %1)").arg(start);
}

TEST_F(DemoTest, TheDemoLogsInAndOpensEveryDocument)
{
    bool started = false;
    int tabs = 0;
    int documents = -1;
    QString detailText;
    QString reminder;
    QMap<QString, const QWidget*> windows;
    QStringList lines;
    FUi.AnswerDialog([&](QDialog& login) {
        const QStringList texts = { FBase, "demo", "demo" };
        int i = 0;
        for (QLabel* label : login.findChildren<QLabel*>()) {
            if (auto* edit = qobject_cast<QLineEdit*>(label->buddy()))
                edit->setText(texts.value(i++));
            else if (auto* combo = qobject_cast<QComboBox*>(label->buddy()))
                combo->setEditText(texts.value(i++));
        }
        Shot(&login, "1-login");
        login.accept();
    });
    TTarquilServices services;
    services.Ui = &FUi;
    services.Store = FStore.get();
    services.GetUrlText = [](const QString& url) { return GetUrlText(url); };
    services.Connect = [](const TConnectionSettings& settings) { return ConnectDatabase(settings); };
    services.Started = [&](TZib& zib) {
        started = true;
        QMainWindow* frame = zib.Frame.Window;
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(zib.Frame.MainMenu);
        const QList<QAction*> items = DocumentItems(zib.Frame.MainMenu);
        ASSERT_FALSE(items.isEmpty());
        documents = int(items.size());
        Shot(frame, "2-frame");
        if (!FShots.isEmpty()) {
            // The open menu is a window of its own: the screen holds both.
            QMenu* menu = zib.Frame.MainMenu->actions().value(0)->menu();
            menu->popup(frame->mapToGlobal(QPoint(0, zib.Frame.MainMenu->height())));
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            frame->screen()->grabWindow(0).save(FShots + QStringLiteral("/2-menu.png"));
            menu->hide();
        }
        for (QAction* item : items) {
            item->trigger();
            QCoreApplication::processEvents();
            Shot(frame, "3-" + item->property("Hint").toString().section('.', 0, 0));
        }
        ASSERT_TRUE(zib.Frame.TabSet);
        tabs = zib.Frame.TabSet->count();
        for (int i = 0; i < tabs; ++i)
            if (const QWidget* window = zib.Frame.TabSet->TabWindow(i))
                windows.insert(window->windowTitle(), window);

        // The buttons document: its Detail button opens the modal card, whose Back closes it.
        QAbstractButton* detail = ButtonNamed(frame, QStringLiteral("明細 Detail"));
        ASSERT_NE(detail, nullptr);
        FUi.AnswerDialog([&](QDialog& card) {
            Shot(&card, "4-modal");
            detailText = card.windowTitle();
            if (QAbstractButton* back = ButtonNamed(&card, QStringLiteral("返回 Back")))
                back->click();
        });
        detail->click();
        QCoreApplication::processEvents();
        if (!FShots.isEmpty()) {
            // The timer button opens the reminder card three seconds later.
            FUi.AnswerDialog([&](QDialog& card) {
                Shot(&card, "5-timer");
                reminder = card.windowTitle();
            });
            ButtonNamed(frame, QStringLiteral("三秒提醒 Timer"))->click();
            QElapsedTimer wait;
            wait.start();
            while (reminder.isEmpty() && wait.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_EQ(reminder, QStringLiteral("提醒 Reminder"));
        }
        // Lines whose texts are split over labels read as the documents write them.
        if (const QWidget* pages = windows.value(QStringLiteral("分頁 Pages")))
            lines.append(LineStartingWith(pages, QStringLiteral("第三頁")));
        if (const QWidget* customers = windows.value(QStringLiteral("客戶與訂單 Customers and orders"))) {
            lines.append(LineStartingWith(customers, QStringLiteral("訂單 Orders")));
            lines.append(LineStartingWith(customers, QStringLiteral("明細 Lines")));
        }
        QTimer::singleShot(0, frame, [frame] { frame->close(); });
    };
    EXPECT_EQ(Tarquil(services), 0);
    EXPECT_TRUE(started);
    // One tab per document of the menu.
    EXPECT_EQ(tabs, documents);
    EXPECT_EQ(detailText, QStringLiteral("明細 Detail"));
    EXPECT_EQ(lines,
        QStringList({ QStringLiteral("第三頁：notes on the third sheet"), QStringLiteral("訂單 Orders"),
            QStringLiteral("明細 Lines (1-10 units)") }));
    for (const TUiShown& shown : FUi.Shown())
        EXPECT_EQ(shown.Kind, "dialog") << shown.Text.toStdString();
}

} // namespace
} // namespace Tarquil
