#include "recordfixture.h"

#include "platform/db/field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace Tarquil::Test {

void RecordControlTest::SetUp()
{
    FUi = TScriptedUiServices();
    FUiScope = std::make_unique<TUiServicesScope>(FUi);
    FConnection = ConnectSqlite(QStringLiteral(":memory:"));
    FConnection->ExecDirect(QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY,"
                                           " name VARCHAR(40) NOT NULL, kind VARCHAR(2), qty INTEGER)"));
    FConnection->ExecDirect(QStringLiteral(
        "INSERT INTO customers VALUES (1, 'Alder Trading', 'A', 1), (2, 'Bright Tea', 'B', 2),"
        " (3, 'Harbour Foods', 'C', 3), (4, 'Harvest Mill', 'Z', 4), (5, '王記茶行', NULL, NULL)"));
    FCustomers = std::make_unique<TTable>();
    FCustomers->SetConnection(FConnection.get());
    FCustomers->SetTableName(QStringLiteral("customers"));
    FCustomers->SetIndexFieldNames(QStringLiteral("id"));
    FCustomers->Open();
    FSource = std::make_unique<TDataSource>();
    FSource->SetDataSet(FCustomers.get());
    FForm = std::make_unique<QWidget>();
    FForm->resize(640, 300);
}

void RecordControlTest::TearDown()
{
    FForm.reset();
    FSource.reset();
    FCustomers.reset();
    FUiScope.reset();
}

void RecordControlTest::ShowForm()
{
    FForm->show();
    FForm->activateWindow();
    for (int i = 0; i < 100 && !FForm->isActiveWindow(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(FForm->isActiveWindow());
}

int RecordControlTest::Count(const QString& kind) const
{
    int n = 0;
    for (const TUiShown& shown : FUi.Shown())
        n += shown.Kind == kind ? 1 : 0;
    return n;
}

void Key(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void Mouse(QWidget* widget, QEvent::Type type)
{
    const QPointF at = QRectF(widget->rect()).center();
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace Tarquil::Test
