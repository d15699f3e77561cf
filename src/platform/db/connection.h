#pragma once

#include <QSqlDatabase>
#include <QString>

#include <memory>

namespace Tarquil {

// The back end behind a connection; it decides identifier quoting, locking and value binding.
enum class TSqlDialect { SQLite, MySql, MsSql, Odbc };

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
class TConnection {
public:
    // Opens a QtSql connection under a connection name of its own.
    TConnection(const QString& qtDriver, TSqlDialect dialect);
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    QSqlDatabase& Database() { return FDatabase; }
    TSqlDialect Dialect() const { return FDialect; }
    bool Connected() const { return FDatabase.isOpen(); }

    // Opens the database; EDatabaseError with the driver's text (never the password) on failure.
    void Open(const QString& password = QString());

    // MySQL: the server's session sql_mode holds NO_BACKSLASH_ESCAPES.
    bool NoBackslashEscapes() const { return FNoBackslashEscapes; }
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

    // Executes a statement directly (no placeholders parsed); returns the rows affected.
    int ExecDirect(const QString& sql);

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
    bool FNoBackslashEscapes = false;
    bool FInTransaction = false;
    QString FCharacterSet;
};

// The connection of the driver the settings name: "MYDAC" (MySQL/MariaDB), "MSDAC" (SQL Server over
// ODBC and FreeTDS), "DBX" (none: nullptr), any other driver the local engine (a SQLite file when
// DATABASE names a file, else an ODBC data source name). EDatabaseError when connecting fails.
std::unique_ptr<TConnection> ConnectDatabase(const TConnectionSettings& settings);

// A SQLite database file (created when missing).
std::unique_ptr<TConnection> ConnectSqlite(const QString& fileName);

// One ODBC connection-string value: wrapped in braces, "}" doubled, so that ";" cannot add keys.
QString OdbcValue(const QString& value);
// The DSN-less SQL Server connection string (FreeTDS).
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
