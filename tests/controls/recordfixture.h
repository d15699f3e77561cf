#pragma once

#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/scripteduiservices.h"

#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace Tarquil::Test {

// Five customers in a SQLite database in memory behind a table and a source ("Harbour Foods" third,
// "Harvest Mill" fourth), a form for the controls under test, and the scripted UiServices. Public,
// so that the cases of a table can reach them.
class RecordControlTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Shows the form and makes it the active window, so that controls on it take the focus.
    void ShowForm();
    QString Name() const { return FCustomers->FieldByName(QStringLiteral("name"))->AsString(); }
    // How often the scripted services were asked to show that kind of dialog.
    int Count(const QString& kind) const;

    std::unique_ptr<TConnection> FConnection;
    std::unique_ptr<TTable> FCustomers;
    std::unique_ptr<TDataSource> FSource;
    std::unique_ptr<QWidget> FForm;
    TScriptedUiServices FUi;
    std::unique_ptr<TUiServicesScope> FUiScope;
};

// A key press and its release, sent to the widget.
void Key(QWidget* widget, int key);
// A left mouse press or release in the middle of the widget.
void Mouse(QWidget* widget, QEvent::Type type);

} // namespace Tarquil::Test
