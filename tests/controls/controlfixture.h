#pragma once

#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/table.h"
#include "platform/ui/scripteduiservices.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace Tarquil {
class TDBLookupCombo;
}

namespace Tarquil::Test {

// Customers and products in a SQLite database in memory, each behind a table and a source, and a
// shown, active form for the controls under test; the scripted UiServices records what is shown.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Shows the form and makes it the active window, so that controls on it take the focus.
    void ShowForm();
    // Moves the focus onto the control as Tab would.
    void Focus(QWidget* control);
    TField* Customer(const char* field) const { return FCustomers->FieldByName(QString::fromLatin1(field)); }
    int Count(const QString& kind) const;
    // A lookup combo on the form, on the customers' product, over the products keyed and shown by
    // their code and listing code and title (text mode), 14 rows at the most.
    TDBLookupCombo* NewProductCombo();

    std::unique_ptr<TConnection> FConnection;
    std::unique_ptr<TTable> FCustomers;
    std::unique_ptr<TTable> FProducts;
    std::unique_ptr<TDataSource> FCustomerSource;
    std::unique_ptr<TDataSource> FProductSource;
    std::unique_ptr<QWidget> FForm;
    TScriptedUiServices FUi;
    std::unique_ptr<TUiServicesScope> FUiScope;
};

// Key events as the keyboard sends them: a press with the key's text, then the release.
void Key(
    QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
void Type(QWidget* widget, const QString& text);

} // namespace Tarquil::Test
