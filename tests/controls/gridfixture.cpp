/*
 * Creates an SQLite database in a temporary folder for each test, opens its two tables and shows a
 * grid over the lines, then turns cell positions and text into mouse and key events. FLines feeds
 * FSource, which feeds the grid; FCustomers serves the lookup column. The helpers deliver events
 * with sendEvent, so the widget has handled them when the helper returns, while posted work waits
 * for Settle.
 */
#include "gridfixture.h"

#include "platform/db/field.h"

#include <QHeaderView>
#include <QSqlQuery>

namespace Tarquil::Test {

void GridTest::SetUp()
{
    ASSERT_TRUE(FDir.isValid());
    FConnection = ConnectSqlite(FDir.filePath(QStringLiteral("grid.db")));
    Exec(QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY, cname VARCHAR(20))"));
    // The ids go in as 1, 10, 11, 2, which is how they sort as text; as numbers they sort 1, 2,
    // 10, 11, so a test can tell the two orders apart.
    Exec(QStringLiteral("INSERT INTO customers VALUES (1, '台北商行'), (10, '高雄貿易'), (11, 'Kaohsiung'),"
                        " (2, 'Tainan Tea')"));
    Exec(QStringLiteral("CREATE TABLE lines (id INTEGER PRIMARY KEY, item VARCHAR(20), qty INTEGER,"
                        " done BOOLEAN, flag VARCHAR(10), cust INTEGER)"));
    // The rows mix true, false and NULL in done, several spellings of a flag, and a quantity of 0.
    // The last column matches an existing customer in each row.
    Exec(QStringLiteral(
        "INSERT INTO lines VALUES (1, '烏龍茶', 2, 1, 'yes', 1), (2, 'green tea', 1, 0, '1', 10),"
        " (3, 'jasmine', 7, NULL, 'TRUE', 11), (4, 'oolong', 0, 1, NULL, 2)"));
    FCustomers = new TTable(&FModule);
    FCustomers->SetName(QStringLiteral("customers"));
    FCustomers->SetConnection(FConnection.get());
    FCustomers->SetTableName(QStringLiteral("customers"));
    FCustomers->SetIndexFieldNames(QStringLiteral("id"));
    FCustomers->Open();
    FLines = new TTable(&FModule);
    FLines->SetName(QStringLiteral("lines"));
    FLines->SetConnection(FConnection.get());
    FLines->SetTableName(QStringLiteral("lines"));
    FLines->SetIndexFieldNames(QStringLiteral("id"));
    FLines->Open();
    FSource = new TDataSource(&FModule);
    FSource->SetDataSet(FLines);
    // Put in place before the grid exists, so that dialogs raised while it is being set up already
    // go to FUi.
    FUiScope = std::make_unique<TUiServicesScope>(FUi);
    FWindow = std::make_unique<QWidget>();
    FWindow->resize(600, 300);
    FGrid = new TmyDBGrid(FWindow.get());
    FGrid->setObjectName(QStringLiteral("A1"));
    FGrid->setGeometry(0, 0, 600, 300);
    // Connected before the data source is set, so log lines from the binding are caught too.
    FGrid->OnLog = [this](QObject*, const QString& line) { FLog << line; };
    FGrid->SetDataSource(FSource);
    FWindow->show();
    FGrid->setFocus();
    Settle();
}

// The window goes first, and the grid with it, while the scripted services and tables still exist.
// The members that remain are destroyed in reverse order of declaration: the module, then the
// connection, then the folder holding the database.
void GridTest::TearDown()
{
    FWindow.reset();
    FUiScope.reset();
}

void GridTest::Exec(const QString& sql)
{
    FConnection->ExecDirect(sql);
}

void GridTest::Reopen()
{
    FLines->Close();
    FLines->Open();
}

TmyColumn* GridTest::AddColumn(const QString& field, TmyColumnButtonStyle style)
{
    TmyColumn* column = FGrid->Columns()->Add();
    column->SetFieldName(field);
    column->SetButtonStyle(style);
    return column;
}

TmyColumn* GridTest::AddLookupColumn()
{
    TmyColumn* column = AddColumn(QStringLiteral("cust"), cbsLookup);
    column->SetLookupDataSet(FCustomers);
    column->SetLookupKeyFields(QStringLiteral("id"));
    column->SetLookupResultField(QStringLiteral("id;cname"));
    column->SetKeyFields(QStringLiteral("cust"));
    column->SetDropDownWidth(220);
    return column;
}

// Row and column are the model's. The cell has to exist, since an invalid index has no rectangle
// to take a centre from.
QPoint GridTest::CellCentre(int row, int col) const
{
    return FGrid->visualRect(FGrid->model()->index(row, col)).center();
}

void GridTest::Click(int row, int col, Qt::KeyboardModifiers modifiers)
{
    QWidget* viewport = FGrid->viewport();
    const QPointF at(CellCentre(row, col));
    const QPointF global(viewport->mapToGlobal(at.toPoint()));
    // Sent to the viewport, which is where an item view receives its mouse events. The buttons
    // argument is the state after the event: left is held on the press, nothing on the release.
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(viewport, &release);
}

void GridTest::Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // The text the keyboard gives the keys that type a control character.
    QString typed = text;
    // Shift still gets the text, Ctrl and Alt do not: Return alone becomes "\r", Ctrl+Return stays
    // empty. A text given by the caller is kept.
    if (typed.isEmpty() && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            typed = QStringLiteral("\r");
        else if (key == Qt::Key_Escape)
            typed = QStringLiteral("\x1b");
        else if (key == Qt::Key_Space)
            typed = QStringLiteral(" ");
    }
    QKeyEvent event(QEvent::KeyPress, key, modifiers, typed);
    QApplication::sendEvent(target, &event);
}

void GridTest::Key(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // Looked up for each key, so once a key has opened an editor that takes the focus, the next
    // one goes to that editor.
    QWidget* target = QApplication::focusWidget();
    Press(target ? target : FGrid, key, modifiers, text);
}

void GridTest::Type(const QString& text)
{
    // Gives letters the key code of their capital: "g" is Key_A + 6 = Key_G, while "5" uses its
    // own code, 53. The text keeps its case, and Shift is not reported for capitals.
    for (const QChar c : text)
        Key(c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : int(c.unicode()), Qt::NoModifier,
            QString(c));
}

void GridTest::Settle()
{
    QApplication::processEvents();
}

} // namespace Tarquil::Test
