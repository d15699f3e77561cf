/*
 * Wraps one Qt SQL connection and runs statements on it for the MySQL, SQLite, SQL Server and ODBC
 * dialects, raising failures as EDatabaseError. Statements pass through BeforeStatement, which
 * closes the last kept result and, for MySQL, reports a lost transaction, reopens a lost session
 * and checks the packet size. Failures go to NoteFailure, which may mark the session lost, and
 * then to RaiseFailure, which builds the message. FLost, FInTransaction and FTransactionLost carry
 * the state of the session between calls. ConnectDatabase at the end picks the driver and opens
 * the connection from the settings.
 */
#include "connection.h"

#include "mysqlclient_p.h"
#include "platform/rtl/ansicodepage.h"
#include "platform/rtl/exceptions.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace Tarquil {

namespace {

// Numbers the connections of the whole process: Qt finds a connection by its name, and adding a
// second one under the same name would replace the first.
QAtomicInt connectionSerial;

// Pass the password when the driver's text may quote it; SqlErrorText then masks it.
void RaiseSqlError(const QSqlError& error, const QString& password = QString())
{
    throw EDatabaseError(SqlErrorText(error.databaseText(), error.driverText(), password));
}

// The bytes a text takes in UTF-8, as the driver sends it.
qint64 Utf8Size(QStringView text)
{
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // A surrogate pair is one character of four bytes, so its second half is skipped. A
            // lone surrogate falls through to three bytes. One Latin letter, one Cyrillic letter
            // and one euro sign give 1 + 2 + 3 = 6.
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

const QString LostTransaction
    = QStringLiteral("The connection to the database was lost; the transaction was rolled back");

} // namespace

TDatabaseTimeouts& DatabaseTimeouts()
{
    // One set for the process. ConnectDatabase copies the values into the connect options, so a
    // change affects connections made afterwards, not those already configured.
    static TDatabaseTimeouts timeouts;
    return timeouts;
}

QString CharacterSetChangeRefused()
{
    return QStringLiteral("Changing the connection's character set is not supported");
}

QString SqlErrorText(const QString& databaseText, const QString& driverText, const QString& password)
{
    // The server's text leads and the driver's follows in brackets unless it is already contained:
    // "no such table" with "Unable to execute" gives "no such table (Unable to execute)". With
    // both empty a general text stands in, so the message is never blank.
    QString text = databaseText.trimmed();
    if (text.isEmpty())
        text = driverText.trimmed();
    else if (!driverText.trimmed().isEmpty() && !text.contains(driverText.trimmed()))
        text += QStringLiteral(" (") + driverText.trimmed() + u')';
    if (text.isEmpty())
        text = QStringLiteral("Database error");
    // The test for an empty password is needed: replacing an empty string would put asterisks
    // between all the characters.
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
    // The order matters. Kept queries belong to the open session and go first; FDatabase is then
    // emptied, because removeDatabase expects that no QSqlDatabase object or query still uses the
    // name.
    DropKept();
    if (FDatabase.isOpen()) {
        if (FInTransaction)
            FDatabase.rollback();
        FDatabase.close();
    }
    FDatabase = QSqlDatabase();
    QSqlDatabase::removeDatabase(FConnectionName);
}

void TConnection::Open(const QString& password)
{
    if (!FDatabase.isValid())
        throw EDatabaseError(QStringLiteral("Database driver %1 is not available").arg(FQtDriver));
    // Without a password the plain open is used, which also suits ODBC, where the credentials sit
    // in the connection string.
    const bool ok = password.isEmpty() ? FDatabase.open() : FDatabase.open(FDatabase.userName(), password);
    if (!ok)
        RaiseSqlError(FDatabase.lastError(), password);
    // Kept because QSqlDatabase does not store a password given to open, and Reopen needs it
    // again.
    FPassword = password;
    FOpened = true;
    AfterOpen();
}

void TConnection::AfterOpen()
{
    // Runs after the first opening and after every reopening, since the client handle and the
    // packet limit belong to one session. For the other dialects the handle stays null, which
    // makes Gone false.
    FLost = false;
    FHandle = nullptr;
    if (FDialect != TSqlDialect::MySql)
        return;
    FHandle = MySqlHandle(FDatabase);
    Q_ASSERT(FHandle != nullptr);
    if (FHandle == nullptr)
        Log(QStringLiteral("The MySQL client's handle cannot be read: lost connections and the server's "
                           "sql_mode go unseen"));
    // The session's own limit (fixed when it starts) and the client library's.
    FMaxPacketBytes = MySqlClientPacketLimit(FHandle);
    // The smaller limit counts: a client limit of 64 MB and a server limit of 16 MB give 16 MB. If
    // the query fails, the client's limit stays.
    QSqlQuery query(FDatabase);
    if (query.exec(QStringLiteral("SELECT @@SESSION.max_allowed_packet")) && query.next())
        FMaxPacketBytes = qMin(FMaxPacketBytes, query.value(0).toLongLong());
}

bool TConnection::Connected() const
{
    if (!FDatabase.isOpen() || FLost)
        return false;
    // Asking can change the state: a session found gone is marked lost here, and a transaction
    // open in it is reported by the next statement or Commit.
    if (FDialect == TSqlDialect::MySql && Gone()) {
        MarkLost(false);
        return false;
    }
    return true;
}

bool TConnection::NoBackslashEscapes() const
{
    if (FDialect != TSqlDialect::MySql)
        return false;
    // While the connection is lost, the mode of the session that was.
    if (!FLost && FHandle != nullptr)
        FNoBackslashEscapes = MySqlNoBackslashEscapes(FHandle);
    // The stored value answers while there is no live handle, so text escaped between the loss and
    // the reopening still follows the old session's rule.
    return FNoBackslashEscapes;
}

bool TConnection::Gone() const
{
    return FHandle != nullptr && MySqlConnectionGone(FHandle);
}

void TConnection::MarkLost(bool reported) const
{
    // With reported false, an open transaction leaves FTransactionLost set, and a later call
    // raises it once. Commit passes true because it throws the message itself. Without an open
    // transaction only FLost changes.
    FLost = true;
    if (FInTransaction) {
        FInTransaction = false;
        FTransactionLost = !reported;
    }
}

void TConnection::Log(const QString& line) const
{
    if (FLog)
        FLog(line);
    else
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

void TConnection::Reopen()
{
    // Statements are expanded for the escaping of the session that was (its last reply holds it);
    // such a statement must not run in a session that reads backslashes otherwise.
    if (FHandle != nullptr)
        FNoBackslashEscapes = MySqlNoBackslashEscapes(FHandle);
    // Taken before AfterOpen, since the next NoBackslashEscapes call overwrites the stored mode
    // with that of the new session.
    const bool expandedFor = FNoBackslashEscapes;
    // Closing frees the client's handle, so the pointer is cleared first; the kept statements are
    // dropped while their session object still exists.
    FHandle = nullptr;
    DropKept();
    FDatabase.close();
    const bool ok = FPassword.isEmpty() ? FDatabase.open() : FDatabase.open(FDatabase.userName(), FPassword);
    if (!ok) {
        const QSqlError error = FDatabase.lastError();
        throw EDatabaseError(
            QStringLiteral("The connection to the database was lost and could not be reopened: ")
            + SqlErrorText(error.databaseText(), error.driverText(), FPassword));
    }
    AfterOpen();
    Log(QStringLiteral("The connection to the database was lost and has been reopened; the session's "
                       "temporary tables and variables are gone"));
    // The new session stays open after this throw and its mode is now the stored one, so a
    // statement escaped afresh can run next time.
    if (NoBackslashEscapes() != expandedFor)
        throw EDatabaseError(QStringLiteral("The connection to the database was reopened with another "
                                            "sql_mode; the statement was not run"));
}

void TConnection::DropKept()
{
    // FLastKept is a plain pointer to a query owned by FKept, so it must not outlive the clearing.
    FLastKept = nullptr;
    FKept.clear();
}

void TConnection::BeforeStatement(const QString& sql, const QVariantList* values)
{
    // A kept statement's rows are read by now; left open, it would hold its table (SQLite).
    if (FLastKept != nullptr && FLastKept->isActive())
        FLastKept->finish();
    FLastKept = nullptr;
    if (FDialect != TSqlDialect::MySql)
        return;
    // Whether a backslash escapes a quote decides where a literal ends, so the check is told the
    // session's current mode.
    if (ChangesCharacterSet(sql, !NoBackslashEscapes()))
        throw EDatabaseError(CharacterSetChangeRefused());
    if (!FLost && FDatabase.isOpen() && Gone())
        MarkLost(false);
    // This comes before Reopen: the statement was meant for the lost transaction and must not run
    // by itself in a new session. The flag is cleared as it is reported, so the call after this
    // one gets as far as reopening.
    if (FTransactionLost) {
        FTransactionLost = false;
        throw EDatabaseError(LostTransaction);
    }
    if (FLost && FOpened)
        Reopen();
    // Last, because reopening may have changed FMaxPacketBytes.
    CheckSize(sql, values);
}

void TConnection::CheckSize(const QString& sql, const QVariantList* values) const
{
    // A packet the server does not take makes it drop the session; it is refused before it is sent.
    // The statement goes in one packet; a prepared statement's values go in another, with their
    // types, null bits and length prefixes (counted generously here).
    constexpr qint64 executeHead = 64;
    constexpr qint64 perValue = 16;
    // Byte arrays are counted by their real length in both passes; other values are measured by
    // their text form.
    const auto valueBytes = [](const QVariant& value, bool exact) -> qint64 {
        if (value.metaType().id() == QMetaType::QByteArray)
            return value.toByteArray().size();
        const QString text = value.toString();
        return exact ? Utf8Size(text) : 3 * qint64(text.size());
    };
    // UTF-8 takes at most three bytes per UTF-16 unit: most statements are cleared without counting.
    for (const bool exact : { false, true }) {
        const qint64 statement = 1 + (exact ? Utf8Size(sql) : 3 * qint64(sql.size()));
        qint64 execute = 0;
        if (values) {
            execute = executeHead;
            for (const QVariant& value : *values)
                execute += perValue + valueBytes(value, exact);
        }
        // The two packets are sent separately, so the larger one is compared with the limit, not
        // their sum.
        const qint64 packet = qMax(statement, execute);
        if (packet < FMaxPacketBytes)
            return;
        if (exact)
            throw EDatabaseError(QStringLiteral(
                "The statement is too large for the database server: %1 bytes, its max_allowed_packet is %2")
                                     .arg(packet)
                                     .arg(FMaxPacketBytes));
    }
}

void TConnection::NoteFailure(const QSqlError& error) const
{
    // An ordinary SQL error leaves the session as it is. Only a connection error, or a handle that
    // reports the connection gone, marks it lost, so that the next statement reopens it.
    if (FDialect == TSqlDialect::MySql && (IsMySqlConnectionError(error) || Gone()))
        MarkLost(false);
}

void TConnection::RaiseFailure(const QSqlError& error, const QString& context) const
{
    QString text = SqlErrorText(error.databaseText(), error.driverText());
    // The loss is told in this message, so the flag is cleared and the next statement does not
    // report it a second time.
    if (FTransactionLost) {
        FTransactionLost = false;
        text += QStringLiteral("; the transaction was rolled back");
    }
    throw EDatabaseError(context.isEmpty() ? text : context + QStringLiteral(": ") + text);
}

bool TConnection::TryExecute(QSqlQuery& query, const QString& sql, const QVariantList* values)
{
    // This can throw, so a false result means only that the driver refused to prepare or run the
    // statement. The error then stays in the query for the caller to raise.
    BeforeStatement(sql, values);
    bool ok = false;
    if (values) {
        ok = query.prepare(sql);
        if (ok) {
            for (const QVariant& value : *values)
                query.addBindValue(value);
            ok = query.exec();
        }
    } else {
        ok = query.exec(sql);
    }
    if (!ok)
        NoteFailure(query.lastError());
    return ok;
}

void TConnection::Execute(QSqlQuery& query, const QString& sql, const QString& context)
{
    if (!TryExecute(query, sql))
        RaiseFailure(query.lastError(), context);
}

void TConnection::ExecutePrepared(
    QSqlQuery& query, const QString& sql, const QVariantList& values, const QString& context)
{
    if (!TryExecute(query, sql, &values))
        RaiseFailure(query.lastError(), context);
}

// Runs a statement prepared once per SQL text. The returned query belongs to the cache: its rows
// must be read before the next statement on this connection, which finishes it.
QSqlQuery& TConnection::ExecuteKept(const QString& sql, const QVariantList& values, const QString& context)
{
    // The guards first: reopening a lost session drops the statements prepared in it.
    BeforeStatement(sql, &values);
    std::shared_ptr<QSqlQuery> query = FKept.value(sql);
    if (!query) {
        auto made = std::make_shared<QSqlQuery>(FDatabase);
        made->setForwardOnly(true);
        // Has the driver hand over numbers as text where it can, so that long decimals are not
        // rounded through a double.
        made->setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!made->prepare(sql)) {
            NoteFailure(made->lastError());
            RaiseFailure(made->lastError(), context);
        }
        // A full cache is emptied as a whole, with no order of use to keep. This happens after
        // preparing, so a statement that cannot be prepared does not cost the others their place.
        if (FKept.size() >= KeptStatements)
            DropKept();
        query = FKept.insert(sql, std::move(made)).value();
    }
    for (qsizetype i = 0; i < values.size(); ++i)
        query->bindValue(int(i), values[i]);
    FLastKept = query.get();
    if (!query->exec()) {
        // The query leaves the cache below, and the pointer would dangle at the next
        // BeforeStatement.
        FLastKept = nullptr;
        NoteFailure(query->lastError());
        const QSqlError error = query->lastError();
        // A statement that failed is prepared again next time: the failure may have been its session's.
        FKept.remove(sql);
        RaiseFailure(error, context);
    }
    return *query;
}

QString TConnection::EscapeText(const QString& text) const
{
    QString result;
    AppendEscapedText(result, text);
    return result;
}

void TConnection::AppendEscapedText(QString& out, QStringView text) const
{
    // Doubling quotes is not enough where a backslash escapes: a text ending in a backslash would
    // swallow the closing quote. The surrounding quotes are the caller's to add.
    if (FDialect == TSqlDialect::MySql && !NoBackslashEscapes())
        AppendBackslashEscaped(out, text);
    else
        AppendDoubledQuotes(out, text);
}

QString TConnection::DoubleQuotes(const QString& text)
{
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
    // Each piece is copied up to and including its quote, then a second quote is added. For O'Neil
    // the first piece is O', the added quote makes O'', and the tail Neil follows from index 2.
    qsizetype from = 0;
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
            // Leaves from where it is, so the character joins the run that is copied at the next
            // escape or at the end.
            continue;
        }
        out += text.mid(from, i - from);
        out += escaped;
        from = i + 1;
    }
    out += text.mid(from);
}

QString TConnection::QuoteIdentifier(const QString& name) const
{
    // Each part between dots quoted, its closing quote doubled.
    const char16_t open = FDialect == TSqlDialect::MySql ? u'`'
        : FDialect == TSqlDialect::MsSql                 ? u'['
                                                         : u'"';
    const char16_t close = FDialect == TSqlDialect::MySql ? u'`'
        : FDialect == TSqlDialect::MsSql                  ? u']'
                                                          : u'"';
    // In the SQL Server dialect dbo.a]b becomes [dbo].[a]]b]: the dot closes one part and opens
    // the next, and the inner bracket is doubled. A dot therefore always separates parts and
    // cannot belong to a name.
    QString quoted;
    quoted.reserve(name.size() + 2);
    quoted += QChar(open);
    for (const QChar c : name) {
        if (c == u'.') {
            quoted += QChar(close);
            quoted += c;
            quoted += QChar(open);
            continue;
        }
        if (c == close)
            quoted += c;
        quoted += c;
    }
    quoted += QChar(close);
    return quoted;
}

int TConnection::ExecDirect(const QString& sql)
{
    QSqlQuery query(FDatabase);
    Execute(query, sql);
    // Qt gives -1 when the driver cannot tell the number, for example after a SELECT.
    return query.numRowsAffected();
}

void TConnection::StartTransaction()
{
    // Transactions do not nest and are not counted: a second start joins the open one, and the
    // first Commit ends it.
    if (FInTransaction)
        return;
    if (FDialect == TSqlDialect::SQLite) {
        // Take the write lock at once, so that a held row stays ours until commit.
        QSqlQuery query(FDatabase);
        Execute(query, QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        // Runs the guards without a statement, so a lost session is reopened before the
        // transaction starts in it.
        BeforeStatement(QString(), nullptr);
        if (!FDatabase.transaction()) {
            const QSqlError error = FDatabase.lastError();
            NoteFailure(error);
            RaiseFailure(error, QString());
        }
    }
    FInTransaction = true;
}

void TConnection::Commit()
{
    // Comes before the test of FInTransaction, which MarkLost has already cleared; otherwise a
    // commit of lost work would return as if it had succeeded.
    if (FTransactionLost) {
        FTransactionLost = false;
        throw EDatabaseError(LostTransaction);
    }
    if (!FInTransaction)
        return;
    if (FDialect == TSqlDialect::SQLite) {
        FInTransaction = false;
        QSqlQuery query(FDatabase);
        Execute(query, QStringLiteral("COMMIT"));
        return;
    }
    if (FDialect == TSqlDialect::MySql && Gone()) {
        MarkLost(true);
        throw EDatabaseError(LostTransaction);
    }
    if (!FDatabase.commit()) {
        const QSqlError error = FDatabase.lastError();
        // NoteFailure must run while FInTransaction is still set: that is how MarkLost knows a
        // transaction went with the session and RaiseFailure adds that it was rolled back.
        NoteFailure(error);
        FInTransaction = false;
        RaiseFailure(error, QString());
    }
    FInTransaction = false;
}

void TConnection::Rollback()
{
    // A lost transaction is rolled back already; that is what was asked for.
    FTransactionLost = false;
    if (!FInTransaction)
        return;
    // Cleared first, so a connection lost during the rollback is not recorded as a lost
    // transaction. A failure is noted but not thrown; a lost session is reopened by the next
    // statement.
    FInTransaction = false;
    if (FDialect == TSqlDialect::SQLite) {
        QSqlQuery query(FDatabase);
        query.exec(QStringLiteral("ROLLBACK"));
    } else if (!FDatabase.rollback()) {
        NoteFailure(FDatabase.lastError());
        FTransactionLost = false;
    }
}

QString OdbcValue(const QString& value)
{
    // A closing brace is doubled so that it does not end the value: a}b becomes {a}}b}. A
    // semicolon inside the braces needs no escape.
    return u'{' + QString(value).replace(u'}', QLatin1String("}}")) + u'}';
}

namespace {

// One FreeTDS value in braces as it stands; FreeTDS ends it at the first "};".
QString FreeTdsValue(const QString& value, const char* setting)
{
    // Braces are not doubled here: a}b is sent as {a}b}, while a};b is refused because it would
    // end early. The message names the setting and not its value, which may be the password.
    if (value.contains(QLatin1String("};")))
        throw EDatabaseError(QStringLiteral("The SQL Server driver cannot take a %1 holding \"};\"")
                                 .arg(QLatin1String(setting)));
    return u'{' + value + u'}';
}

} // namespace

QString MsSqlConnectionString(const TConnectionSettings& settings)
{
    // User-supplied values are braced, so a semicolon in one does not start a new setting. The
    // port is left out when it is 0 or less.
    QString text = QStringLiteral("DRIVER={FreeTDS};SERVER=") + FreeTdsValue(settings.Server, "SERVER");
    if (settings.Port > 0)
        text += QStringLiteral(";PORT=") + FreeTdsValue(QString::number(settings.Port), "PORT");
    text += QStringLiteral(";DATABASE=") + FreeTdsValue(settings.Database, "DATABASE");
    text += QStringLiteral(";UID=") + FreeTdsValue(settings.UserName, "USERNAME");
    text += QStringLiteral(";PWD=") + FreeTdsValue(settings.Password, "PASSWORD");
    // FreeTDS reads these two only unbraced.
    text += QStringLiteral(";ClientCharset=UTF-8;MARS_Connection=Yes");
    return text;
}

QString OdbcDsnConnectionString(const TConnectionSettings& settings)
{
    // The database setting holds the data source's name here. Without a user name the password is
    // left out too, and the data source's own settings apply.
    QString text = QStringLiteral("DSN=") + OdbcValue(settings.Database);
    if (!settings.UserName.isEmpty()) {
        text += QStringLiteral(";UID=") + OdbcValue(settings.UserName);
        text += QStringLiteral(";PWD=") + OdbcValue(settings.Password);
    }
    return text;
}

QString MySqlCharacterSet(int codePage)
{
    // Names the MySQL character set for a Windows code page; one that is not listed is treated
    // like 1252.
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
    // A slash anywhere or one of the three endings marks a file: data/main and Sales.DB are files,
    // a plain Sales is not.
    return database.contains(u'/') || database.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)
        || database.endsWith(QLatin1String(".sqlite"), Qt::CaseInsensitive)
        || database.endsWith(QLatin1String(".sqlite3"), Qt::CaseInsensitive);
}

std::unique_ptr<TConnection> ConnectSqlite(const QString& fileName)
{
    auto connection = std::make_unique<TConnection>(QStringLiteral("QSQLITE"), TSqlDialect::SQLite);
    connection->Database().setDatabaseName(fileName);
    connection->Open();
    return connection;
}

std::unique_ptr<TConnection> ConnectDatabase(const TConnectionSettings& settings)
{
    // This driver name gets no connection at all, so callers must expect a null result. Every
    // other failure to connect throws.
    if (settings.Driver == QLatin1String("DBX"))
        return nullptr;
    std::unique_ptr<TConnection> connection;
    // Tested before the file name check, so a MySQL database whose name ends in .db is still
    // opened on the server.
    if (settings.Driver == QLatin1String("MYDAC")) {
        connection = std::make_unique<TConnection>(QStringLiteral("QMYSQL"), TSqlDialect::MySql);
        QSqlDatabase& db = connection->Database();
        db.setHostName(settings.Server);
        db.setDatabaseName(settings.Database);
        db.setUserName(settings.UserName);
        if (settings.Port > 0)
            db.setPort(settings.Port);
        // Affected rows count matched rows, so that an update that changes nothing is no failure.
        // A frozen server or network ends a statement within the timeouts.
        const TDatabaseTimeouts& timeouts = DatabaseTimeouts();
        QString options
            = QStringLiteral("CLIENT_FOUND_ROWS=1;MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                             "MYSQL_OPT_WRITE_TIMEOUT=%3")
                  .arg(timeouts.ConnectSeconds)
                  .arg(timeouts.ReadSeconds)
                  .arg(timeouts.WriteSeconds);
        if (!settings.Socket.isEmpty())
            options += QStringLiteral(";UNIX_SOCKET=") + settings.Socket;
        // Qt reads the connect options when the connection opens, so they must be set before Open.
        // Reopen uses the same database object and therefore the same options.
        db.setConnectOptions(options);
        // The driver speaks UTF-8 to the server in either case; the server converts to the columns'
        // character sets. Without UNICODE the code page's character set is recorded for the edges.
        connection->SetCharacterSet(settings.Unicode ? QStringLiteral("utf8mb4")
                                                     : MySqlCharacterSet(AnsiCodePage::System().Number()));
        connection->Open(settings.Password);
        return connection;
    }
    // Any driver name other than the two tested here and above opens a file when the database
    // looks like one, and otherwise goes to ODBC as a data source name.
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
        // Open was given no password and could not mask it, so the text is passed through
        // SqlErrorText once more with the password from the settings.
        throw EDatabaseError(SqlErrorText(e.Message(), QString(), settings.Password));
    }
    return connection;
}

} // namespace Tarquil
