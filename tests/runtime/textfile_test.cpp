/*
 * Checks text files with fixed byte positions, written and read by export and import elements. The
 * first tests call the text routines and the import's transaction record directly. TextFileTest
 * then runs whole cards on both databases: Card builds a card whose body evaluates $(walk), and
 * Walk parses the block in FBlock once per record for an export or once per line for an import.
 * FZib->TextFile holds the lines and the current line number that Walk and the import share. The
 * last test drives the demo's cards statement by statement without a run.
 */
#include "datafixture.h"
#include "expr/myexp.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/rtl/ansicodepage.h"
#include "platform/rtl/exceptions.h"
#include "runtime/importstate.h"

#include <QDate>
#include <QFile>

#include <functional>
#include <initializer_list>
#include <sqlite3.h>
#include <utility>

namespace Tarquil::Test {
namespace {

TEST(TextFileRoutines, NumericTextAndDatesOfTheRepublicOfChina)
{
    // The test is about which characters occur, not whether they form a number: ".." passes, while
    // a blank, a comma or an exponent does not, and neither does an empty text.
    const struct {
        const char* Text;
        bool Numeric;
    } numeric[] = {
        { "0123456789", true },
        { "-1.5", true },
        { "..", true },
        { "", false },
        { " 1", false },
        { "1,234", false },
        { "1e5", false },
    };
    for (const auto& c : numeric)
        EXPECT_EQ(TCard::IsNumericText(QString::fromLatin1(c.Text)), c.Numeric) << c.Text;

    // The last four characters are month and day and what precedes them is the year, to which 1911
    // is added: "1130105" gives 113 + 1911 = 2024. Seven characters mean a three-digit year, other
    // lengths a two-digit one, so "99010" splits into 99, 01 and 0. Signed parts count as
    // integers: "-1-1-5" gives -1 + 1911 = 1910. A part that cannot be read, or a day above 31,
    // gives 00/00/00, but month 13 passes through.
    const struct {
        const char* Name;
        const char* Text;
        const char* Date;
    } dates[] = {
        { "two-digit year", "990105", "2010/01/05" },
        { "three-digit year", "1130105", "2024/01/05" },
        { "blanks around are trimmed", " 1130105 ", "2024/01/05" },
        { "day 31", "991231", "2010/12/31" },
        { "the month is not tested", "991331", "2010/13/31" },
        { "day above 31", "990132", "00/00/00" },
        { "letters", "99ab05", "00/00/00" },
        { "a numeric text that is no number", "..0105", "00/00/00" },
        { "other lengths read as YYMMDD", "99010", "2010/01/0" },
        { "signed parts read as integers", "-1-1-5", "1910/-1/-5" },
        { "a sign after digits", "1-0105", "00/00/00" },
        { "a day that is a sign", "9901-", "00/00/00" },
        { "empty", "", "00/00/00" },
    };
    for (const auto& c : dates)
        EXPECT_EQ(TCard::ConvertRocDate(QString::fromLatin1(c.Text)), QString::fromLatin1(c.Date)) << c.Name;
}

// Positions count bytes of code page 950: a Chinese character takes two.
TEST(TextFileRoutines, ReplaceAtCountsBytesAndKeepsWholeCharacters)
{
    // Positions start at 1. In "台北" the characters take bytes 1-2 and 3-4, so an X on byte 2 cuts
    // the first one in half; byte 1 becomes a blank and the line stays four bytes long. With XY on
    // bytes 2 and 3 of "台北市" both neighbours are cut, leaving blanks at 1 and 4. In "ab" a text
    // for byte 5 first fills bytes 3 and 4 with blanks.
    const struct {
        const char* Name;
        const char* Line;
        const char* Text;
        int Pos;
        const char* Result;
    } cases[] = {
        { "overwrites as many bytes as the text has", "abcdef", "XY", 3, "abXYef" },
        { "a text past the end lengthens the line", "abc", "XYZ", 2, "aXYZ" },
        { "a line too short is padded", "ab", "X", 5, "ab  X" },
        { "a double-byte text takes two bytes", "abcdef", "台", 2, "a台def" },
        { "a character split at the start leaves a blank", "台北", "X", 2, " X北" },
        { "a character split at the end leaves a blank", "台北", "X", 3, "台X " },
        { "both ends split", "台北市", "XY", 2, " XY 市" },
        { "a character the code page lacks takes one byte", "a😀b", "X", 2, "aXb" },
        { "and stays whole where it is not written", "a😀b", "X", 3, "a😀X" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCard::ReplaceAt(QString::fromUtf8(c.Line), QString::fromUtf8(c.Text), c.Pos),
            QString::fromUtf8(c.Result))
            << c.Name;
}

TEST(ImportState, OpensOnlyWhereNoneIsOpenAndCommitsWhatItOpened)
{
    // Declared before the connections, so it is destroyed after them and the database files are
    // closed when the folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<TConnection> free = ConnectSqlite(dir.filePath(QStringLiteral("a.db")));
    std::unique_ptr<TConnection> busy = ConnectSqlite(dir.filePath(QStringLiteral("b.db")));
    // This transaction belongs to the test and not to the import state, which has to leave it
    // alone from Begin through Commit.
    busy->StartTransaction();
    TImportState state;
    state.Begin(free.get());
    state.Begin(busy.get());
    // A second Begin on the same connection finds the transaction already open and must neither
    // open another nor forget that the first one is the state's own.
    state.Begin(free.get());
    EXPECT_TRUE(free->InTransaction());
    EXPECT_TRUE(state.Opened(free.get()));
    EXPECT_FALSE(state.Opened(busy.get()));
    int failures = 0;
    state.Commit([&failures](const Exception&) { ++failures; });
    EXPECT_FALSE(free->InTransaction());
    EXPECT_TRUE(busy->InTransaction());
    // Commit also clears the record of what was opened, so a later check does not take a finished
    // transaction for a running one.
    EXPECT_FALSE(state.Opened(free.get()));
    EXPECT_EQ(failures, 0);
    // The test opened this one and ends it itself.
    busy->Rollback();
}

TEST(ImportState, KeepsOnePendingRecordPerDatasetUntilTaken)
{
    // Plain objects are enough here, since the test compares nothing but their identity.
    QObject first, second;
    TImportState state;
    state.Appended(&first, 1, 7);
    state.Appended(&second, 1, 8);
    state.Appended(&first, 2, 7);
    const TImportState::TPending pending = state.TakePending(&first);
    EXPECT_EQ(pending.DataSet.data(), &first);
    EXPECT_EQ(pending.FileLine, 2);
    EXPECT_EQ(pending.SourceLine, 7);
    // Taking removes the entry, and a file line of 0 says that nothing is pending. Lines count
    // from 1, so 0 cannot be mistaken for one.
    EXPECT_EQ(state.TakePending(&first).FileLine, 0);
    const std::vector<TImportState::TPending> rest = state.TakeAllPending();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].DataSet.data(), &second);
    EXPECT_TRUE(state.TakeAllPending().empty());
}

// The items of the tests below, by byte position in code page 950: code 1-4, name 5-13, qty 14-18,
// price 19-28, day 29-38, rate 40-45.
const char* const ExportItems = "<export yy='7'>"
                                "<item field='code' pos='1' size='4'/>"
                                "<item field='name' pos='5' size='9'/>"
                                "<item field='qty' pos='14' size='5'/>"
                                "<item field='price' pos='19' size='10' format='#,##0.00'/>"
                                "<item field='day' pos='29'/>"
                                "<item field='nosuch' pos='40' size='3'/>"
                                "<item field='rate' pos='40' size='6' format='0.000'/>"
                                "</export>";
const char* const ImportItems = "<import yy='9'>"
                                "<item field='code' pos='1' size='4'/>"
                                "<item field='name' pos='5' size='9'/>"
                                "<item field='qty' pos='14' size='5'/>"
                                "<item field='price' pos='19' size='10'/>"
                                "<item field='rate' pos='40' size='6'/>"
                                "<note field='qty' pos='1' size='1'/>"
                                "</import>";

// An ASCII line with the texts at their 1-based positions.
QByteArray Line(std::initializer_list<std::pair<int, const char*>> fields)
{
    // Pads with blanks up to the position and then appends: after the 7 bytes of "A001abc" a text
    // at 14 gets 6 blanks in front of it. Whatever stood at or behind the position is cut off, so
    // the fields must be given in ascending order.
    QByteArray line;
    for (const auto& [pos, text] : fields) {
        if (line.size() < pos - 1)
            line += QByteArray(pos - 1 - line.size(), ' ');
        line = line.left(pos - 1) + text;
    }
    return line + "\r\n";
}

// What stops a card's run in the tests below, with the failure's message.
struct TStopped {
    QString Message;
};

// The data test's runtime with two more tables of the same columns, `goods` (three records) and
// an empty `stock`. Its cards run `$(walk)` in place of a report: the record block once per record
// of the dataset `WalkDataSet`, or once per line while the card's file has lines left.
class TextFileTest : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        // A skip or fatal failure in the base leaves only the base's SetUp, not this one. Without
        // the check the statements below would run without a usable connection.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Dropped first because a database that outlives the test process may still hold tables
        // from a run that was cut short.
        for (const char* table : { "goods", "stock" }) {
            Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Table(table)));
            Exec(
                QStringLiteral("CREATE TABLE %1 (code VARCHAR(10) PRIMARY KEY, name VARCHAR(40), qty INTEGER,"
                               " price DECIMAL(10,2), rate DOUBLE, day DATE, tag VARCHAR(10))%2")
                    .arg(Table(table),
                        GetParam() == TBackend::MariaDb ? QStringLiteral(" DEFAULT CHARSET=utf8mb4")
                                                        : QString()));
        }
        // The rows are chosen for their edges: a Chinese name longer than nine bytes, a quantity
        // of six digits for a field of five, and a record of nulls apart from its code and name.
        Exec(QStringLiteral("INSERT INTO %1 (code, name, qty, price, rate, day) VALUES"
                            " ('A001', '%2', 42, 1234.5, 0.25, '2024-01-05'),"
                            " ('B002', 'Harbour Foods Ltd.', 123456, 7, 1.5, '2023-12-31'),"
                            " ('C003', '%3', NULL, NULL, NULL, NULL)")
                 .arg(Table("goods"), QString::fromUtf8("台北貿易股份有限公司"), QString::fromUtf8("高雄")));
        // A failure leaves the expression as a report's would leave its element: as a type the
        // evaluator does not take for its own.
        FZib->Evaluator()->AddFunction0Param(QStringLiteral("walk"), [this] {
            try {
                Walk();
            } catch (const Exception& error) {
                // The message travels in a type that is not an Exception, and the tests catch
                // TStopped around Run to compare it.
                throw TStopped { error.Message() };
            }
            // An empty text, so the expression itself adds nothing to the card's output.
            return Value(QString());
        });
    }
    // The runtime goes first, so its cards and datasets no longer use the tables when they are
    // dropped. A transaction that a failed test left open is rolled back before that. The check on
    // the connection covers a backend that was skipped and has none.
    void TearDown() override
    {
        FZib.reset();
        if (FConnection && FConnection->Connected()) {
            if (FConnection->InTransaction())
                FConnection->Rollback();
            QSqlQuery query(FConnection->Database());
            query.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Table("goods")));
            query.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Table("stock")));
        }
        DataTest::TearDown();
    }

    QString Path(const char* name) const { return FDir.filePath(QString::fromLatin1(name)); }

    // A card on `device` (a file of the test's folder, or "SUB") whose dataset `t` is the table
    // (opened with `tableAttributes`), with `block` as its record block.
    TCard* Card(const char* device, const char* cardAttributes, const char* table, const QString& block,
        const QString& tableAttributes = QString())
    {
        // Anything but SUB is taken as a file name in the test's folder, and the full path becomes
        // the card's type.
        const QString type
            = QString::fromLatin1(device) == QLatin1String("SUB") ? QStringLiteral("SUB") : Path(device);
        // The number of documents so far is part of the card's id, so repeated calls in one test
        // add cards with different ids.
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromString(
            QStringLiteral("<card id='c%1' type='%2' %3><dbtable id='t' tablename='%4' %5/>"
                           "<![CDATA[$(walk)]]></card>")
                .arg(FDocs.size())
                .arg(type, QString::fromLatin1(cardAttributes), Table(table), tableAttributes));
        TCard* card = FZib->Deck()->Add(QStringLiteral("c%1").arg(FDocs.size()));
        card->AssignCardNode(FDocs.back()->DocumentElement());
        // The block sits in a document of its own, not in the card, so that Walk decides when it
        // is parsed. The next call to Card replaces it, hence a card is run before another one is
        // built.
        FBlock = std::make_unique<TXmlDocument>();
        FBlock->LoadFromString(QStringLiteral("<block>") + block + QStringLiteral("</block>"));
        FCard = card;
        Lines.clear();
        return card;
    }
    void Walk()
    {
        // A name that matches no dataset leaves the card without a current one, which is how the
        // refusal of such an import is tested. The export branch below uses the dataset unchecked,
        // so there the name has to be that of an open one.
        FCard->DataSet = FCard->GetTable(WalkDataSet);
        TTextFileState& file = FZib->TextFile;
        TXmlNode* block = FBlock->DocumentElement();
        if (file.IO.toUpper() == QLatin1String("I")) {
            // The import element itself moves CSVNO forward. The limit of 100 passes keeps a line
            // that does not advance from looping forever.
            for (int pass = 0; pass < 100 && file.CSVNO < file.CSV->Count() && !FCard->RunState.IsExit;
                 ++pass) {
                FCard->ParseBlock(block);
                // Taken after the pass, so a file of three lines that was read to its end gives 1,
                // 2, 3.
                Lines.push_back(file.CSVNO);
                if (Probe)
                    Probe();
            }
            return;
        }
        TDataSet* dataSet = FCard->DataSet;
        for (dataSet->First(); !dataSet->Eof() && !FCard->RunState.IsExit; dataSet->Next())
            FCard->ParseBlock(block);
    }

    // The rows of a table, each "code|name|qty|price|rate|day|tag" with nulls as "-".
    QStringList Rows(const char* table, TConnection* connection = nullptr)
    {
        // Reading through another connection shows what has been committed, while the fixture's
        // own connection also sees its open transaction.
        QSqlQuery query((connection ? connection : FConnection.get())->Database());
        EXPECT_TRUE(
            query.exec(QStringLiteral("SELECT code, name, qty, price, rate, day, tag FROM %1 ORDER BY code")
                           .arg(Table(table))));
        QStringList rows;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < 7; ++i) {
                const QVariant v = query.value(i);
                if (v.isNull())
                    values << QStringLiteral("-");
                else if (i == 3 || i == 4)
                    values << QString::number(v.toDouble());
                else if (i == 5)
                    values << v.toDate().toString(Qt::ISODate);
                else
                    values << v.toString();
            }
            rows << values.join(u'|');
        }
        return rows;
    }
    // A second connection to the same database.
    std::unique_ptr<TConnection> Other()
    {
        // For SQLite this opens the same database file once more; for MariaDB it uses the same
        // server settings.
        if (GetParam() == TBackend::SQLite)
            return ConnectSqlite(FDir.filePath(QStringLiteral("data.db")));
        MariaDbAddress address;
        EXPECT_TRUE(MariaDbAvailable(&address));
        return ConnectDatabase(MariaDbSettings(address, true));
    }
    void WriteFile(const char* name, const QByteArray& bytes)
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that cannot be opened gives "(no file)", which keeps a missing file apart from an
    // existing but empty one.
    QByteArray ReadFile(const char* name)
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
    }

    std::unique_ptr<TXmlDocument> FBlock;
    TCard* FCard = nullptr;
    // The id that Card gives its dbtable. A test may set another name before it runs the card.
    QString WalkDataSet = QStringLiteral("t");
    // The next line to import after each pass of an import walk, and what runs after each pass.
    std::vector<int> Lines;
    // Called by Walk once the line number has been recorded. The lambdas capture locals of their
    // test by reference, so no import walk may run after those locals are gone.
    std::function<void()> Probe;
};

// Exported lines of the three goods: their first 45 bytes, then blanks to 1024 bytes.
const char* const ExportedGoods[] = {
    // A name wider than its size is cut on a character boundary: its ninth byte stays blank.
    "A001台北貿易    42  1,234.502024/01/05  0.250",
    // A number that does not fit its size is written as asterisks.
    "B002Harbour F*****      7.002023/12/31  1.500",
    // Empty numbers stay blank, and a format writes them as 0.
    "C003高雄                0.00            0.000",
};

QByteArray FileOf(bool utf8)
{
    const AnsiCodePage& page = AnsiCodePage::System();
    QByteArray bytes = utf8 ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    for (const char* start : ExportedGoods) {
        // Blanks to 1024 bytes of the code page, whatever the file's encoding.
        const QString text = QString::fromUtf8(start);
        // The padding is counted in bytes of the code page: the first line has 45 of them and gets
        // 979 blanks. In the UTF-8 file its four Chinese characters take three bytes instead of
        // two, so the same line is 1028 bytes long there.
        const QString line = text + QString(1024 - page.ByteLength(text), u' ');
        bytes += (utf8 ? line.toUtf8() : page.Encode(line)) + "\r\n";
    }
    return bytes;
}

TEST_P(TextFileTest, ExportAndImportRoundTrip)
{
    const struct {
        const char* Name;
        const char* Export;
        const char* Import;
        bool Utf8;
    } cases[] = {
        { "code page 950", "io='O'", "io='I'", false },
        { "UTF-8 with its BOM", "io='O' encoding='UTF8'", "io='I' encoding='UTF8'", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both cases import the same codes, and code is the primary key, so the rows of the first
        // must go.
        Exec(QStringLiteral("DELETE FROM %1").arg(Table("stock")));
        Card("goods.txt", c.Export, "goods", ExportItems)->Run(nullptr);
        EXPECT_FALSE(FCard->RunState.IsExit);
        // The export has an item for a field that does not exist, at the position where rate
        // starts. The comparison of the whole file shows that it leaves no trace.
        EXPECT_EQ(ReadFile("goods.txt"), FileOf(c.Utf8));

        Card("goods.txt", c.Import, "stock", ImportItems)->Run(nullptr);
        EXPECT_FALSE(FCard->RunState.IsExit);
        EXPECT_EQ(Lines, std::vector<int>({ 1, 2, 3 }));
        // Texts keep their trailing blanks; numbers lose their commas; asterisks and blanks read as 0.
        EXPECT_EQ(Rows("stock"),
            QStringList({ QString::fromUtf8("A001|台北貿易 |42|1234.5|0.25|-|-"),
                QStringLiteral("B002|Harbour F|0|7|1.5|-|-"),
                QString::fromUtf8("C003|高雄     |0|0|0|-|-") }));
    }
}

// The pictures are laid over the bytes place by place. With #,### the text "1,234" has its comma
// under the picture's comma and gives 1234, but in " 1234" the 1 falls there and is dropped,
// leaving 234. With XX-XX the C of ABCDE lies under the dash, which gives ABDE.
TEST_P(TextFileTest, ImportWritesEachFieldByItsType)
{
    // code 1-4, name 5-13, qty 14-18 through the picture #,###, price 19-28, day 29-35, tag 36-40
    // through the picture XX-XX.
    const char* const lines[] = {
        "R001布丁     1,234     12.50990105 ABCDE",
        "R002              1.5e0     1130105",
        "R003甲       *              990132",
        // A character on bytes 4 and 5: the code's end and the name's start split it.
        "R00台北市",
        "R005",
        "R006          1234",
    };
    // Encoded in code page 950, since the positions in the items count its bytes. In R00台北市 the
    // first Chinese character fills bytes 4 and 5, so it belongs to neither code nor name, and the
    // name starts with the character at byte 6.
    QByteArray bytes;
    for (const char* line : lines)
        bytes += AnsiCodePage::System().Encode(QString::fromUtf8(line)) + "\r\n";
    WriteFile("in.txt", bytes);
    Card("in.txt", "io='I'", "stock",
        QStringLiteral(
            "<import yy='12'><item field='code' pos='1' size='4'/><item field='name' pos='5' size='9'/>"
            "<item field='qty' pos='14' size='5' format='#,###'/><item field='price' pos='19' size='10'/>"
            "<item field='day' pos='29' size='7'/><item field='tag' pos='36' size='5' "
            "format='XX-XX'/></import>"))
        ->Run(nullptr);
    EXPECT_FALSE(FCard->RunState.IsExit);
    EXPECT_EQ(Rows("stock"),
        QStringList({
            // A split double-byte character is left out whole; items past the end of the line read
            // as empty: numbers as 0.
            QString::fromUtf8("R00|北市|0|0|-|-|-"),
            // Commas go; a two-digit year of the Republic of China calendar; a text picture.
            QString::fromUtf8("R001|布丁     |1234|12.5|-|2010-01-05|ABDE"),
            // A number of blanks reads as 0, a text of blanks stays; an exponent makes no numeric
            // text, which is not written; a three-digit year.
            QStringLiteral("R002|         |0|-|-|2024-01-05|-"),
            // Asterisks read as 0; a day above 31 leaves the date unset.
            QString::fromUtf8("R003|甲       |0|0|-|-|-"),
            // A text past the end of the line is not written.
            QStringLiteral("R005|-|0|0|-|-|-"),
            // The picture's "," takes a digit: the import goes on, and the log says so.
            QStringLiteral("R006|         |234|0|-|-|-"),
        }));
    // The number in the message is the yy of the import element, not a line of the text file.
    EXPECT_TRUE(LogText().contains(
        QStringLiteral("import: Picture '#,###' drops significant digits of ' 1234' (line 12)")));
}

// Changes the items, their attributes or the dataset while an import is under way. Whatever the
// import remembers from one line to the next has to be dropped when its source changes, or the
// following lines would be read at old positions or stored in the wrong fields.
TEST_P(TextFileTest, ItemsFollowTheirAttributesLineByLine)
{
    WriteFile("four.txt",
        Line({ { 1, "A001abc" }, { 14, "   42" } }) + Line({ { 1, "B002def" }, { 14, " 1234" } })
            + Line({ { 1, "C003ghi" }, { 14, "    7" } }) + Line({ { 1, "D004jkl" }, { 14, "    8" } }));
    // The position grows by one after each line, so the name is read from byte 5, 6, 7 and then 8:
    // "abc", then "ef" and a blank, then "i" and two blanks, then three blanks.
    int namePos = 5;
    FZib->Evaluator()->AddFunction0Param(QStringLiteral("namepos"), [&] { return Value(namePos); });
    // Looks the items up anew on every call, because Card replaces the block's document for each
    // case.
    const auto items = [this] { return FBlock->DocumentElement()->FirstChild()->ChildNodes(); };
    const struct {
        const char* Name;
        const char* Block;
        // Runs after the pass that imported the line.
        std::function<void(int line)> Change;
        QStringList Rows;
    } cases[] = {
        { "an interpolated position",
            "<import><item field='code' pos='1' size='4'/><item field='name' pos='$(namepos)' size='3'/>"
            "</import>",
            [&](int) { ++namePos; },
            { "A001|abc|-|-|-|-|-", "B002|ef |-|-|-|-|-", "C003|i  |-|-|-|-|-", "D004|   |-|-|-|-|-" } },
        { "an attribute set between lines",
            "<import><item field='code' pos='1' size='4'/><item field='name' pos='5' size='3'/></import>",
            [&](int line) {
                if (line == 2)
                    items()[1]->SetAttribute(QStringLiteral("size"), QStringLiteral("1"));
            },
            { "A001|abc|-|-|-|-|-", "B002|def|-|-|-|-|-", "C003|g|-|-|-|-|-", "D004|j|-|-|-|-|-" } },
        { "an item added and one removed",
            "<import><item field='code' pos='1' size='4'/><item field='name' pos='5' size='3'/></import>",
            [&](int line) {
                TXmlNode* import = FBlock->DocumentElement()->FirstChild();
                if (line == 1) {
                    TXmlNode* qty = FBlock->CreateElement(QStringLiteral("item"));
                    qty->SetAttribute(QStringLiteral("field"), QStringLiteral("qty"));
                    qty->SetAttribute(QStringLiteral("pos"), QStringLiteral("14"));
                    qty->SetAttribute(QStringLiteral("size"), QStringLiteral("5"));
                    import->AppendChild(qty);
                } else if (line == 3) {
                    import->RemoveChild(items()[1]);
                }
            },
            { "A001|abc|-|-|-|-|-", "B002|def|1234|-|-|-|-", "C003|ghi|7|-|-|-|-", "D004|-|8|-|-|-|-" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec(QStringLiteral("DELETE FROM %1").arg(Table("stock")));
        namePos = 5;
        Card("four.txt", "io='I'", "stock", QString::fromLatin1(c.Block));
        int line = 0;
        // Numbers the passes from 1, matching the lines of the file, as one pass imports one line.
        Probe = [&] { c.Change(++line); };
        FCard->Run(nullptr);
        // Cleared because the lambda refers to variables of this loop pass.
        Probe = nullptr;
        EXPECT_FALSE(FCard->RunState.IsExit);
        EXPECT_EQ(Rows("stock"), c.Rows);
    }

    // The dataset opened on another table between lines, its fields in another order.
    Exec(QStringLiteral("DELETE FROM %1").arg(Table("stock")));
    Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Table("stock2")));
    // The columns are in reverse order compared with the items. An import that kept the fields or
    // field numbers of the first table would put codes into qty.
    Exec(QStringLiteral("CREATE TABLE %1 (qty INTEGER, name VARCHAR(40), code VARCHAR(10) PRIMARY KEY)")
             .arg(Table("stock2")));
    Card("four.txt", "io='I'", "stock",
        QStringLiteral("<import><item field='code' pos='1' size='4'/><item field='name' pos='5' size='3'/>"
                       "<item field='qty' pos='14' size='5'/></import>"));
    int imported = 0;
    Probe = [&] {
        if (++imported != 2)
            return;
        auto* table = qobject_cast<TTable*>(FCard->GetTable(QStringLiteral("t")));
        table->CheckBrowseMode();
        table->Close();
        table->SetTableName(Table("stock2"));
        table->Open();
    };
    FCard->Run(nullptr);
    Probe = nullptr;
    EXPECT_EQ(Rows("stock"), QStringList({ "A001|abc|42|-|-|-|-", "B002|def|1234|-|-|-|-" }));
    QSqlQuery moved(FConnection->Database());
    ASSERT_TRUE(
        moved.exec(QStringLiteral("SELECT code, name, qty FROM %1 ORDER BY code").arg(Table("stock2"))));
    QStringList movedRows;
    while (moved.next())
        movedRows << QStringLiteral("%1|%2|%3")
                         .arg(
                             moved.value(0).toString(), moved.value(1).toString(), moved.value(2).toString());
    EXPECT_EQ(movedRows, QStringList({ "C003|ghi|7", "D004|jkl|8" }));
    // TearDown drops goods and stock but not this table.
    Exec(QStringLiteral("DROP TABLE %1").arg(Table("stock2")));

    // An item's own "yy" names the source line of what its later lines report.
    Exec(QStringLiteral("DELETE FROM %1").arg(Table("stock")));
    // The quantity item has its own yy of 7, and it replaces the 12 of the import element in what
    // the item reports. The value is again " 1234", whose 1 is lost under the comma of the
    // picture.
    Card("four.txt", "io='I'", "stock",
        QStringLiteral("<import yy='12'><item field='code' pos='1' size='4'/>"
                       "<item yy='7' field='qty' pos='14' size='5' format='#,###'/></import>"))
        ->Run(nullptr);
    EXPECT_EQ(Rows("stock"),
        QStringList({ "A001|-|42|-|-|-|-", "B002|-|234|-|-|-|-", "C003|-|7|-|-|-|-", "D004|-|8|-|-|-|-" }));
    EXPECT_TRUE(LogText().contains(
        QStringLiteral("import: Picture '#,###' drops significant digits of ' 1234' (line 7)")));
}

// With index fields set on the table, a line whose key is already there is skipped instead of
// overwriting the record or failing on the primary key. The stored name stays "old", although the
// first line says "new" and the third "dup".
TEST_P(TextFileTest, LineWhoseKeyExistsIsPassedOver)
{
    const struct {
        const char* Name;
        const char* Keys;
    } cases[] = {
        { "one text key", "indexfieldnames='code'" },
        { "a text and a number", "indexfieldnames='code;qty'" },
    };
    WriteFile("keys.txt",
        Line({ { 1, "A001new" }, { 14, "   42" } }) + Line({ { 1, "B002two" }, { 14, "    7" } })
            + Line({ { 1, "A001dup" }, { 14, "   42" } }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec(QStringLiteral("DELETE FROM %1").arg(Table("stock")));
        Exec(QStringLiteral("INSERT INTO %1 (code, name, qty) VALUES ('A001', 'old', 42)")
                 .arg(Table("stock")));
        Card("keys.txt", "io='I'", "stock", ImportItems, QString::fromLatin1(c.Keys))->Run(nullptr);
        // Every line moves on to the next, imported or not.
        EXPECT_EQ(Lines, std::vector<int>({ 1, 2, 3 }));
        EXPECT_EQ(Rows("stock"), QStringList({ "A001|old|42|-|-|-|-", "B002|two      |7|0|0|-|-" }));
    }
}

// A refusal here ends the card through IsExit and leaves its message in both the HTML and the log,
// unlike the failures in the transaction test, which leave Run as an exception.
TEST_P(TextFileTest, MisplacedItemsAndMissingPartsAreRefused)
{
    WriteFile("two.txt", "A001one\r\nB002two\r\n");
    const struct {
        const char* Name;
        const char* Device;
        const char* Attributes;
        const char* Table;
        const char* WalkDataSet;
        const char* Block;
        const char* Message;
        // The line number after each pass. The item at pos 0 is met after the line was taken,
        // hence 1; without a dataset the import stops before it takes a line, hence 0. The exports
        // and the SUB cards do not go through the import loop and record nothing.
        std::vector<int> Lines;
    } cases[] = {
        { "import pos 0", "two.txt", "io='I'", "stock", "t",
            "<import yy='4'><item field='code' pos='1' size='4'/><item field='qty'/></import>",
            "import: item \"qty\" has pos 0; positions start at 1 (line 4)", { 1 } },
        { "export pos 0", "out.txt", "io='O'", "goods", "t",
            "<export yy='5'><item field='code' pos='1' size='4'/><item field='qty' pos='0'/></export>",
            "export: item \"qty\" has pos 0; positions start at 1 (line 5)", {} },
        { "export far past the line", "out.txt", "io='O'", "goods", "t",
            "<export yy='5'><item field='code' pos='2000000000' size='4'/></export>",
            "export: item \"code\" reaches past byte 1048576 (line 5)", {} },
        { "import without a dataset", "two.txt", "io='I'", "stock", "none",
            "<import yy='6'><item field='code' pos='1' size='4'/></import>",
            "import: no current dataset (line 6)", { 0 } },
        { "export without a text file", "SUB", "", "goods", "t", "<export yy='3'/>",
            "export: no text file is written (line 3)", {} },
        { "import without a text file", "SUB", "", "goods", "t", "<import yy='3'/>",
            "import: no text file is read (line 3)", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A file left by the case before would hide whether this case creates one.
        QFile::remove(Path("out.txt"));
        // The messages of earlier cases would otherwise still be there for the search below to
        // find.
        FZib->HTML.clear();
        WalkDataSet = QString::fromLatin1(c.WalkDataSet);
        Card(c.Device, c.Attributes, c.Table, QString::fromLatin1(c.Block))->Run(nullptr);
        EXPECT_TRUE(FCard->RunState.IsExit);
        const QString message = QString::fromLatin1(c.Message);
        EXPECT_TRUE(FZib->HTML.contains(message)) << FZib->HTML.toStdString();
        EXPECT_TRUE(LogText().contains(message));
        EXPECT_EQ(Lines, c.Lines);
        // In the first case the code item comes before the refused one, so a record had been
        // started. It must not reach the table.
        EXPECT_EQ(Rows("stock"), QStringList());
        // The refused line is not written.
        if (QString::fromLatin1(c.Device) == QLatin1String("out.txt")) {
            // The file exists, as "(no file)" would not match, but it has no content.
            EXPECT_EQ(ReadFile("out.txt"), QByteArray());
        }
    }
}

TEST_P(TextFileTest, ImportRunsInOneTransactionCommittedAtTheEnd)
{
    // Both lines end with a line break, so further lines can be appended, and the text up to and
    // including the first break is a complete line of its own.
    const QByteArray lines
        = Line({ { 1, "A001one" }, { 14, "    1" } }) + Line({ { 1, "B002two" }, { 14, "    2" } });
    const struct {
        const char* Name;
        QByteArray File;
        const char* Block;
        const char* Keys;
        const char* Error; // how the run's failure starts; empty: none
        QStringList Rows;
        const char* Shown = ""; // how the failure shown after the run starts; empty: none
    } cases[] = {
        { "to the end", lines + Line({ { 1, "C003six" }, { 14, "    3" } }), ImportItems, "", "",
            { "A001|one      |1|0|0|-|-", "B002|two      |2|0|0|-|-", "C003|six      |3|0|0|-|-" } },
        // The failing line's record is not kept half-written.
        { "a number that is no integer", lines + Line({ { 1, "C003six" }, { 14, "  1.5" } }), ImportItems, "",
            "import, line 3 of the text file: '1.5' is not a valid integer value (line 9)",
            { "A001|one      |1|0|0|-|-", "B002|two      |2|0|0|-|-" } },
        // The record of the last line read is whole: the card's end posts it.
        { "past the last line", lines + Line({ { 1, "C003" } }),
            "<import yy='9'><item field='code' pos='1' size='4'/></import>"
            "<import><item field='code' pos='1' size='4'/></import>",
            "", "import: the text file has no line 4 (line 9)",
            { "A001|-|-|-|-|-|-", "B002|-|-|-|-|-|-", "C003|-|-|-|-|-|-" } },
        { "a number key the line does not give", lines,
            "<import yy='9'><item field='code' pos='1' size='4'/></import>", "indexfieldnames='code;qty'",
            "import, line 1 of the text file: '2aixijxu' is not a valid integer value (line 9)", {} },
        // A record is posted when the next line is read: its failure names its own line.
        { "a duplicate posted by the next line", lines.left(lines.indexOf('\n') + 1) + lines, ImportItems, "",
            "import, line 2 of the text file: ", { "A001|one      |1|0|0|-|-" } },
        { "a duplicate on the last line", lines + lines.mid(lines.indexOf('\n') + 1), ImportItems, "", "",
            { "A001|one      |1|0|0|-|-", "B002|two      |2|0|0|-|-" }, "import, line 3 of the text file: " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec(QStringLiteral("DELETE FROM %1").arg(Table("stock")));
        WriteFile("t.txt", c.File);
        std::vector<bool> inTransaction;
        // Checks after each pass that a transaction is open and that this import is the one that
        // opened it.
        Probe = [&] {
            inTransaction.push_back(FConnection->InTransaction() && FCard->Import.Opened(FConnection.get()));
        };
        QString error;
        // The shown messages pile up over the cases, so the number before the run tells whether
        // this run added one.
        const qsizetype shownBefore = FUi.Shown().size();
        try {
            Card("t.txt", "io='I'", "stock", QString::fromLatin1(c.Block), QString::fromLatin1(c.Keys))
                ->Run(nullptr);
        } catch (const TStopped& stopped) {
            error = stopped.Message;
        }
        const QString expected = QString::fromLatin1(c.Error);
        EXPECT_TRUE(
            expected.isEmpty() ? error.isEmpty() : error.startsWith(expected) && error.endsWith("(line 9)"))
            << error.toStdString();
        const bool anyShown = FUi.Shown().size() > shownBefore;
        const QString shown = anyShown ? FUi.Shown().back().Text : QString();
        EXPECT_TRUE(QString::fromLatin1(c.Shown).isEmpty() ? !anyShown
                                                           : shown.startsWith(QString::fromLatin1(c.Shown))
                    && shown.endsWith("(line 9)") && LogText().contains(shown))
            << shown.toStdString();
        // Compares with as many true values as there were finished passes. A run that fails in its
        // first pass has none.
        EXPECT_EQ(inTransaction, std::vector<bool>(inTransaction.size(), true));
        EXPECT_FALSE(FConnection->InTransaction());
        EXPECT_FALSE(FCard->Import.Opened(FConnection.get()));
        // The rows are read through a second connection, since the import's own would also show
        // records that were not committed.
        std::unique_ptr<TConnection> other = Other();
        EXPECT_EQ(Rows("stock", other.get()), c.Rows);
    }
}

// A pessimistic table's row lock holds a transaction: the import writes inside it and opens none.
TEST_P(TextFileTest, ImportInsideARowLockOpensNoTransaction)
{
    TTable locked;
    locked.SetConnection(FConnection.get());
    locked.SetTableName(Table("goods"));
    locked.SetLockMode(lmPessimistic);
    locked.Open();
    // Editing under a pessimistic lock starts the transaction that the assertion below relies on.
    // The import runs on the same connection and has to work inside it.
    locked.Edit();
    ASSERT_TRUE(FConnection->InTransaction());
    WriteFile("t.txt", Line({ { 1, "A001one" } }) + Line({ { 1, "B002two" } }));
    std::vector<bool> opened;
    Probe = [&] { opened.push_back(FCard->Import.Opened(FConnection.get())); };
    Card("t.txt", "io='I'", "stock", ImportItems)->Run(nullptr);
    // False for both lines: the import takes part in the transaction without claiming it, so it
    // must not commit it either. Doing so would end the row lock while the edit is still going on.
    EXPECT_EQ(opened, std::vector<bool>({ false, false }));
    // Still the lock's, uncommitted: another connection sees no record yet.
    EXPECT_TRUE(FConnection->InTransaction());
    std::unique_ptr<TConnection> other = Other();
    EXPECT_EQ(Rows("stock", other.get()), QStringList());
    locked.FieldByName(QStringLiteral("qty"))->SetAsInteger(43);
    // Posting ends the lock's transaction, and the two imported records are committed with it. The
    // other connection sees them from here on.
    locked.Post();
    EXPECT_FALSE(FConnection->InTransaction());
    EXPECT_EQ(Rows("stock", other.get()).size(), 2);
}

// The first element of that name in the tree below `node` (depth first), or of that id.
TXmlNode* Find(TXmlNode* node, const QString& name, const QString& id = QString())
{
    // The node itself is not tested, just what lies below it. A child that matches is returned
    // before its own children are searched, and the result is null when nothing matches.
    for (TXmlNode* child : node->ChildNodes()) {
        if (child->IsElement() && child->NodeName() == name
            && (id.isEmpty() || child->GetAttribute(QStringLiteral("id")) == id))
            return child;
        if (TXmlNode* found = Find(child, name, id))
            return found;
    }
    return nullptr;
}

// The demo's text-file cards on the demo's database, their record blocks run as the report runs
// them: the export once per customer, the import once per line of the exported file.
TEST_F(RuntimeTest, DemoTextFilesExportTheCustomersAndImportThemOnce)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("demo.db"));
    QFile schema(QStringLiteral(TARQUIL_DEMO_DIR "/schema.sql"));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    sqlite3* db = nullptr;
    // The schema is a script of several statements. sqlite3_exec runs them in one call, whereas a
    // QSqlQuery on SQLite takes one statement at a time. The handle is closed again before the
    // runtime's connection opens the file.
    ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::unique_ptr<TConnection> connection = ConnectSqlite(database);
    // The runtime gets a plain pointer, and the connection is a local of this test, which closes
    // each card's tables while the connection is still alive.
    FZib->Connection = connection.get();
    FZib->FDriver = QStringLiteral("SQLITE");
    TXmlDocument document;
    document.LoadFromFile(QStringLiteral(TARQUIL_DEMO_DIR "/textfiles.wml"));
    TXmlNode* exportCard = Find(document.DocumentElement(), QStringLiteral("card"), QStringLiteral("export"));
    TXmlNode* importCard = Find(document.DocumentElement(), QStringLiteral("card"), QStringLiteral("import"));
    ASSERT_TRUE(exportCard && importCard);

    TCard* exporter = FZib->Deck()->Add(QStringLiteral("export"));
    exporter->AssignCardNode(exportCard);
    exporter->RunState.SetDevice(QStringLiteral("CUSTOMERS.TXT"));
    TTextFileState& file = FZib->TextFile;
    // No run prepares the text file here, so the test creates the list of lines itself. The export
    // fills it and the import below reads from the same list, without a file in between.
    file.CSV = std::make_unique<TStringList>();
    // Runs the query element first, because it creates the dataset that the loop walks through.
    exporter->ParseStatement(Find(exportCard, QStringLiteral("dbquery")));
    exporter->DataSet = exporter->GetTable(QStringLiteral("custlines"));
    ASSERT_TRUE(exporter->DataSet);
    for (exporter->DataSet->First(); !exporter->DataSet->Eof(); exporter->DataSet->Next())
        exporter->ParseStatement(Find(exportCard, QStringLiteral("export")));
    EXPECT_FALSE(exporter->RunState.IsExit);
    const AnsiCodePage& page = AnsiCodePage::System();
    QStringList starts;
    for (int i = 0; i < file.CSV->Count(); ++i) {
        // Measured in bytes of the code page, since the lines hold Chinese characters and their
        // length in characters is smaller.
        EXPECT_EQ(page.ByteLength(file.CSV->Strings(i)), 1024);
        starts << file.CSV->Strings(i).trimmed();
    }
    // The longest name is cut at 15 bytes on a character boundary: seven characters and a blank.
    EXPECT_EQ(starts,
        QStringList({ QString::fromUtf8("C001台北貿易股份有 (02) 2345-6789  台北    2"),
            QString::fromUtf8("C002高雄茶行       (07) 321-4567   高雄    1"),
            QString::fromUtf8("C003Harbour Foods L+852 2123 4567  香港    0") }));
    // Closed before the import starts, as both cards work on the same connection.
    exporter->CloseTables();

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        TCard* importer = FZib->Deck()->Add(QStringLiteral("import"));
        importer->AssignCardNode(importCard);
        importer->RunState.SetDevice(QStringLiteral("CUSTOMERS.TXT"));
        // Goes back to the first line. The second run would otherwise start at the end of the list
        // and pass without importing anything.
        file.CSVNO = 0;
        importer->ParseStatement(Find(importCard, QStringLiteral("dbtable")));
        importer->DataSet = importer->GetTable(QStringLiteral("imp"));
        ASSERT_TRUE(importer->DataSet);
        // Ends at the last line or when the card refuses to go on. The import statement is what
        // moves CSVNO forward.
        while (file.CSVNO < file.CSV->Count() && !importer->RunState.IsExit)
            importer->ParseStatement(Find(importCard, QStringLiteral("import")));
        importer->CloseTables();
        // Without a run around the card, the test has to close the tables and finish the import
        // itself. The rows are queried after both steps.
        importer->FinishImport();
        // The second run finds every customer and passes each over.
        QSqlQuery query(connection->Database());
        ASSERT_TRUE(query.exec(
            QStringLiteral("SELECT custid, name, phone, city, orders FROM imported ORDER BY custid")));
        QStringList rows;
        while (query.next())
            rows << QStringList(
                { query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                    query.value(3).toString(), query.value(4).toString() })
                        .join(u'|');
        // Expected after both runs. The names and phones keep the blanks that filled their fields,
        // and the count of three rows shows that the second run added none.
        EXPECT_EQ(rows,
            QStringList({ QString::fromUtf8("C001|台北貿易股份有 |(02) 2345-6789  |台北  |2"),
                QString::fromUtf8("C002|高雄茶行       |(07) 321-4567   |高雄  |1"),
                QString::fromUtf8("C003|Harbour Foods L|+852 2123 4567  |香港  |0") }));
    }
    file.CSV.reset();
}

// Runs every TEST_P of TextFileTest once per database, with GetParam telling which one. The demo
// test above is a plain TEST_F and uses SQLite alone.
INSTANTIATE_TEST_SUITE_P(
    Backends, TextFileTest, ::testing::Values(TBackend::SQLite, TBackend::MariaDb), BackendTitle);

} // namespace
} // namespace Tarquil::Test
