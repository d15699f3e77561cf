/*
 * Wraps one QtSql connection and hides how the back ends differ in escaping, identifier quoting,
 * transactions and connection strings. ConnectDatabase picks the Qt driver and dialect from the
 * settings, fills in the QSqlDatabase and then calls Open, which also learns the MySQL quoting
 * mode that the escaping methods depend on. FInTransaction is the one record of an open
 * transaction, and StartTransaction, Commit, Rollback and the destructor all go by it. Failures
 * that are reported leave as EDatabaseError with a text built by SqlErrorText.
 */
#include "connection.h"

#include "platform/rtl/ansicodepage.h"
#include "platform/rtl/exceptions.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>

namespace Tarquil {

namespace {

// Numbers the connection names. QSqlDatabase keeps connections in a registry by name, and adding a
// name that exists would replace the earlier connection.
QAtomicInt connectionSerial;

void RaiseSqlError(const QSqlError& error, const QString& password = QString())
{
    throw EDatabaseError(SqlErrorText(error.databaseText(), error.driverText(), password));
}

} // namespace

QString SqlErrorText(const QString& databaseText, const QString& driverText, const QString& password)
{
    QString text = databaseText.trimmed();
    // The driver's text is added only when it says something new: "no such table" and "Unable to
    // execute" give "no such table (Unable to execute)", while a text already contained in the
    // first is not repeated.
    if (text.isEmpty())
        text = driverText.trimmed();
    else if (!driverText.trimmed().isEmpty() && !text.contains(driverText.trimmed()))
        text += QStringLiteral(" (") + driverText.trimmed() + u')';
    if (text.isEmpty())
        text = QStringLiteral("Database error");
    // The test for an empty password matters: replacing an empty string would put asterisks
    // between all the characters of the message.
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("****"));
    return text;
}

TConnection::TConnection(const QString& qtDriver, TSqlDialect dialect)
    : FConnectionName(QStringLiteral("tarquil-%1").arg(connectionSerial.fetchAndAddRelaxed(1)))
    , FQtDriver(qtDriver)
    , FDialect(dialect)
    , FCharacterSet(QStringLiteral("utf8mb4"))
{
    FDatabase = QSqlDatabase::addDatabase(qtDriver, FConnectionName);
}

TConnection::~TConnection()
{
    if (FDatabase.isOpen()) {
        if (FInTransaction)
            FDatabase.rollback();
        FDatabase.close();
    }
    // The member has to let go of the connection before removeDatabase, because Qt expects no
    // QSqlDatabase object to be using a connection that is removed.
    FDatabase = QSqlDatabase();
    QSqlDatabase::removeDatabase(FConnectionName);
}

void TConnection::Open(const QString& password)
{
    if (!FDatabase.isValid())
        throw EDatabaseError(QStringLiteral("Database driver %1 is not available").arg(FQtDriver));
    // A password given here goes straight to the driver and is not kept in the QSqlDatabase.
    // Without one, the settings already stored are used as they are, which is how the ODBC path
    // opens.
    const bool ok = password.isEmpty() ? FDatabase.open() : FDatabase.open(FDatabase.userName(), password);
    if (!ok)
        RaiseSqlError(FDatabase.lastError(), password);
    if (FDialect == TSqlDialect::MySql) {
        // The mode is read once, for the session just opened. If the query fails the flag keeps
        // its value, initially false, and backslash escaping stays in force.
        QSqlQuery query(FDatabase);
        if (query.exec(QStringLiteral("SELECT @@SESSION.sql_mode")) && query.next())
            FNoBackslashEscapes = query.value(0).toString().contains(
                QLatin1String("NO_BACKSLASH_ESCAPES"), Qt::CaseInsensitive);
    }
}

QString TConnection::EscapeText(const QString& text) const
{
    QString result;
    AppendEscapedText(result, text);
    return result;
}

void TConnection::AppendEscapedText(QString& out, QStringView text) const
{
    // Under NO_BACKSLASH_ESCAPES a backslash is an ordinary character, so \' would end the literal
    // at the quote; there only doubling the quote keeps the text inside.
    if (FDialect == TSqlDialect::MySql && !FNoBackslashEscapes)
        AppendBackslashEscaped(out, text);
    else
        AppendDoubledQuotes(out, text);
}

QString TConnection::DoubleQuotes(const QString& text)
{
    // A text without quotes comes back as a shared copy, with no new string built.
    if (!text.contains(QLatin1Char('\'')))
        return text;
    QString result;
    AppendDoubledQuotes(result, text);
    return result;
}

QString TConnection::BackslashEscape(const QString& text)
{
    QString result;
    AppendBackslashEscaped(result, text);
    return result;
}

void TConnection::AppendDoubledQuotes(QString& out, QStringView text)
{
    qsizetype from = 0;
    // Each piece is copied up to and including its quote, then one more quote follows. For O'Neil
    // the quote is at 1: "O'" and "'" are added, from becomes 2, and the tail "Neil" completes
    // O''Neil. The text must not be a view into out, whose buffer can move as it grows.
    for (qsizetype quote = text.indexOf(u'\''); quote >= 0; quote = text.indexOf(u'\'', from)) {
        out += text.mid(from, quote + 1 - from);
        out += u'\'';
        from = quote + 1;
    }
    out += text.mid(from);
}

void TConnection::AppendBackslashEscaped(QString& out, QStringView text)
{
    // Runs without a character to escape are copied whole.
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QLatin1String escaped;
        switch (text[i].unicode()) {
        case 0:
            escaped = QLatin1String("\\0");
            break;
        case '\n':
            escaped = QLatin1String("\\n");
            break;
        case '\r':
            escaped = QLatin1String("\\r");
            break;
        case 0x1A:
            escaped = QLatin1String("\\Z");
            break;
        case '\\':
            escaped = QLatin1String("\\\\");
            break;
        case '\'':
            escaped = QLatin1String("\\'");
            break;
        case '"':
            escaped = QLatin1String("\\\"");
            break;
        default:
            // This continues the for loop, so from stays put and the pending run grows by one
            // character.
            continue;
        }
        // For a'b the quote is met at i = 1: the run "a" is copied, then \', and from moves to 2
        // so that the raw quote is skipped. The tail "b" is added after the loop.
        out += text.mid(from, i - from);
        out += escaped;
        from = i + 1;
    }
    out += text.mid(from);
}

QString TConnection::QuoteIdentifier(const QString& name) const
{
    // The dot separates parts and each part is quoted alone, so db.table becomes `db`.`table` on
    // MySQL. A single name that itself contains a dot cannot be expressed, and the name must come
    // unquoted. The closing quote character is doubled inside a part, so that it cannot end the
    // identifier early.
    QStringList parts = name.split(u'.');
    for (QString& part : parts) {
        if (FDialect == TSqlDialect::MySql)
            part = u'`' + QString(part).replace(u'`', QLatin1String("``")) + u'`';
        else if (FDialect == TSqlDialect::MsSql)
            part = u'[' + QString(part).replace(u']', QLatin1String("]]")) + u']';
        else
            part = u'"' + QString(part).replace(u'"', QLatin1String("\"\"")) + u'"';
    }
    return parts.join(u'.');
}

int TConnection::ExecDirect(const QString& sql)
{
    QSqlQuery query(FDatabase);
    if (!query.exec(sql))
        RaiseSqlError(query.lastError());
    // Qt gives -1 here when the count cannot be determined or the statement is a SELECT.
    return query.numRowsAffected();
}

void TConnection::StartTransaction()
{
    // Transactions do not nest: a second start joins the open one, and the first Commit or
    // Rollback ends it for both.
    if (FInTransaction)
        return;
    if (FDialect == TSqlDialect::SQLite) {
        // Take the write lock at once, so that a held row stays ours until commit.
        QSqlQuery query(FDatabase);
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
            RaiseSqlError(query.lastError());
    } else if (!FDatabase.transaction()) {
        RaiseSqlError(FDatabase.lastError());
    }
    // Set only once the database has accepted the start, so after a failure Commit and Rollback
    // have nothing to do.
    FInTransaction = true;
}

void TConnection::Commit()
{
    if (!FInTransaction)
        return;
    FInTransaction = false;
    if (FDialect == TSqlDialect::SQLite) {
        QSqlQuery query(FDatabase);
        if (!query.exec(QStringLiteral("COMMIT")))
            RaiseSqlError(query.lastError());
    } else if (!FDatabase.commit()) {
        RaiseSqlError(FDatabase.lastError());
    }
}

void TConnection::Rollback()
{
    if (!FInTransaction)
        return;
    FInTransaction = false;
    if (FDialect == TSqlDialect::SQLite) {
        QSqlQuery query(FDatabase);
        // The result is ignored, unlike in Commit: a rollback often follows another error, and
        // raising a second one would hide the first.
        query.exec(QStringLiteral("ROLLBACK"));
    } else {
        FDatabase.rollback();
    }
}

QString OdbcValue(const QString& value)
{
    // For example a;b}c becomes {a;b}}c}, which an ODBC driver manager reads back as one value.
    return u'{' + QString(value).replace(u'}', QLatin1String("}}")) + u'}';
}

QString MsSqlConnectionString(const TConnectionSettings& settings)
{
    QString text = QStringLiteral("DRIVER={FreeTDS};SERVER=") + OdbcValue(settings.Server);
    // With port 0 the key is left out altogether, so that the driver uses its default.
    if (settings.Port > 0)
        text += QStringLiteral(";PORT=") + OdbcValue(QString::number(settings.Port));
    text += QStringLiteral(";DATABASE=") + OdbcValue(settings.Database);
    text += QStringLiteral(";UID=") + OdbcValue(settings.UserName);
    text += QStringLiteral(";PWD=") + OdbcValue(settings.Password);
    text += QStringLiteral(";ClientCharset={UTF-8};MARS_Connection={Yes}");
    return text;
}

QString OdbcDsnConnectionString(const TConnectionSettings& settings)
{
    QString text = QStringLiteral("DSN=") + OdbcValue(settings.Database);
    // Without a user name neither key is written, even if a password is set, which leaves the
    // account to the data source's own definition.
    if (!settings.UserName.isEmpty()) {
        text += QStringLiteral(";UID=") + OdbcValue(settings.UserName);
        text += QStringLiteral(";PWD=") + OdbcValue(settings.Password);
    }
    return text;
}

QString MySqlCharacterSet(int codePage)
{
    // These are MySQL's own names, which do not always follow the code page number: its latin1 is
    // in fact code page 1252. A page that is not listed falls back to latin1 as well.
    switch (codePage) {
    case 950:
        return QStringLiteral("big5");
    case 936:
        return QStringLiteral("gbk");
    case 932:
        return QStringLiteral("cp932");
    case 949:
        return QStringLiteral("euckr");
    case 874:
        return QStringLiteral("tis620");
    case 1250:
        return QStringLiteral("cp1250");
    case 1251:
        return QStringLiteral("cp1251");
    case 1252:
        return QStringLiteral("latin1");
    case 1253:
        return QStringLiteral("greek");
    case 1254:
        return QStringLiteral("latin5");
    case 1255:
        return QStringLiteral("hebrew");
    case 1256:
        return QStringLiteral("cp1256");
    case 1257:
        return QStringLiteral("cp1257");
    case 65001:
        return QStringLiteral("utf8mb4");
    default:
        return QStringLiteral("latin1");
    }
}

bool IsSqliteFileName(const QString& database)
{
    // "data/app" counts as a file because of the slash and "App.DB" because of its ending, whereas
    // plain "Orders" is taken as a data source name.
    return database.contains(u'/') || database.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)
        || database.endsWith(QLatin1String(".sqlite"), Qt::CaseInsensitive)
        || database.endsWith(QLatin1String(".sqlite3"), Qt::CaseInsensitive);
}

std::unique_ptr<TConnection> ConnectSqlite(const QString& fileName)
{
    auto connection = std::make_unique<TConnection>(QStringLiteral("QSQLITE"), TSqlDialect::SQLite);
    connection->Database().setDatabaseName(fileName);
    // If Open throws, the unique_ptr destroys the connection, and its destructor takes the name
    // out of Qt's registry again.
    connection->Open();
    return connection;
}

std::unique_ptr<TConnection> ConnectDatabase(const TConnectionSettings& settings)
{
    // Driver names are compared with letter case, so "mydac" would not match below and would be
    // treated as the local engine. Callers must be ready for the null pointer returned here.
    if (settings.Driver == QLatin1String("DBX"))
        return nullptr;
    std::unique_ptr<TConnection> connection;
    if (settings.Driver == QLatin1String("MYDAC")) {
        connection = std::make_unique<TConnection>(QStringLiteral("QMYSQL"), TSqlDialect::MySql);
        // A reference to the connection's own handle; the settings must all be in it before Open,
        // since they take effect only on opening.
        QSqlDatabase& db = connection->Database();
        db.setHostName(settings.Server);
        db.setDatabaseName(settings.Database);
        db.setUserName(settings.UserName);
        if (settings.Port > 0)
            db.setPort(settings.Port);
        // Affected rows count matched rows, so that an update that changes nothing is no failure.
        QString options = QStringLiteral("CLIENT_FOUND_ROWS=1");
        if (!settings.Socket.isEmpty())
            options += QStringLiteral(";UNIX_SOCKET=") + settings.Socket;
        db.setConnectOptions(options);
        // The driver speaks UTF-8 to the server in either case; the server converts to the columns'
        // character sets. Without UNICODE the code page's character set is recorded for the edges.
        connection->SetCharacterSet(settings.Unicode ? QStringLiteral("utf8mb4")
                                                     : MySqlCharacterSet(AnsiCodePage::System().Number()));
        connection->Open(settings.Password);
        return connection;
    }
    // For MSDAC the value is a database name on the server, so one ending in ".db" must not be
    // opened as a local file.
    if (IsSqliteFileName(settings.Database) && settings.Driver != QLatin1String("MSDAC"))
        return ConnectSqlite(settings.Database);
    // ODBC: the password travels inside the connection string, so it is scrubbed from any error.
    const bool msSql = settings.Driver == QLatin1String("MSDAC");
    connection = std::make_unique<TConnection>(
        QStringLiteral("QODBC"), msSql ? TSqlDialect::MsSql : TSqlDialect::Odbc);
    connection->Database().setDatabaseName(
        msSql ? MsSqlConnectionString(settings) : OdbcDsnConnectionString(settings));
    try {
        connection->Open();
    } catch (const EDatabaseError& e) {
        // Open was given no password and so could not mask it. The finished message goes through
        // SqlErrorText once more, with an empty driver text so that nothing but the password
        // changes.
        throw EDatabaseError(SqlErrorText(e.Message(), QString(), settings.Password));
    }
    return connection;
}

} // namespace Tarquil
