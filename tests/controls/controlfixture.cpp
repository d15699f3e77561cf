/*
 * Builds for each control test an in-memory SQLite database, two open tables with their data
 * sources and an empty form, and tears them down again. It also gives the tests helpers that
 * activate the form, move the focus and send key events straight to a widget.
 */
#include "controlfixture.h"

#include "controls/myDBLookup.h"

#include <QApplication>
#include <QKeyEvent>

namespace Tarquil::Test {

void ControlTest::SetUp()
{
    FUiScope = std::make_unique<TUiServicesScope>(FUi);
    FConnection = ConnectSqlite(QStringLiteral(":memory:"));
    FConnection->ExecDirect(QStringLiteral(
        "CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(20), qty INTEGER, ratio DOUBLE,"
        " born DATE, vip VARCHAR(5), active BOOLEAN, note TEXT, product VARCHAR(10))"));
    // Customer 2 has nulls in qty, ratio, born, note and product; customer 3 has a null active and
    // a note that is empty but not null.
    FConnection->ExecDirect(QStringLiteral(
        "INSERT INTO customers VALUES (1, '王小明', 3, 0.5, '2024-01-31', 'Y', 1, 'first line', 'TEA'),"
        " (2, 'Bob', NULL, NULL, NULL, 'N', 0, NULL, NULL), (3, 'Carol', 7, 2, '2023-12-24', 'maybe', NULL, "
        "'', 'ABC')"));
    FConnection->ExecDirect(
        QStringLiteral("CREATE TABLE products (code VARCHAR(10) PRIMARY KEY, title VARCHAR(30))"));
    // The codes "abc" and "ABC" differ in letter case alone, so a lookup of customer 3's "ABC"
    // that ignored case could find the wrong title.
    FConnection->ExecDirect(QStringLiteral(
        "INSERT INTO products VALUES ('TEA', '烏龍茶'), ('ABACUS', 'Abacus'), ('abc', 'Letters'),"
        " ('COFFEE', 'Coffee'), ('ABC', 'Upper letters')"));
    FCustomers = std::make_unique<TTable>();
    FCustomers->SetConnection(FConnection.get());
    FCustomers->SetTableName(QStringLiteral("customers"));
    // Tests step through the customers by position and count on the order 1, 2, 3.
    FCustomers->SetIndexFieldNames(QStringLiteral("id"));
    FCustomers->Open();
    FProducts = std::make_unique<TTable>();
    FProducts->SetConnection(FConnection.get());
    FProducts->SetTableName(QStringLiteral("products"));
    FProducts->Open();
    FCustomerSource = std::make_unique<TDataSource>();
    FCustomerSource->SetDataSet(FCustomers.get());
    FProductSource = std::make_unique<TDataSource>();
    FProductSource->SetDataSet(FProducts.get());
    FForm = std::make_unique<QWidget>();
    FForm->resize(400, 300);
}

// The form goes first, because its controls are bound to the sources, and the sources go before
// their tables. The connection outlives this method and falls with the fixture.
void ControlTest::TearDown()
{
    FForm.reset();
    FCustomerSource.reset();
    FProductSource.reset();
    FCustomers.reset();
    FProducts.reset();
    FUiScope.reset();
}

void ControlTest::ShowForm()
{
    FForm->show();
    FForm->activateWindow();
    // Activation arrives through events, so they are pumped, for 100 rounds at most. A failed
    // assertion leaves this helper, not the calling test.
    for (int i = 0; i < 100 && !FForm->isActiveWindow(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(FForm->isActiveWindow());
}

void ControlTest::Focus(QWidget* control)
{
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasFocus());
}

int ControlTest::Count(const QString& kind) const
{
    int n = 0;
    for (const TUiShown& shown : FUi.Shown())
        n += shown.Kind == kind ? 1 : 0;
    return n;
}

TDBLookupCombo* ControlTest::NewProductCombo()
{
    auto* combo = new TDBLookupCombo(FForm.get());
    combo->SetDataSource(FCustomerSource.get());
    combo->SetDataField(QStringLiteral("product"));
    combo->SetLookupSource(FProductSource.get());
    combo->SetLookupField(QStringLiteral("code"));
    combo->SetLookupDisplay(QStringLiteral("code;title"));
    combo->SetDropDownCount(14);
    return combo;
}

void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

void Type(QWidget* widget, const QString& text)
{
    for (QChar c : text) {
        // Qt's key codes for letters are the upper-case ASCII codes: "a" is sent as key 0x41 with
        // the text "a". Other characters travel by their text alone.
        const char16_t u = c.toUpper().unicode();
        const int key = u < 128 ? int(u) : int(Qt::Key_unknown);
        Key(widget, key, Qt::NoModifier, QString(c));
    }
}

} // namespace Tarquil::Test
