#pragma once

#include "sqlscanner.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class QSqlError;
class QSqlQuery;
struct st_mysql;

namespace Tarquil {

// The MySQL client's fixed limits (no setting changes them); a statement that runs into one fails
// like any other. Tests shorten them before they connect.
struct TDatabaseTimeouts {
    int ConnectSeconds = 30;
    int WriteSeconds = 60;
    int ReadSeconds = 600; // long report queries must finish
};
TDatabaseTimeouts& DatabaseTimeouts();

// What start-up knows about the database from the settings file.
struct TConnectionSettings {
    QString Driver; // "MYDAC", "MSDAC", "DBX" or anything else (the local engine)
    QString Server;
    QString Database;
    QString UserName;
    QString Password;
    bool Unicode = false;
    int Port = 0; // 0: the driver's default
    QString Socket; // MySQL over a Unix socket
};

// An open database connection. Datasets hold a pointer to it; it outlives them.
// Every statement of the kit runs through Execute or ExecutePrepared, which guard it before it is
// sent. On MySQL a connection found lost (the server restarted, the session was killed, a timeout)
// is reopened once before the next statement when no transaction was open, with a log line: the
// session's temporary tables and variables are gone. When a transaction was open, the loss is
// reported (by the failing statement, or by the next one) and the transaction counts as rolled back.
class TConnection {
public:
    // Opens a QtSql connection under a connection name of its own.
    TConnection(const QString& qtDriver, TSqlDialect dialect);
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    QSqlDatabase& Database() { return FDatabase; }
    TSqlDialect Dialect() const { return FDialect; }
    // True while the connection is open and not found lost (MySQL: its socket is checked).
    bool Connected() const;
    // True once Open succeeded: statements may be run (a lost connection is reopened for them).
    bool Opened() const { return FOpened; }

    // Opens the database; EDatabaseError with the driver's text (never the password) on failure.
    // The password is kept for reopening a lost MySQL connection.
    void Open(const QString& password = QString());

    // MySQL: the session's sql_mode holds NO_BACKSLASH_ESCAPES now, as the server's last reply says.
    bool NoBackslashEscapes() const;
    // MySQL: the server's max_allowed_packet (the client's when smaller). A packet (the command byte
    // and the statement, or a prepared statement's bound values) must stay below it.
    qint64 MaxPacketBytes() const { return FMaxPacketBytes; }
    // The character set named for the connection ("utf8mb4", or the one of the ANSI code page).
    QString CharacterSet() const { return FCharacterSet; }
    void SetCharacterSet(const QString& name) { FCharacterSet = name; }

    // A text made safe for a single-quoted literal of this database (quotes not added).
    QString EscapeText(const QString& text) const;
    // The two escaping rules: the MySQL driver's backslash escaping, and single quotes doubled
    // (MS SQL, SQLite, MySQL under NO_BACKSLASH_ESCAPES).
    static QString BackslashEscape(const QString& text);
    static QString DoubleQuotes(const QString& text);
    // The same, appended to `out`.
    void AppendEscapedText(QString& out, QStringView text) const;
    static void AppendBackslashEscaped(QString& out, QStringView text);
    static void AppendDoubledQuotes(QString& out, QStringView text);
    // An identifier ("table", "db.table", "column") quoted for this database.
    QString QuoteIdentifier(const QString& name) const;

    // Runs a statement on `query` (made on this connection) as it stands: ":" and "?" are ordinary
    // characters. Before it is sent, a lost connection is reopened or its lost transaction reported,
    // and on MySQL a statement that changes the connection's character set, or one that does not fit
    // in MaxPacketBytes, is refused. EDatabaseError on failure, after `context` and ": " when given.
    void Execute(QSqlQuery& query, const QString& sql, const QString& context = QString());
    // The same with "?" marks bound to `values` in order.
    void ExecutePrepared(
        QSqlQuery& query, const QString& sql, const QVariantList& values, const QString& context = QString());
    // The same for reads whose failure the caller passes over: false when the driver fails the
    // statement (query.lastError() tells); refusals and a lost transaction still raise.
    [[nodiscard]] bool TryExecute(QSqlQuery& query, const QString& sql, const QVariantList* values = nullptr);
    // ExecutePrepared on a statement the connection keeps prepared by its text, so that a statement
    // run for every record (a dataset's insert, update, delete and read-back) is parsed once. The
    // query stays the connection's; its rows are read forward only, numbers at high precision, until
    // the next statement on the connection, which finishes it. Kept statements go when the session is
    // reopened or closed.
    QSqlQuery& ExecuteKept(
        const QString& sql, const QVariantList& values, const QString& context = QString());
    // Executes a statement directly (no placeholders parsed); returns the rows affected.
    int ExecDirect(const QString& sql);

    // Where the connection's own log lines go (a reopened connection says so); stderr when unset.
    void SetLog(std::function<void(const QString&)> log) { FLog = std::move(log); }

    // Pessimistic row locks: a transaction is open while a row is held.
    bool InTransaction() const { return FInTransaction; }
    void StartTransaction();
    void Commit();
    void Rollback();

private:
    QSqlDatabase FDatabase;
    QString FConnectionName;
    QString FQtDriver;
    TSqlDialect FDialect;
    QString FCharacterSet;
    QString FPassword;
    std::function<void(const QString&)> FLog;
    st_mysql* FHandle = nullptr; // MySQL: the client library's handle, while open
    qint64 FMaxPacketBytes = 0;
    bool FOpened = false;
    mutable bool FInTransaction = false;
    // The session's NO_BACKSLASH_ESCAPES as last seen, kept while the connection is lost.
    mutable bool FNoBackslashEscapes = false;
    // Found lost; the next statement reopens the connection.
    mutable bool FLost = false;
    // A transaction was open when the loss was found and nobody has been told yet.
    mutable bool FTransactionLost = false;
    // The statements ExecuteKept prepared, by their text; at most KeptStatements of them.
    static constexpr qsizetype KeptStatements = 64;
    QHash<QString, std::shared_ptr<QSqlQuery>> FKept;
    QSqlQuery* FLastKept = nullptr; // the kept statement run last, finished by the next statement
    void DropKept();

    void AfterOpen();
    bool Gone() const;
    void MarkLost(bool reported) const;
    void BeforeStatement(const QString& sql, const QVariantList* values);
    void Reopen();
    void CheckSize(const QString& sql, const QVariantList* values) const;
    // Marks the connection lost when `error` or its socket says so.
    void NoteFailure(const QSqlError& error) const;
    [[noreturn]] void RaiseFailure(const QSqlError& error, const QString& context) const;
    void Log(const QString& line) const;
};

// The message of a refused SET NAMES, SET CHARACTER SET and the like.
QString CharacterSetChangeRefused();

// The connection of the driver the settings name: "MYDAC" (MySQL/MariaDB), "MSDAC" (SQL Server over
// ODBC and FreeTDS), "DBX" (none: nullptr), any other driver the local engine (a SQLite file when
// DATABASE names a file, else an ODBC data source name). EDatabaseError when connecting fails.
std::unique_ptr<TConnection> ConnectDatabase(const TConnectionSettings& settings);

// A SQLite database file (created when missing).
std::unique_ptr<TConnection> ConnectSqlite(const QString& fileName);

// One ODBC connection-string value: wrapped in braces, "}" doubled, so that ";" cannot add keys.
QString OdbcValue(const QString& value);
// The DSN-less SQL Server connection string in the form FreeTDS reads: its braced values end at
// the first "};" and keep "}}" as it stands, so they go in unchanged. EDatabaseError when a value
// holds "};", which FreeTDS cannot take.
QString MsSqlConnectionString(const TConnectionSettings& settings);
// The connection string of an ODBC data source name with the account when given.
QString OdbcDsnConnectionString(const TConnectionSettings& settings);
// The MySQL client character set matching an ANSI code page number ("big5" for 950).
QString MySqlCharacterSet(int codePage);
// True when a local-engine DATABASE value names a SQLite file.
bool IsSqliteFileName(const QString& database);

// The error text of a QSqlError without the password.
QString SqlErrorText(
    const QString& databaseText, const QString& driverText, const QString& password = QString());

} // namespace Tarquil
