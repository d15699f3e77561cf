// The dataset's traffic with the database: fetching into the cache, column descriptions, and the
// generated statements of the write path.
#include "connection.h"
#include "dataset.h"
#include "field.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/exceptions.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QtCore/qstringalgorithms.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <sqlite3.h>

namespace Tarquil {

namespace {

// Day zero of the day counts in which the cache holds dates and times: 1899-12-30 is 0 and
// 1900-01-01 is 2.
const QDate DayZero(1899, 12, 30);

double DaysOf(const QDate& date)
{
    return double(DayZero.daysTo(date));
}

// The time as a fraction of a day: 06:00 is 21600000 of 86400000 milliseconds, or 0.25.
double DaysOf(const QTime& time)
{
    return double(time.msecsSinceStartOfDay()) / 86400000.0;
}

// The whole part is the day and the fraction is the time, also before day zero, where the time is
// therefore subtracted: 1899-12-29 06:00 is -1.25, not -0.75. SplitDays and ParseIsoDays use the
// same convention.
double DaysOf(const QDateTime& dateTime)
{
    const double days = DaysOf(dateTime.date());
    const double time = DaysOf(dateTime.time());
    return days < 0 ? days - time : days + time;
}

// Splits a day count into date and time, the reverse of DaysOf. Truncation goes towards zero and
// the fraction is taken without its sign, so -1.25 gives day -1 and 06:00.
void SplitDays(double days, QDate& date, QTime& time)
{
    double whole = std::trunc(days);
    int64_t msecs = std::llround(std::fabs(days - whole) * 86400000.0);
    // Rounding to milliseconds can fill a whole day, which QTime cannot hold. For 1.999999999999
    // the fraction rounds to 86400000, so the result is day 2 at 00:00.
    if (msecs >= 86400000) {
        msecs -= 86400000;
        whole += days < 0 ? -1 : 1;
    }
    date = DayZero.addDays(int64_t(whole));
    time = QTime::fromMSecsSinceStartOfDay(int(msecs));
}

// ISO texts as SQLite holds dates: "yyyy-MM-dd", "HH:mm[:ss[.zzz]]" or both with a blank or "T".
bool ParseIsoDays(QStringView text, double& days)
{
    // The parser walks the trimmed text with the index i, which both helpers below advance. The
    // output is written just before a successful return, so a failed parse leaves the caller's
    // value as it was.
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    // Reads exactly the given number of digits. A shorter run fails, so "9:05" is no valid time
    // while "09:05" is.
    auto number = [&](int digits, int& value) {
        value = 0;
        for (int k = 0; k < digits; ++k, ++i) {
            if (i >= t.size() || t[i] < u'0' || t[i] > u'9')
                return false;
            value = value * 10 + (t[i].unicode() - u'0');
        }
        return true;
    };
    // Steps over the character if it is next and otherwise leaves the index alone, which lets
    // callers test for optional parts.
    auto expect = [&](char16_t c) {
        if (i < t.size() && t[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    double result = 0;
    bool hasDate = false;
    // A dash at index 4 tells a date from a time. The length test comes first so that the index
    // exists.
    if (t.size() >= 10 && t[4] == u'-') {
        int year = 0, month = 0, day = 0;
        if (!number(4, year) || !expect(u'-') || !number(2, month) || !expect(u'-') || !number(2, day))
            return false;
        const QDate date(year, month, day);
        if (!date.isValid())
            return false;
        result = DaysOf(date);
        hasDate = true;
        // A date alone is complete and means midnight. With more text behind it, a separator and a
        // time must follow.
        if (i == t.size()) {
            days = result;
            return true;
        }
        if (!expect(u' ') && !expect(u'T'))
            return false;
    }
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (!number(2, hour) || !expect(u':') || !number(2, minute))
        return false;
    // Seconds are optional, but a colon after the minutes demands two digits.
    if (expect(u':') && !number(2, second))
        return false;
    if (expect(u'.')) {
        // The first digit counts hundreds of milliseconds, the next tens, then ones; after that
        // the scale is 0 and further digits add nothing. So ".5" is 500 and ".1239" is 123.
        int scale = 100;
        while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
            msec += (t[i].unicode() - u'0') * scale;
            scale /= 10;
            ++i;
        }
    }
    // Anything left over makes the whole text invalid, so that no value is taken from a text
    // understood in part.
    if (i != t.size() || hour > 23 || minute > 59 || second > 59)
        return false;
    const double time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
    days = !hasDate ? time : (result < 0 ? result - time : result + time);
    return true;
}

// An exact decimal text ("-12.3456") as currency raw; false when it is not one.
bool ParseDecimalRaw(const QString& text, int64_t& raw)
{
    // Works on integers throughout, so no binary fraction can blur the amount. The raw value
    // counts ten-thousandths: "12.5" gives 125 with one decimal and is scaled up to 125000. An
    // exponent or a group separator makes the text invalid, and StoreVariant then falls back to a
    // double.
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    __int128 value = 0;
    int decimals = 0;
    bool point = false, digits = false;
    int roundDigit = -1;
    bool sticky = false;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        digits = true;
        // From the fifth decimal on, digits decide just the rounding: the first is kept as it is,
        // and the later ones matter only in being non-zero.
        if (point && decimals >= 4) {
            if (roundDigit < 0)
                roundDigit = c - u'0';
            else if (c != u'0')
                sticky = true;
            continue;
        }
        value = value * 10 + (c - u'0');
        if (point)
            ++decimals;
        // Stops long texts before the accumulator overflows. The limit leaves room for the scaling
        // by up to 10000 that follows; the exact 64-bit range is checked at the end.
        if (value > (__int128(1) << 70))
            return false;
    }
    if (!digits)
        return false;
    for (; decimals < 4; ++decimals)
        value *= 10;
    // Rounds half to even. "0.12345" stays at 1234 and "0.12355" goes from 1235 to 1236, while
    // "0.123451" is more than half and becomes 1235. The sign is applied afterwards, so negative
    // amounts round alike.
    if (roundDigit > 5 || (roundDigit == 5 && (sticky || (value & 1))))
        ++value;
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min())
        return false;
    raw = int64_t(value);
    return true;
}

// Writes `value` in decimal digits, at least `width` of them (zeros in front), backwards before
// `end`; returns where the digits start.
char16_t* PutDigits(char16_t* end, uint64_t value, int width)
{
    // The body runs at least once, so zero still gives a digit. The caller must leave enough room
    // before the end: up to 20 characters for a 64-bit value.
    do {
        *--end = char16_t(u'0' + value % 10);
        value /= 10;
        --width;
    } while (value != 0 || width > 0);
    return end;
}

// Formats the raw amount with exactly four decimals and no detour over a double: 123456 becomes
// "12.3456" and -5 becomes "-0.0005". The text is built from its end, so the decimals come first
// and the sign last.
QString DecimalText(Currency value)
{
    const bool negative = value.Raw < 0;
    // Negating as unsigned also works for the smallest 64-bit value, whose magnitude has no signed
    // counterpart.
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value.Raw) : uint64_t(value.Raw);
    char16_t buffer[32];
    char16_t* const end = buffer + std::size(buffer);
    char16_t* start = PutDigits(end, magnitude % 10000, 4);
    *--start = u'.';
    start = PutDigits(start, magnitude / 10000, 1);
    if (negative)
        *--start = u'-';
    return QString(reinterpret_cast<const QChar*>(start), end - start);
}

// "yyyy-MM-dd", without the locale's formatter.
QString IsoDayText(const QDate& date)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    // The fixed buffer has four places for the year. Other years, and an invalid date with its
    // year 0, are left to Qt.
    if (year < 1 || year > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    char16_t text[10];
    PutDigits(text + 4, uint64_t(year), 4);
    text[4] = u'-';
    PutDigits(text + 7, uint64_t(month), 2);
    text[7] = u'-';
    PutDigits(text + 10, uint64_t(day), 2);
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

// "HH:mm:ss", with ".zzz" when the time has milliseconds.
QString IsoTimeText(const QTime& time)
{
    char16_t text[12];
    PutDigits(text + 2, uint64_t(time.hour()), 2);
    text[2] = u':';
    PutDigits(text + 5, uint64_t(time.minute()), 2);
    text[5] = u':';
    PutDigits(text + 8, uint64_t(time.second()), 2);
    // Whole seconds leave out the fraction, so 12:30:00 is written as "12:30:00" and not as
    // "12:30:00.000".
    if (time.msec() == 0)
        return QString(reinterpret_cast<const QChar*>(text), 8);
    text[8] = u'.';
    PutDigits(text + 12, uint64_t(time.msec()), 3);
    return QString(reinterpret_cast<const QChar*>(text), 12);
}

// Decides how the cache holds a column. StoreVariant, StoreCell and the append calls of
// FetchSqliteRows must agree with this choice. Currency and BCD are integers here because they are
// kept as raw ten-thousandths, and dates are reals because they are kept as day counts.
TCellStore StoreOf(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftWord:
    case ftCurrency:
    case ftBCD:
    case ftBoolean:
        return TCellStore::Int;
    case ftFloat:
    case ftFMTBcd:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        return TCellStore::Real;
    case ftBlob:
    case ftGraphic:
        return TCellStore::Bytes;
    default:
        return TCellStore::Text;
    }
}

} // namespace

// Derives a definition from what the driver reports about a result column. It serves columns
// without a matching base column and the generic ODBC description; the other dialects read the
// declared type from the table.
TFieldDef FieldDefFromSqlField(const QSqlField& field, TSqlDialect dialect)
{
    TFieldDef def;
    def.Name = field.name();
    const int typeId = field.typeID();
    const bool mysql = dialect == TSqlDialect::MySql;
    switch (field.metaType().id()) {
    case QMetaType::Bool:
        def.DataType = ftBoolean;
        break;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
        def.DataType = ftSmallint;
        break;
    case QMetaType::UShort:
        def.DataType = ftWord;
        break;
    case QMetaType::Int:
        def.DataType = ftInteger;
        break;
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        def.DataType = ftLargeint;
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // An unsigned 64-bit value can exceed the signed range of an integer cell, so the column
        // is kept as a real.
        def.DataType = ftFMTBcd;
        break;
    case QMetaType::Float:
    case QMetaType::Double:
        if (mysql && (typeId == 0 || typeId == 246)) {
            // QSqlField's length holds the total digits and its precision the decimals. Up to four
            // decimals fit the raw form of ftBCD, so a DECIMAL(10,2) becomes ftBCD, while a
            // DECIMAL(10,6) becomes ftFMTBcd and is cached as a double.
            def.Precision = field.length();
            def.Scale = field.precision();
            def.DataType = def.Precision <= 18 && def.Scale <= 4 ? ftBCD : ftFMTBcd;
        } else {
            def.DataType = ftFloat;
        }
        break;
    case QMetaType::QDate:
        def.DataType = ftDate;
        break;
    case QMetaType::QTime:
        def.DataType = ftTime;
        break;
    case QMetaType::QDateTime:
        def.DataType = mysql && typeId == 7 ? ftTimeStamp : ftDateTime;
        break;
    case QMetaType::QByteArray:
        // MS SQL's IMAGE (ODBC's SQL_LONGVARBINARY) holds pictures; other binary columns are blobs.
        def.DataType = dialect == TSqlDialect::MsSql && typeId == -4 ? ftGraphic : ftBlob;
        break;
    default:
        if (mysql && typeId >= 249 && typeId <= 252) {
            def.DataType = ftMemo;
        } else {
            def.DataType = ftString;
            // Drivers may report a length of -1 when they do not know it; the size is then 0.
            def.Size = field.length() > 0 ? int(field.length()) : 0;
            // MySQL's STRING is CHAR(n); ODBC's SQL_CHAR (1) and SQL_WCHAR (-8) are too.
            def.FixedChar
                = mysql ? typeId == 254 : (dialect != TSqlDialect::SQLite && (typeId == 1 || typeId == -8));
        }
    }
    def.Required = field.requiredStatus() == QSqlField::Required;
    def.AutoGenerated = field.isAutoValue();
    return def;
}

namespace {

// Must be called before the query runs anything else, as the message is taken from its last error.
[[noreturn]] void RaiseQueryError(const QSqlQuery& query, const QString& prefix = QString())
{
    const QSqlError error = query.lastError();
    const QString text = SqlErrorText(error.databaseText(), error.driverText());
    throw EDatabaseError(prefix.isEmpty() ? text : prefix + QStringLiteral(": ") + text);
}

} // namespace

// Reading

void TDataSet::RunSelect(QSqlQuery& query)
{
    RequireConnection()->Execute(query, SelectStatement(), Name());
}

// Describes the columns of the base table, with keys, defaults and generated values, which a
// result set does not tell. If the catalogue query fails the list comes back empty; BuildFieldDefs
// then finds no base columns and the dataset cannot write.
TFieldDefs TDataSet::DescribeTable(const QString& table) const
{
    TFieldDefs defs;
    TConnection* connection = RequireConnection();
    QSqlQuery query(connection->Database());
    query.setForwardOnly(true);
    switch (connection->Dialect()) {
    case TSqlDialect::SQLite: {
        if (!connection->TryExecute(
                query, QStringLiteral("PRAGMA table_info(%1)").arg(connection->QuoteIdentifier(table))))
            return defs;
        int keys = 0;
        while (query.next()) {
            // The result columns are 1 name, 2 declared type, 3 not null, 4 default and 5 place in
            // the primary key, where 0 means that the column is not part of it.
            TFieldDef def = FieldDefFromDeclaration(query.value(1).toString(), query.value(2).toString());
            // A column with a default may be left out of an insert, so it is not required even
            // when it is declared NOT NULL.
            def.Required = query.value(3).toInt() != 0 && query.value(4).isNull();
            def.IsKey = query.value(5).toInt() > 0;
            // The number of key columns is known only after the last row, so the row id case is
            // settled in a second pass.
            keys += def.IsKey ? 1 : 0;
            def.BaseColumn = def.Name;
            defs.Add(def);
        }
        // A lone INTEGER PRIMARY KEY is the row id: the engine assigns it.
        for (TFieldDef& def : defs.ItemsRef())
            if (def.IsKey && keys == 1 && def.DataType == ftInteger) {
                def.AutoGenerated = true;
                def.Required = false;
            }
        break;
    }
    case TSqlDialect::MySql: {
        if (!connection->TryExecute(
                query, QStringLiteral("SHOW COLUMNS FROM %1").arg(connection->QuoteIdentifier(table))))
            return defs;
        while (query.next()) {
            // SHOW COLUMNS gives 0 name, 1 type, 2 null allowed, 3 key, 4 default and 5 extra.
            TFieldDef def = FieldDefFromDeclaration(query.value(0).toString(), query.value(1).toString());
            def.IsKey = query.value(3).toString() == QLatin1String("PRI");
            def.AutoGenerated
                = query.value(5).toString().contains(QLatin1String("auto_increment"), Qt::CaseInsensitive);
            def.Required = query.value(2).toString() == QLatin1String("NO") && query.value(4).isNull()
                && !def.AutoGenerated;
            def.BaseColumn = def.Name;
            defs.Add(def);
        }
        break;
    }
    case TSqlDialect::MsSql: {
        // The catalogue tells CHAR from VARCHAR and which column is an identity.
        const QString name = table.section(u'.', -1);
        // The last part of a dotted name is the table and the one before it the schema:
        // "dbo.Orders" gives "Orders" and "dbo". Without a dot the schema stays empty and the
        // query does not filter on it.
        const QString schema = table.contains(u'.') ? table.section(u'.', -2, -2) : QString();
        QString sql = QStringLiteral(
            "SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE,"
            " IS_NULLABLE, COLUMN_DEFAULT,"
            " COLUMNPROPERTY(OBJECT_ID(QUOTENAME(TABLE_SCHEMA) + '.' + QUOTENAME(TABLE_NAME)), COLUMN_NAME, "
            "'IsIdentity')"
            " FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = ?");
        QVariantList values { name };
        if (!schema.isEmpty()) {
            // The condition and its value are added together, so that the question marks and the
            // bound values stay in step.
            sql += QStringLiteral(" AND TABLE_SCHEMA = ?");
            values << schema;
        }
        sql += QStringLiteral(" ORDER BY ORDINAL_POSITION");
        if (!connection->TryExecute(query, sql, &values))
            return defs;
        const QSqlIndex primary = connection->Database().primaryIndex(table);
        while (query.next()) {
            // Puts the catalogue's separate parts back into a declaration such as "varchar(40)" or
            // "decimal(10,2)", the form FieldDefFromDeclaration is given for the other dialects
            // too.
            QString declaration = query.value(1).toString();
            // The catalogue reports the length of MAX types as -1; those keep the bare type name.
            if (!query.value(2).isNull() && query.value(2).toInt() > 0)
                declaration += QStringLiteral("(%1)").arg(query.value(2).toInt());
            else if (!query.value(3).isNull()
                && (declaration == QLatin1String("decimal") || declaration == QLatin1String("numeric")))
                declaration
                    += QStringLiteral("(%1,%2)").arg(query.value(3).toInt()).arg(query.value(4).toInt());
            TFieldDef def = FieldDefFromDeclaration(query.value(0).toString(), declaration);
            def.AutoGenerated = query.value(7).toInt() == 1;
            def.IsKey = primary.contains(def.Name);
            def.Required = query.value(5).toString() == QLatin1String("NO") && query.value(6).isNull()
                && !def.AutoGenerated;
            def.BaseColumn = def.Name;
            defs.Add(def);
        }
        break;
    }
    case TSqlDialect::Odbc: {
        // With no known catalogue to query, the definitions come from the driver's own record and
        // primary index.
        const QSqlRecord record = connection->Database().record(table);
        const QSqlIndex primary = connection->Database().primaryIndex(table);
        for (int i = 0; i < record.count(); ++i) {
            TFieldDef def = FieldDefFromSqlField(record.field(i), connection->Dialect());
            def.IsKey = primary.contains(def.Name);
            def.BaseColumn = def.Name;
            defs.Add(def);
        }
        break;
    }
    }
    return defs;
}

// Matches the result columns with those of the update table by name and sets FCanWrite as a side
// effect. A column found there takes over its definition; any other is described from the driver
// and has no BaseColumn, which keeps it out of the write statements.
TFieldDefs TDataSet::BuildFieldDefs(const QSqlRecord& record)
{
    TConnection* connection = RequireConnection();
    const TFieldDefs base = FUpdateTable.isEmpty() ? TFieldDefs() : DescribeTable(FUpdateTable);
    TFieldDefs defs;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        const TFieldDef* column = base.Find(field.name());
        if (column && defs.Find(field.name()))
            column = nullptr; // a repeated name is no base column
        TFieldDef def = column ? *column : FieldDefFromSqlField(field, connection->Dialect());
        def.Name = field.name();
        // A repeated column name gets a number, so that each column has a field of its own.
        for (int n = 1; defs.Find(def.Name); ++n)
            def.Name = field.name() + u'_' + QString::number(n);
        // Such a column must not identify a record or be written, whatever the driver said about
        // it.
        if (!column) {
            def.BaseColumn.clear();
            def.IsKey = false;
        }
        defs.Add(def);
    }
    // Writing needs the whole key in the result. With a key of two columns and just one selected,
    // a WHERE clause could hit several rows, so the dataset stays read-only. A table without a key
    // is writable only if FKeylessWrites permits it.
    int baseKeys = 0, keysPresent = 0, baseColumns = 0;
    for (const TFieldDef& def : base.ItemsRef())
        baseKeys += def.IsKey ? 1 : 0;
    for (const TFieldDef& def : defs.ItemsRef()) {
        keysPresent += def.IsKey ? 1 : 0;
        baseColumns += def.BaseColumn.isEmpty() ? 0 : 1;
    }
    FCanWrite
        = baseColumns > 0 && ((baseKeys > 0 && keysPresent == baseKeys) || (baseKeys == 0 && FKeylessWrites));
    return defs;
}

void TDataSet::ReadFieldDefs(TFieldDefs& defs)
{
    TConnection* connection = RequireConnection();
    PrepareOpen();
    QSqlQuery query(connection->Database());
    query.setForwardOnly(true);
    RunSelect(query);
    // The statement is run for its column descriptions; no row is fetched.
    defs = BuildFieldDefs(query.record());
    // BuildFieldDefs may have set the flag, but describing the fields does not open the dataset
    // for writing.
    FCanWrite = false;
}

void TDataSet::OpenCursor()
{
    TConnection* connection = RequireConnection();
    PrepareOpen();
    QSqlQuery query(connection->Database());
    query.setForwardOnly(true);
    // Asks the driver for decimals without loss, as text where it has no exact type, which
    // ParseDecimalRaw can read digit by digit.
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    RunSelect(query);
    // Checked before the definitions are replaced, so a statement without a result set leaves the
    // old ones in place.
    if (!query.isSelect())
        throw EDatabaseError(QStringLiteral("%1: The statement returns no result set").arg(Name()));
    // The order matters: the fields are bound to the new definitions, and FetchRows lays out the
    // cache by them.
    FFieldDefs = BuildFieldDefs(query.record());
    FFieldDefs.SetUpdated(true);
    BindFields();
    FetchRows(query);
}

// Converts one database value to the form its column has in the cache. A null or unusable value
// returns without touching the cell, so the cell must be null beforehand; callers that reuse a row
// clear it first.
void TDataSet::StoreVariant(int column, int row, const QVariant& value)
{
    if (value.isNull())
        return;
    const TFieldDef& def = FFieldDefs.ItemsRef()[size_t(column)];
    const int type = value.metaType().id();
    // The common payloads are read in place; everything else goes through QVariant's conversions.
    switch (def.DataType) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftWord:
        if (type == QMetaType::LongLong) {
            FCache.SetInt(column, row, *static_cast<const qlonglong*>(value.constData()));
            return;
        }
        if (type == QMetaType::Int) {
            FCache.SetInt(column, row, *static_cast<const int*>(value.constData()));
            return;
        }
        break;
    case ftFloat:
    case ftFMTBcd:
        if (type == QMetaType::Double) {
            FCache.SetReal(column, row, *static_cast<const double*>(value.constData()));
            return;
        }
        break;
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo:
        // Fixed-length text does not take the short way, because its padding is cut below.
        if (type == QMetaType::QString && !def.FixedChar) {
            FCache.SetText(column, row, *static_cast<const QString*>(value.constData()));
            return;
        }
        break;
    default:
        break;
    }
    switch (def.DataType) {
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo: {
        const QString text = value.toString();
        if (def.FixedChar) {
            // CHAR columns come back padded to their full length: "AB   " from a CHAR(5) is stored
            // as "AB". Blanks in front are kept.
            qsizetype end = text.size();
            while (end > 0 && text[end - 1] == u' ')
                --end;
            FCache.SetText(column, row, QStringView(text).left(end));
        } else {
            FCache.SetText(column, row, text);
        }
        return;
    }
    case ftBlob:
    case ftGraphic:
        FCache.SetBytes(column, row, value.toByteArray());
        return;
    case ftBoolean: {
        if (value.metaType().id() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            bool ok = false;
            const qlonglong number = text.toLongLong(&ok);
            // A number as text counts as true unless it is zero. Other text is true only if it
            // reads "true" in any case, so "yes" is stored as false.
            FCache.SetInt(column, row,
                ok ? number != 0 : text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
        } else {
            FCache.SetInt(column, row, value.toLongLong() != 0);
        }
        return;
    }
    case ftCurrency:
    case ftBCD: {
        int64_t raw = 0;
        // Text is read exactly. Other payloads, and text that is no plain decimal such as "1e3",
        // go through a double.
        if (value.metaType().id() == QMetaType::QString && ParseDecimalRaw(value.toString(), raw))
            FCache.SetInt(column, row, raw);
        else
            FCache.SetInt(column, row, Currency::FromDouble(value.toDouble()).Raw);
        return;
    }
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftWord: {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (ok) {
            FCache.SetInt(column, row, number);
            return;
        }
        // Text with a fraction fails as an integer and is rounded instead: "12.5" is stored as 13.
        // The bound lies just below the 64-bit limit of about 9.223e18, beyond which llround has
        // no defined result.
        const double real = value.toDouble(&ok);
        if (ok && std::isfinite(real) && std::fabs(real) < 9.2e18)
            FCache.SetInt(column, row, int64_t(std::llround(real)));
        return; // anything else is no number: shown as null
    }
    case ftFloat:
    case ftFMTBcd:
        FCache.SetReal(column, row, value.toDouble());
        return;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
        double days = 0;
        switch (value.metaType().id()) {
        case QMetaType::QDate:
            days = DaysOf(value.toDate());
            break;
        case QMetaType::QTime:
            days = DaysOf(value.toTime());
            break;
        case QMetaType::QDateTime:
            days = DaysOf(value.toDateTime());
            break;
        case QMetaType::QString:
            if (!ParseIsoDays(*static_cast<const QString*>(value.constData()), days)) {
                bool ok = false;
                // Text that is no ISO date may still hold a day count, so "1.5" is taken as noon
                // on 1899-12-31.
                days = value.toString().toDouble(&ok);
                if (!ok)
                    return; // not a date: shown as null, never guessed
            }
            break;
        default:
            // A number in a date column is taken as a day count as it stands.
            days = value.toDouble();
        }
        FCache.SetReal(column, row, days);
        return;
    }
    case ftUnknown:
        return;
    }
}

// Rebuilds the cache from the query. The first row goes through the driver; FetchSqliteRows may
// then take over the rest, and otherwise the loop simply continues with the driver for all rows.
void TDataSet::FetchRows(QSqlQuery& query)
{
    std::vector<TCellStore> stores;
    FColumnTypes.clear();
    for (const TFieldDef& def : FFieldDefs.ItemsRef()) {
        stores.push_back(StoreOf(def.DataType));
        FColumnTypes.push_back(def.DataType);
    }
    FCache.Reset(stores);
    // Sizing the cache up front spares the copies and page faults of growing it row by row.
    const int expected = query.size() >= 0 ? query.size() : ExpectedRowCount();
    // The reserve is about 1.6 percent larger than the estimate: 6400 expected rows reserve 6500.
    // It affects speed alone, not the number of rows read.
    if (expected > 0)
        FCache.Reserve(size_t(expected) + size_t(expected) / 64);
    const int columns = int(stores.size());
    while (query.next()) {
        const int row = FCache.AppendRow();
        for (int c = 0; c < columns; ++c)
            StoreVariant(c, row, query.value(c));
        // Tried on the first row only, since the statement must stand on a row whose cells can be
        // compared with the driver's. The query is not read again after it succeeds, as its
        // statement has been stepped to the end behind the driver's back.
        if (row == 0 && FetchSqliteRows(query, expected)) {
            FCache.Squeeze();
            return;
        }
    }
    // next() returns false both at the end and on failure. Without this test a broken fetch would
    // pass for a shorter result.
    if (query.lastError().isValid())
        RaiseQueryError(query, Name());
    FCache.Squeeze();
}

namespace {

// A SQLite cell as the Qt driver hands it over.
QVariant SqliteVariant(sqlite3_stmt* stmt, int column)
{
    // The variants must equal those of the driver, down to a null typed as QString, because
    // FetchSqliteRows compares the two before it reads by itself.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(
            static_cast<const char*>(sqlite3_column_blob(stmt, column)), sqlite3_column_bytes(stmt, column)));
    default: {
        const auto* text = static_cast<const QChar*>(sqlite3_column_text16(stmt, column));
        // The size in bytes is asked after the UTF-16 text, so it belongs to the converted text;
        // halved, it is the number of characters.
        return QVariant(QString(text, sqlite3_column_bytes16(stmt, column) / qsizetype(sizeof(QChar))));
    }
    }
}

// A SQLite text cell in UTF-16: the engine's own conversion (which allocates) unless it is ASCII.
QStringView SqliteText16(sqlite3_stmt* stmt, int column)
{
    // The view points into memory of the statement and ends with the next step or with another
    // conversion of the same cell, so it must be used or copied at once.
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt, column));
    return QStringView(text, sqlite3_column_bytes16(stmt, column) / qsizetype(sizeof(char16_t)));
}

// Whether bytes are ASCII, eight at a time: a fetch asks it of every short text.
bool IsAscii(const char* data, qsizetype size)
{
    // ASCII bytes have their top bit clear, so all bytes are joined with OR and tested once at the
    // end. A text of 13 bytes takes one word and five single bytes, and an empty text counts as
    // ASCII.
    uint64_t high = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        // Copying avoids an unaligned read, as the text may start at any address.
        std::memcpy(&word, data + i, 8);
        high |= word;
    }
    for (; i < size; ++i)
        high |= uint8_t(data[i]);
    return (high & 0x8080808080808080u) == 0;
}

// A SQLite text cell's UTF-8 bytes when they are ASCII: Latin-1 as they stand.
bool SqliteAscii(sqlite3_stmt* stmt, int column, QLatin1StringView& text)
{
    // The text is requested before its size, so that the size is that of the UTF-8 form. The view
    // is filled in even when the result is false.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    text = QLatin1StringView(bytes, sqlite3_column_bytes(stmt, column));
    return IsAscii(text.data(), text.size());
}

// The common date text "yyyy-MM-dd" read from its bytes; false for anything else (ParseIsoDays
// then decides).
bool ParseIsoDate(QLatin1StringView text, double& days)
{
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return false;
    const char* p = text.data();
    int parts[3] = { 0, 0, 0 };
    int part = 0;
    // Digits go to the year, month or day, and each dash moves on to the next part: "2024-03-05"
    // gives 2024, 3 and 5.
    for (int i = 0; i < 10; ++i) {
        if (i == 4 || i == 7) {
            ++part;
            continue;
        }
        if (p[i] < '0' || p[i] > '9')
            return false;
        parts[part] = parts[part] * 10 + (p[i] - '0');
    }
    // The day count must be the one ParseIsoDays would give, since either of the two may read a
    // cell of the same column.
    return TryEncodeDate(parts[0], parts[1], parts[2], days);
}

// A SQLite text cell as UTF-16, widened in `buffer` when it is ASCII; valid until the next read of
// the statement.
QStringView SqliteText(sqlite3_stmt* stmt, int column, std::vector<char16_t>& buffer)
{
    QLatin1StringView ascii;
    if (!SqliteAscii(stmt, column, ascii))
        return SqliteText16(stmt, column);
    // The buffer keeps its memory between cells, so widening rarely allocates. The view returned
    // for ASCII text points into it and is overwritten by the next call with the same buffer.
    buffer.resize(size_t(ascii.size()));
    for (qsizetype i = 0; i < ascii.size(); ++i)
        buffer[size_t(i)] = char16_t(uchar(ascii[i].toLatin1()));
    return QStringView(buffer.data(), ascii.size());
}

} // namespace

// After the first row came through the driver, reads the remaining rows of a SQLite result straight
// from its statement, with the driver's conversions but without a QVariant per cell. False (nothing
// read) when the result is no SQLite statement positioned on that first row.
bool TDataSet::FetchSqliteRows(QSqlQuery& query, int expected)
{
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    // The type name is checked before the cast below: for another driver the handle holds a
    // pointer of a different kind.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return false;
    sqlite3_stmt* stmt = *static_cast<sqlite3_stmt* const*>(handle.constData());
    const int columns = FCache.ColumnCount();
    // The statement must have been stepped and not be finished, and it must have as many columns
    // as the cache.
    if (!stmt || !sqlite3_stmt_busy(stmt) || sqlite3_column_count(stmt) != columns)
        return false;
    // Proves on the first row that the statement stands where the query does and that
    // SqliteVariant converts as the driver does. Nothing has been stepped yet, so a false result
    // lets FetchRows go on with the second row.
    for (int c = 0; c < columns; ++c)
        if (SqliteVariant(stmt, c) != query.value(c))
            return false;
    // The columns by how their common cells go to the cache; any other cell takes the driver's
    // conversions. A row is read kind by kind, each kind's columns in a loop of its own: no
    // dispatch per cell.
    enum TFetch { Integer, Boolean, Currency, Float, Text, Date, Other, Kinds };
    // Kinds is the number of real kinds and serves just as the array size. Each column goes into
    // exactly one list, which gives it exactly one cell per row below.
    std::vector<int> byKind[Kinds];
    for (int c = 0; c < columns; ++c) {
        const TFieldDef& def = FFieldDefs.ItemsRef()[size_t(c)];
        TFetch kind = Other;
        switch (def.DataType) {
        case ftSmallint:
        case ftInteger:
        case ftLargeint:
        case ftWord:
            kind = Integer;
            break;
        case ftBoolean:
            kind = Boolean;
            break;
        case ftCurrency:
        case ftBCD:
            kind = Currency;
            break;
        case ftFloat:
        case ftFMTBcd:
            kind = Float;
            break;
        case ftString:
        case ftWideString:
        case ftMemo:
        case ftWideMemo:
            // Fixed-length text needs its padding cut, which StoreVariant does.
            kind = def.FixedChar ? Other : Text;
            break;
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp:
            kind = Date;
            break;
        default:
            break;
        }
        byKind[kind].push_back(c);
    }
    std::vector<char16_t> buffer;
    int result = SQLITE_ROW;
    // From the first step on the driver's position is out of date, so the function can no longer
    // return false; it ends with all rows read or with an exception.
    while ((result = sqlite3_step(stmt)) == SQLITE_ROW) {
        // The row is open until each column has been appended once. A column left out or appended
        // twice would shift its later cells against the other columns.
        const int row = FCache.BeginRow();
        // A null cell, or one of another type than its kind's usual: the driver's way.
        auto other = [&](int c, int type) {
            // The null makes the cell exist. StoreVariant then overwrites it, or leaves it null if
            // the value does not fit the column.
            FCache.AppendNull(c);
            if (type != SQLITE_NULL)
                StoreVariant(c, row, SqliteVariant(stmt, c));
        };
        // SQLite types belong to cells rather than columns, so an integer column may also hold
        // text or a real; those cells take the other way.
        auto integers = [&](TFetch kind, auto convert) {
            for (int c : byKind[kind]) {
                const int type = sqlite3_column_type(stmt, c);
                if (type == SQLITE_INTEGER)
                    FCache.AppendInt(c, convert(sqlite3_column_int64(stmt, c)));
                else
                    other(c, type);
            }
        };
        integers(Integer, [](int64_t value) { return value; });
        integers(Boolean, [](int64_t value) { return int64_t(value != 0); });
        // Inside this function the bare name Currency is the enumerator. Before "::" the language
        // looks for types and namespaces alone, so Currency::FromDouble still means the type.
        for (int c : byKind[Currency]) {
            const int type = sqlite3_column_type(stmt, c);
            if (type == SQLITE_FLOAT)
                FCache.AppendInt(c, Currency::FromDouble(sqlite3_column_double(stmt, c)).Raw);
            else if (type == SQLITE_INTEGER)
                FCache.AppendInt(c, Currency::FromDouble(double(sqlite3_column_int64(stmt, c))).Raw);
            else
                other(c, type);
        }
        for (int c : byKind[Float]) {
            const int type = sqlite3_column_type(stmt, c);
            if (type == SQLITE_FLOAT)
                FCache.AppendReal(c, sqlite3_column_double(stmt, c));
            else
                other(c, type);
        }
        for (int c : byKind[Text]) {
            // The type is asked before the text is read, because SQLite leaves it undefined once a
            // cell has been converted.
            const int type = sqlite3_column_type(stmt, c);
            QLatin1StringView ascii;
            if (type != SQLITE_TEXT) {
                other(c, type);
            } else if (SqliteAscii(stmt, c, ascii)) {
                FCache.AppendText(c, ascii);
            } else {
                // Text outside ASCII is appended as null and then set from UTF-16, as the append
                // call used above takes Latin-1 bytes.
                FCache.AppendNull(c);
                FCache.SetText(c, row, SqliteText16(stmt, c));
            }
        }
        for (int c : byKind[Date]) {
            const int type = sqlite3_column_type(stmt, c);
            double days = 0;
            QLatin1StringView ascii;
            // Tries the cheap test for a bare date first, then the full ISO parser, which also
            // takes times. What neither can read, and numbers, go through StoreVariant, where
            // "2.5" or 2.5 counts as days.
            if (type == SQLITE_TEXT
                && ((SqliteAscii(stmt, c, ascii) && ParseIsoDate(ascii, days))
                    || ParseIsoDays(SqliteText(stmt, c, buffer), days)))
                FCache.AppendReal(c, days);
            else
                other(c, type);
        }
        for (int c : byKind[Other])
            other(c, sqlite3_column_type(stmt, c));
    }
    // The loop also ends on errors such as a locked database, which must not be mistaken for the
    // end of the rows.
    if (result != SQLITE_DONE) {
        const QString text = SqlErrorText(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt))),
            QStringLiteral("Unable to fetch row"));
        throw EDatabaseError(Name().isEmpty() ? text : Name() + QStringLiteral(": ") + text);
    }
    return true;
}

// Puts a value from the application into the cache, where StoreVariant does so for values from the
// database. Unlike that method it clears the cell itself on null or empty.
void TDataSet::StoreCell(int column, int row, const Value& value)
{
    if (value.IsNull() || value.IsEmpty()) {
        FCache.SetNull(column, row);
        return;
    }
    const TFieldType type = FFieldDefs.ItemsRef()[size_t(column)].DataType;
    switch (FCache.Store(column)) {
    case TCellStore::Int:
        // The integer store holds three things, so the column type decides: an amount of 12.5 is
        // stored as 125000, a boolean as 0 or 1, anything else as the number.
        if (type == ftCurrency || type == ftBCD)
            FCache.SetInt(column, row, value.AsCurrency().Raw);
        else if (type == ftBoolean)
            FCache.SetInt(column, row, value.AsBoolean() ? 1 : 0);
        else
            FCache.SetInt(column, row, value.AsInt64());
        break;
    case TCellStore::Real:
        FCache.SetReal(column, row, value.AsDouble());
        break;
    case TCellStore::Text:
        FCache.SetText(column, row, value.AsString());
        break;
    case TCellStore::Bytes:
        // Binary data travels as a string in which each character from 0 to 255 stands for one
        // byte. BindValue uses the same mapping.
        FCache.SetBytes(column, row, value.AsString().toLatin1());
        break;
    }
}

// Writing

QVariant TDataSet::BindValue(int column, const Value& value) const
{
    // Chooses the form in which a value is bound. A null is given the type of its column, so that
    // the driver can still declare the parameter.
    const TFieldType type = FFieldDefs.ItemsRef()[size_t(column)].DataType;
    const bool sqlite = FConnection && FConnection->Dialect() == TSqlDialect::SQLite;
    const bool isNull = value.IsNull() || value.IsEmpty();
    switch (type) {
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo:
        return isNull ? QVariant(QMetaType::fromType<QString>()) : QVariant(value.AsString());
    case ftBlob:
    case ftGraphic:
        return isNull ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(value.AsString().toLatin1());
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftWord:
        return isNull ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(qlonglong(value.AsInt64()));
    case ftBoolean:
        return isNull ? QVariant(QMetaType::fromType<int>()) : QVariant(value.AsBoolean() ? 1 : 0);
    case ftCurrency:
    case ftBCD:
        // Amounts are bound as decimal text, such as "12.5000", so they do not pass through a
        // double on their way.
        return isNull ? QVariant(QMetaType::fromType<QString>()) : QVariant(DecimalText(value.AsCurrency()));
    case ftFloat:
    case ftFMTBcd:
        return isNull ? QVariant(QMetaType::fromType<double>()) : QVariant(value.AsDouble());
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
        if (isNull)
            return sqlite ? QVariant(QMetaType::fromType<QString>())
                          : QVariant(QMetaType::fromType<QDateTime>());
        QDate date;
        QTime time;
        SplitDays(value.AsDouble(), date, time);
        // SQLite has no date type, so dates are written as ISO text that ParseIsoDays reads back:
        // a day count of 1.5 becomes "1899-12-31 12:00:00", or just "1899-12-31" in a date column.
        if (sqlite) {
            if (type == ftTime)
                return IsoTimeText(time);
            const QString day = IsoDayText(date);
            if (type == ftDate)
                return day;
            return day + u' ' + IsoTimeText(time);
        }
        if (type == ftDate)
            return date;
        if (type == ftTime)
            return time;
        return QDateTime(date, time, Qt::UTC); // no time zone may shift the stored parts
    }
    case ftUnknown:
        break;
    }
    return QVariant();
}

// The values follow the order of the binds, which must be that of the question marks in the
// statement.
QVariantList TDataSet::BindValues(const TBinds& binds) const
{
    QVariantList values;
    values.reserve(qsizetype(binds.size()));
    for (const auto& [column, value] : binds)
        values << BindValue(column, value);
    return values;
}

// Builds the WHERE clause for one cached row and appends its values to the binds, behind those
// already there. With a key, the key columns are used; without one, all base columns except blobs
// are compared.
QString TDataSet::KeyCondition(int row, TBinds& binds) const
{
    const std::vector<TFieldDef>& defs = FFieldDefs.ItemsRef();
    bool anyKey = false;
    for (const TFieldDef& def : defs)
        anyKey = anyKey || (def.IsKey && !def.BaseColumn.isEmpty());
    QStringList terms;
    for (size_t c = 0; c < defs.size(); ++c) {
        const TFieldDef& def = defs[c];
        if (def.BaseColumn.isEmpty() || (anyKey && !def.IsKey) || (!anyKey && IsBlobType(def.DataType)))
            continue;
        const QString name = FConnection->QuoteIdentifier(def.BaseColumn);
        // In SQL, "= NULL" is never true, so a null cell needs IS NULL, which binds no value.
        if (FCache.IsNull(int(c), row)) {
            terms << name + QStringLiteral(" IS NULL");
        } else {
            terms << name + QStringLiteral(" = ?");
            // The value comes from the cache and not from the edit, so an update that changes a
            // key column still finds the record under its old key.
            binds.emplace_back(int(c), CellValue(int(c), row));
        }
    }
    // An empty condition would leave a statement that affects the whole table.
    if (terms.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: No key to identify the record by").arg(Name()));
    return terms.join(QStringLiteral(" AND "));
}

// Returns the quoted names and appends the matching field indexes: entry i of columns tells where
// result column i belongs. The two run apart if the caller passes a list that is not empty.
QString TDataSet::BaseColumnList(std::vector<int>& columns) const
{
    const std::vector<TFieldDef>& defs = FFieldDefs.ItemsRef();
    QStringList names;
    for (size_t c = 0; c < defs.size(); ++c) {
        if (defs[c].BaseColumn.isEmpty())
            continue;
        columns.push_back(int(c));
        names << FConnection->QuoteIdentifier(defs[c].BaseColumn);
    }
    return names.join(QStringLiteral(", "));
}

// Runs an update or delete that must hit exactly one row. If no transaction is open it starts its
// own, so that a statement that hit none or several can be undone. Inside another transaction it
// just throws and leaves the rollback to the transaction's owner.
void TDataSet::ExecWrite(const QString& sql, const TBinds& binds, bool checkOneRow)
{
    TConnection* connection = RequireConnection();
    const bool ownTransaction = checkOneRow && !connection->InTransaction();
    if (ownTransaction)
        connection->StartTransaction();
    try {
        QSqlQuery& query = connection->ExecuteKept(sql, BindValues(binds));
        // In a table without a key, two identical records give a count of 2; the change to both is
        // then refused.
        if (checkOneRow && query.numRowsAffected() != 1)
            throw EDatabaseError(QStringLiteral("Record not found or changed by another user"));
    } catch (...) {
        if (ownTransaction)
            connection->Rollback();
        throw;
    }
    if (ownTransaction)
        connection->Commit();
}

// Inserts the edited record, then adds it to the cache and makes it current. The cache is not
// touched until the statement has succeeded, so a refused insert leaves it as it was.
void TDataSet::WriteInsert()
{
    TConnection* connection = RequireConnection();
    const std::vector<TFieldDef>& defs = FFieldDefs.ItemsRef();
    TBinds binds;
    for (size_t c = 0; c < defs.size(); ++c)
        if (!defs[c].BaseColumn.isEmpty() && !FEditValues[c].IsNull() && !FEditValues[c].IsEmpty())
            binds.emplace_back(int(c), FEditValues[c]);

    TInsertText& text = FInsertText;
    // The text is kept for the next insert. It fits if the connection, dialect, table, base
    // columns and the set of given columns are the same; the values may differ, as they are bound.
    bool fits = text.Connection == connection && text.Dialect == int(connection->Dialect())
        && text.Table == FUpdateTable && text.BaseColumns.size() == qsizetype(defs.size())
        && text.Given.size() == binds.size();
    for (size_t c = 0; fits && c < defs.size(); ++c)
        fits = text.BaseColumns[qsizetype(c)] == defs[c].BaseColumn;
    for (size_t i = 0; fits && i < binds.size(); ++i)
        fits = text.Given[i] == binds[i].first;
    if (!fits) {
        // Starting afresh matters because the lists below are appended to and would otherwise keep
        // their old entries.
        text = TInsertText();
        QStringList names, marks;
        for (const TFieldDef& def : defs)
            text.BaseColumns << def.BaseColumn;
        for (const auto& [column, value] : binds) {
            names << connection->QuoteIdentifier(defs[size_t(column)].BaseColumn);
            marks << QStringLiteral("?");
            text.Given.push_back(column);
        }
        const QString table = connection->QuoteIdentifier(FUpdateTable);
        if (!names.isEmpty())
            text.Sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        else if (connection->Dialect() == TSqlDialect::MySql)
            text.Sql = QStringLiteral("INSERT INTO %1 () VALUES ()").arg(table);
        else
            text.Sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        // How the stored row comes back to the cache. SQLite stores the values it is given as they
        // are: given every column, the row is what the cache holds. Otherwise SQLite (3.35 on) hands
        // it back from the insert itself; the others read it back by its key afterwards.
        if (connection->Dialect() == TSqlDialect::SQLite) {
            const auto baseColumns = std::count_if(
                defs.begin(), defs.end(), [](const TFieldDef& def) { return !def.BaseColumn.isEmpty(); });
            if (size_t(baseColumns) == binds.size()) {
                text.ReadBack = TInsertText::TReadBack::Nothing;
            } else if (sqlite3_libversion_number() >= 3035000) {
                text.Sql += QStringLiteral(" RETURNING ") + BaseColumnList(text.Returned);
                text.ReadBack = TInsertText::TReadBack::Returned;
            }
        }
        text.Connection = connection;
        text.Dialect = int(connection->Dialect());
        text.Table = FUpdateTable;
    }
    QSqlQuery& query = connection->ExecuteKept(text.Sql, BindValues(binds));
    // The id is taken before any other statement runs on the connection. It goes into the edit
    // values, from there into the cache, and ReadBackRow then finds the record by it.
    const QVariant insertId = query.lastInsertId();
    for (size_t c = 0; c < defs.size(); ++c)
        if (defs[c].AutoGenerated && defs[c].IsKey && FEditValues[c].IsNull() && insertId.isValid())
            FEditValues[c] = Value::FromInteger(insertId.toLongLong(), varInt64);
    const int row
        = FCache.InsertRow(FInsertAppend ? FCache.RowCount() : std::clamp(FInsertAt, 0, FCache.RowCount()));
    for (size_t c = 0; c < defs.size(); ++c)
        StoreCell(int(c), row, FEditValues[c]);
    FCurrent = row;
    // Must follow the storing of the cells above, because the condition for reading back is built
    // from the cached row.
    if (text.ReadBack == TInsertText::TReadBack::ByKey)
        ReadBackRow(row);
    else if (text.ReadBack == TInsertText::TReadBack::Returned)
        StoreReadBack(query, text.Returned, row);
}

void TDataSet::ReadBackRow(int row)
{
    // Defaults and values the database assigned on insert; the typed values stay when it fails.
    try {
        bool keyed = false;
        for (const TFieldDef& def : FFieldDefs.ItemsRef())
            keyed = keyed || (def.IsKey && !def.BaseColumn.isEmpty());
        // Without a key the condition would compare all columns, among them those the database has
        // just filled with defaults, and might also match another record.
        if (!keyed)
            return;
        std::vector<int> columns;
        const QString list = BaseColumnList(columns);
        TBinds binds;
        const QString where = KeyCondition(row, binds);
        QSqlQuery& query
            = FConnection->ExecuteKept(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                           .arg(list, FConnection->QuoteIdentifier(FUpdateTable), where),
                BindValues(binds));
        StoreReadBack(query, columns, row);
    } catch (const Exception&) {
    }
}

void TDataSet::StoreReadBack(QSqlQuery& query, const std::vector<int>& columns, int row)
{
    // The row is stored by then: a value that cannot be read keeps the typed one.
    try {
        if (query.next())
            for (size_t i = 0; i < columns.size(); ++i) {
                // StoreVariant leaves the cell alone for a null, so without this a typed value
                // would remain where the database holds null.
                FCache.SetNull(columns[i], row);
                StoreVariant(columns[i], row, query.value(int(i)));
            }
    } catch (const Exception&) {
    }
    // The query is kept for reuse. Finishing it ends the open result, which could otherwise hold a
    // lock, and is done after a caught exception too.
    query.finish();
}

// Sends just the columns the user modified, so values that others changed in the remaining columns
// are not overwritten.
void TDataSet::WriteUpdate()
{
    TConnection* connection = RequireConnection();
    const std::vector<TFieldDef>& defs = FFieldDefs.ItemsRef();
    QStringList sets;
    TBinds binds;
    for (size_t c = 0; c < defs.size(); ++c) {
        if (defs[c].BaseColumn.isEmpty() || !FEditModified[c])
            continue;
        sets << connection->QuoteIdentifier(defs[c].BaseColumn) + QStringLiteral(" = ?");
        binds.emplace_back(int(c), FEditValues[c]);
    }
    // Without a modified base column there is no SET list, so no statement is sent.
    if (sets.isEmpty())
        return;
    // Called after the SET values are in the binds, because the question marks of WHERE come last
    // in the statement.
    const QString where = KeyCondition(FCurrent, binds);
    ExecWrite(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(connection->QuoteIdentifier(FUpdateTable), sets.join(QStringLiteral(", ")), where),
        binds, true);
    // The cache follows only after the write has succeeded; until then it holds the old values
    // that KeyCondition needs.
    for (size_t c = 0; c < defs.size(); ++c)
        if (FEditModified[c])
            StoreCell(int(c), FCurrent, FEditValues[c]);
}

// Deletes the record in the database alone. The cached row is still there afterwards and is left
// to the caller.
void TDataSet::WriteDelete()
{
    TConnection* connection = RequireConnection();
    TBinds binds;
    const QString where = KeyCondition(FCurrent, binds);
    ExecWrite(QStringLiteral("DELETE FROM %1 WHERE %2").arg(connection->QuoteIdentifier(FUpdateTable), where),
        binds, true);
}

// Opens or joins a transaction, selects the current record with a lock where the dialect has one,
// and refreshes the cached row from it. The lock lasts until the transaction ends, which
// ReleaseLock brings about if it was opened here.
void TDataSet::LockCurrentRow()
{
    TConnection* connection = RequireConnection();
    FLockOwner = !connection->InTransaction();
    if (FLockOwner)
        connection->StartTransaction();
    // Set before anything below can throw, because ReleaseLock does nothing unless a lock is
    // marked as held.
    FLockHeld = true;
    try {
        std::vector<int> columns;
        const QString list = BaseColumnList(columns);
        TBinds binds;
        const QString where = KeyCondition(FCurrent, binds);
        const QString table = connection->QuoteIdentifier(FUpdateTable);
        QString sql;
        switch (connection->Dialect()) {
        case TSqlDialect::MySql:
            sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 FOR UPDATE").arg(list, table, where);
            break;
        case TSqlDialect::MsSql:
            sql = QStringLiteral("SELECT %1 FROM %2 WITH (UPDLOCK, ROWLOCK) WHERE %3")
                      .arg(list, table, where);
            break;
        default:
            // Here no locking clause is added: the record is read again inside the transaction.
            sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(list, table, where);
        }
        QSqlQuery query(connection->Database());
        query.setForwardOnly(true);
        query.setNumericalPrecisionPolicy(QSql::HighPrecision);
        connection->ExecutePrepared(query, sql, BindValues(binds));
        // The record is gone, or, if it is identified by all its columns, one of them no longer
        // has the cached value.
        if (!query.next())
            throw EDatabaseError(QStringLiteral("Record not found or changed by another user"));
        // Edit what the database holds now, under the lock.
        for (size_t i = 0; i < columns.size(); ++i) {
            // Cleared first so that a column that has become null in the database does not keep
            // its old value.
            FCache.SetNull(columns[i], FCurrent);
            StoreVariant(columns[i], FCurrent, query.value(int(i)));
        }
    } catch (...) {
        // Ends the transaction started above before the error goes on; one that was already open
        // is left to its owner.
        ReleaseLock(false);
        throw;
    }
}

void TDataSet::ReleaseLock(bool commit)
{
    if (!FLockHeld)
        return;
    // Cleared before the transaction is ended, so that a repeated call, or one after a failed
    // commit, does not end it a second time.
    FLockHeld = false;
    // A transaction that was open before the lock belongs to someone else and is neither committed
    // nor rolled back here.
    if (!FLockOwner || !FConnection)
        return;
    FLockOwner = false;
    if (commit)
        FConnection->Commit();
    else
        FConnection->Rollback();
}

} // namespace Tarquil
