/*
 * Checks fields at three levels: bare field objects, fields of an open table, and field
 * definitions derived from column declarations or driver results. The bare-object tests call
 * Convert, which works without a dataset and throws on a value it can't represent. FieldTextTest
 * works on one row of an in-memory SQLite table, where a write needs edit state and passes through
 * validation and change events. Many cases sit in tables that pair an input with its expected
 * result, so covering another rule usually means adding a row. The scan that finds a query's
 * single table is checked here too, without any connection.
 */
#include "platform/db/connection.h"
#include "platform/db/fields.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/rtl/exceptions.h"

#include <QSqlField>

#include <gtest/gtest.h>

#include <memory>

namespace Tarquil {
namespace {

TEST(FieldTest, ValuesConvertToTheFieldsKind)
{
    // Text is compared with AsString, or for date types with the number behind the value. It is
    // not looked at when the result is null.
    struct Case {
        TFieldType Type;
        Value Input;
        VarKind Kind;
        const char* Text;
    };
    // The two rows for 45322.75 split one moment: a date keeps the whole days, 45322, and a time
    // keeps the fraction, 0.75. Empty text becomes null for an integer but stays an empty string
    // for a string field, so the two can't share one rule.
    const Case cases[] = {
        { ftString, Value(int32_t(12)), varUString, "12" },
        { ftSmallint, Value(QStringLiteral(" 42 ")), varSmallint, "42" },
        { ftInteger, Value(2.5), varInteger, "2" }, // half to even
        { ftInteger, Value(3.5), varInteger, "4" },
        { ftLargeint, Value(QStringLiteral("9000000000")), varInt64, "9000000000" },
        { ftWord, Value(int32_t(65535)), varWord, "65535" },
        { ftFloat, Value(QStringLiteral("1.25")), varDouble, "1.25" },
        { ftCurrency, Value(QStringLiteral("12.3456")), varCurrency, "12.3456" },
        { ftBCD, Value(0.1), varCurrency, "0.1" },
        { ftFMTBcd, Value(QStringLiteral("7.5")), varFMTBcd, "7.5" },
        { ftBoolean, Value(QStringLiteral("T")), varBoolean, "True" },
        { ftBoolean, Value(int32_t(0)), varBoolean, "False" },
        { ftDate, Value::FromDate(45322.75), varDate, "45322" },
        { ftTime, Value::FromDate(45322.75), varDate, "0.75" },
        { ftTimeStamp, Value::FromDate(1.5), varSQLTimeStamp, "1.5" },
        { ftInteger, Value(QString()), varNull, "" }, // empty text clears a number
        { ftString, Value(QString()), varUString, "" },
        { ftInteger, Value::Null(), varNull, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FieldTypeName(c.Type).toStdString() + " <- "
            + (c.Input.IsNull() ? std::string("null") : c.Input.AsString().toStdString()));
        std::unique_ptr<TField> field(CreateFieldOfType(c.Type, nullptr));
        const Value v = field->Convert(c.Input);
        EXPECT_EQ(v.Kind(), c.Kind);
        // Dates are compared by their day count, because their text would follow a date format.
        // QString::number prints six significant digits by default, enough for 45322 and 0.75; an
        // expected 45322.75 would be rounded.
        if (IsDateType(c.Type)) {
            EXPECT_EQ(QString::number(v.AsDouble()).toStdString(), c.Text);
        } else if (!v.IsNull()) {
            EXPECT_EQ(v.AsString().toStdString(), c.Text);
        }
    }
}

// A number that parses but lies outside the kind's range raises ERangeError, while text that can't
// be read as the kind at all raises EConvertError.
TEST(FieldTest, ConversionErrors)
{
    std::unique_ptr<TField> small(CreateFieldOfType(ftSmallint, nullptr));
    // The field name ends up in the message, so it is set before the conversion fails.
    small->SetFieldName(QStringLiteral("qty"));
    try {
        small->Convert(Value(int32_t(40000)));
        // Reached when Convert returns normally, so a missing exception can't pass unnoticed.
        FAIL();
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral(
                "40000 is not a valid value for field 'qty'. The allowed range is -32768 to 32767"));
    }
    std::unique_ptr<TField> word(CreateFieldOfType(ftWord, nullptr));
    // -1 must be refused rather than wrapped round to 65535, the largest value a word holds.
    EXPECT_THROW(word->Convert(Value(int32_t(-1))), ERangeError);
    std::unique_ptr<TField> number(CreateFieldOfType(ftInteger, nullptr));
    EXPECT_THROW(number->Convert(Value(QStringLiteral("12a"))), EConvertError);
    std::unique_ptr<TField> date(CreateFieldOfType(ftDate, nullptr));
    // 31 is no month, so the text fails whether day or month is read first.
    EXPECT_THROW(date->Convert(Value(QStringLiteral("31/31/2024"))), EConvertError);
    std::unique_ptr<TField> flag(CreateFieldOfType(ftBoolean, nullptr));
    EXPECT_THROW(flag->Convert(Value(QStringLiteral("maybe"))), EConvertError);
}

TEST(FieldTest, MetadataDefaultsAndCharacters)
{
    // Each character of Valid must be accepted and each one of Invalid refused. An empty Invalid
    // makes its loop run zero times, so that row checks no refusals.
    struct Case {
        TFieldType Type;
        int Width;
        TAlignment Alignment;
        const char* Valid;
        const char* Invalid;
    };
    const Case cases[] = {
        { ftInteger, 11, taRightJustify, "+-09", "a.E" },
        { ftFloat, 10, taRightJustify, "-1.5E", "x," },
        { ftString, 20, taLeftJustify, "a.,x", "" },
        { ftBoolean, 5, taLeftJustify, "T", "" },
    };
    for (const Case& c : cases) {
        std::unique_ptr<TField> f(CreateFieldOfType(c.Type, nullptr));
        SCOPED_TRACE(FieldTypeName(c.Type).toStdString());
        EXPECT_EQ(f->DisplayWidth(), c.Width);
        EXPECT_EQ(f->Alignment(), c.Alignment);
        for (char ch : std::string(c.Valid))
            EXPECT_TRUE(f->IsValidChar(QChar(ch))) << ch;
        for (char ch : std::string(c.Invalid))
            EXPECT_FALSE(f->IsValidChar(QChar(ch))) << ch;
    }
    // A field without a dataset already has its metadata: the display name falls back to the field
    // name until a label is set, the index is -1 and the value is null. Writing is different,
    // since SetAsString throws here although Convert works without a dataset.
    TStringField f;
    f.SetFieldName(QStringLiteral("cust"));
    EXPECT_EQ(f.DisplayName(), QStringLiteral("cust"));
    EXPECT_EQ(f.DisplayLabel(), QStringLiteral("cust"));
    f.SetDisplayLabel(QStringLiteral("Customer"));
    EXPECT_EQ(f.DisplayName(), QStringLiteral("Customer"));
    EXPECT_EQ(f.Index(), -1);
    EXPECT_TRUE(f.IsNull());
    EXPECT_THROW(f.SetAsString(QStringLiteral("x")), EDatabaseError);
}

class FieldTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A :memory: database belongs to its one connection, so each test gets a new table and
        // nothing has to be dropped afterwards. Creating, inserting and reading must all go
        // through FConnection.
        FConnection = ConnectSqlite(QStringLiteral(":memory:"));
        FConnection->ExecDirect(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, amount "
                                               "DECIMAL(10,2), ratio REAL, day DATE, memo TEXT)"));
        FConnection->ExecDirect(
            QStringLiteral("INSERT INTO t VALUES (1, 1234.5, 0.125, '2024-03-05', 'hi')"));
        FTable.SetConnection(FConnection.get());
        FTable.SetTableName(QStringLiteral("t"));
        FTable.Open();
    }
    // Declared before FTable and therefore destroyed after it: the table is given a plain pointer
    // to this connection and is still open when the fixture goes away.
    std::unique_ptr<TConnection> FConnection;
    TTable FTable;
};

// A display format shapes DisplayText and leaves Text as it was: 1234.5 shows as 1,234.50, while
// Text still gives 1234.5.
TEST_F(FieldTextTest, DisplayFormatsApplyToDisplayTextOnly)
{
    TField* amount = FTable.FieldByName(QStringLiteral("amount"));
    TField* ratio = FTable.FieldByName(QStringLiteral("ratio"));
    TField* day = FTable.FieldByName(QStringLiteral("day"));
    amount->SetDisplayFormat(QStringLiteral("#,##0.00"));
    ratio->SetDisplayFormat(QStringLiteral("0.0%"));
    day->SetDisplayFormat(QStringLiteral("dd-mm-yyyy"));
    EXPECT_EQ(amount->DisplayText(), QStringLiteral("1,234.50"));
    EXPECT_EQ(amount->Text(), QStringLiteral("1234.5"));
    EXPECT_EQ(day->DisplayText(), QStringLiteral("05-03-2024"));
    EXPECT_EQ(day->Text(), QStringLiteral("2024/03/05"));
    // A memo shows a placeholder as its display text; the contents come through AsString.
    EXPECT_EQ(FTable.FieldByName(QStringLiteral("memo"))->DisplayText(), QStringLiteral("(MEMO)"));
    EXPECT_EQ(FTable.FieldByName(QStringLiteral("memo"))->AsString(), QStringLiteral("hi"));
}

// The log fixes the order of a write: OnValidate runs with the new value already readable through
// the field, then OnChange. An exception from OnValidate stops the write, so -1 leaves a validate
// entry without a change entry and the field returns to 2.5.
TEST_F(FieldTextTest, ValidateAndChangeEvents)
{
    TField* amount = FTable.FieldByName(QStringLiteral("amount"));
    std::vector<std::string> log;
    amount->OnValidate = [&](TField* f) {
        log.push_back("validate " + f->AsString().toStdString());
        if (f->AsFloat() < 0)
            throw EDatabaseError(QStringLiteral("negative"));
    };
    amount->OnChange = [&](TField* f) { log.push_back("change " + f->AsString().toStdString()); };
    // Refused before any event, as the log below has no entry for 1.
    EXPECT_THROW(amount->SetAsFloat(1), EDatabaseError); // browse state
    FTable.Edit();
    amount->SetAsString(QStringLiteral("2.5"));
    EXPECT_THROW(amount->SetAsFloat(-1), EDatabaseError);
    EXPECT_EQ(amount->AsString(), QStringLiteral("2.5")); // the refused value is not kept
    EXPECT_EQ(log, (std::vector<std::string> { "validate 2.5", "change 2.5", "validate -1" }));
    amount->SetReadOnly(true);
    EXPECT_THROW(amount->SetAsFloat(3), EDatabaseError);
    // Making the field read-only blocks further writes, but not posting the value already in the
    // edit buffer.
    FTable.Post();
    // Currency counts in ten-thousandths, so 2.5 is 25000 raw.
    EXPECT_EQ(FTable.FieldByName(QStringLiteral("amount"))->AsCurrency(), Currency::FromRaw(25000));
}

// SingleTableOf gives the table name when a SELECT reads from exactly one table, and an empty
// string otherwise.
TEST(QueryParseTest, SingleTableDetection)
{
    // Parentheses and quotes hide their contents: the join inside IN (...) does not count and '
    // FROM x' is just text, so both rows give t. Backquotes are removed from a name and a schema
    // prefix stays. A closing semicolon is accepted, but a second statement after it gives an
    // empty result.
    const std::pair<const char*, const char*> cases[] = {
        { "SELECT * FROM orders", "orders" },
        { "select a, b from shop.orders o where a = 1 order by b", "shop.orders" },
        { "SELECT * FROM `my table` LIMIT 5", "my table" },
        { "SELECT x FROM t WHERE y IN (SELECT y FROM u JOIN v ON 1=1)", "t" },
        { "SELECT * FROM t;", "t" },
        { "SELECT * FROM a JOIN b ON a.id = b.id", "" },
        { "SELECT * FROM a, b", "" },
        { "SELECT * FROM a UNION SELECT * FROM b", "" },
        { "SELECT * FROM (SELECT * FROM a) x", "" },
        { "SELECT 1", "" },
        { "UPDATE t SET a = 1", "" },
        { "SELECT * FROM t; DELETE FROM t", "" },
        { "SELECT ' FROM x' AS s FROM t", "t" },
        { "", "" },
    };
    for (const auto& [sql, table] : cases)
        EXPECT_EQ(TQuery::SingleTableOf(QString::fromLatin1(sql)).toStdString(), table) << sql;
}

TEST(FieldDefTest, DeclaredTypes)
{
    // Size holds the length for character types declared with one and the number of decimals for
    // decimal types; it is 0 in the other rows.
    struct Case {
        const char* Declaration;
        TFieldType Type;
        int Size;
        bool Fixed;
    };
    // An unsigned type moves to a kind that can hold its upper half: unsigned int reaches
    // 4294967295, beyond a signed 32-bit integer, so it becomes ftLargeint. The length matters for
    // tinyint, where (1) means boolean and (4) a small number. Letter case does not matter.
    const Case cases[] = {
        { "varchar(40)", ftString, 40, false },
        { "CHAR(8)", ftString, 8, true },
        { "nvarchar(10)", ftWideString, 10, false },
        { "text", ftMemo, 0, false },
        { "ntext", ftWideMemo, 0, false },
        { "int(11)", ftInteger, 0, false },
        { "int(10) unsigned", ftLargeint, 0, false },
        { "INTEGER", ftInteger, 0, false },
        { "smallint(6)", ftSmallint, 0, false },
        { "smallint unsigned", ftWord, 0, false },
        { "bigint(20)", ftLargeint, 0, false },
        { "tinyint(1)", ftBoolean, 0, false },
        { "tinyint(4)", ftSmallint, 0, false },
        { "decimal(10,2)", ftBCD, 2, false },
        { "decimal(30,10)", ftFMTBcd, 10, false },
        { "money", ftCurrency, 0, false },
        { "double", ftFloat, 0, false },
        { "REAL", ftFloat, 0, false },
        { "date", ftDate, 0, false },
        { "time", ftTime, 0, false },
        { "datetime", ftDateTime, 0, false },
        { "timestamp", ftTimeStamp, 0, false },
        { "longblob", ftBlob, 0, false },
        { "image", ftGraphic, 0, false },
        { "BOOLEAN", ftBoolean, 0, false },
    };
    for (const Case& c : cases) {
        const TFieldDef def
            = FieldDefFromDeclaration(QStringLiteral("c"), QString::fromLatin1(c.Declaration));
        EXPECT_EQ(def.DataType, c.Type) << c.Declaration;
        EXPECT_EQ(def.Size, c.Size) << c.Declaration;
        EXPECT_EQ(def.FixedChar, c.Fixed) << c.Declaration;
    }
}

TEST(FieldDefTest, OnlyMsSqlImagesOfAResultArePictures)
{
    // ODBC's type numbers: SQL_LONGVARBINARY (IMAGE) -4, SQL_VARBINARY -3.
    struct Case {
        const char* Name;
        TSqlDialect Dialect;
        int SqlType;
        TFieldType Type;
    };
    // Dialect and type number must both match to give a picture. The second and third rows each
    // change one of the two from the first row, and both fall back to ftBlob.
    const Case cases[] = {
        { "MS SQL image", TSqlDialect::MsSql, -4, ftGraphic },
        { "MS SQL varbinary", TSqlDialect::MsSql, -3, ftBlob },
        { "another ODBC source's long binary", TSqlDialect::Odbc, -4, ftBlob },
        { "SQLite blob", TSqlDialect::SQLite, 0, ftBlob },
        { "MySQL blob", TSqlDialect::MySql, 252, ftBlob },
    };
    for (const Case& c : cases) {
        // Each case has the same QByteArray type, which leaves the driver's type number and the
        // dialect to decide.
        QSqlField field(QStringLiteral("pic"), QMetaType(QMetaType::QByteArray));
        field.setSqlType(c.SqlType);
        EXPECT_EQ(FieldDefFromSqlField(field, c.Dialect).DataType, c.Type) << c.Name;
    }
}

} // namespace
} // namespace Tarquil
