/*
 * Fills a table of five firms and opens it behind a data source before each test, then takes it
 * all down in reverse. A helper sends single left-button events straight to a widget.
 */
#include "recordfixture.h"

#include <QApplication>
#include <QMouseEvent>

namespace Tarquil::Test {

void RecordControlTest::SetUp()
{
    FUi = TScriptedUiServices();
    ControlTest::SetUp();
    FConnection->ExecDirect(QStringLiteral("CREATE TABLE firms (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT "
                                           "NULL, kind VARCHAR(2), qty INTEGER)"));
    FConnection->ExecDirect(QStringLiteral(
        "INSERT INTO firms VALUES (1, 'Alder Trading', 'A', 1), (2, 'Bright Tea', 'B', 2),"
        " (3, 'Harbour Foods', 'C', 3), (4, 'Harvest Mill', 'Z', 4), (5, '王記茶行', NULL, NULL)"));
    FFirms = std::make_unique<TTable>();
    FFirms->SetConnection(FConnection.get());
    FFirms->SetTableName(QStringLiteral("firms"));
    FFirms->SetIndexFieldNames(QStringLiteral("id"));
    FFirms->Open();
    FSource = std::make_unique<TDataSource>();
    FSource->SetDataSet(FFirms.get());
}

void RecordControlTest::TearDown()
{
    // The order follows the pointers: the form's controls use the source and the source uses the
    // table, so each goes before what it points at.
    FForm.reset();
    FSource.reset();
    FFirms.reset();
    ControlTest::TearDown();
}

void Mouse(QWidget* widget, QEvent::Type type)
{
    const QPointF at = QRectF(widget->rect()).center();
    // Qt expects the buttons held after the event: the left one for a press, none for a release.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace Tarquil::Test
