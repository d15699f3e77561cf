#include "expr/myexp.h"
#include "platform/db/connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/scripteduiservices.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Tarquil;

namespace {

struct TFixture {
    QTemporaryDir Dir;
    std::unique_ptr<TConnection> Connection;
    std::unique_ptr<TZib> Zib;
    TCard* Card = nullptr;
};

TFixture* Fixture = nullptr;

// The value is written by each rule set, inside and outside a literal of its own; a form whose
// value stands twice stores it twice.
struct TForm {
    const char* Template;
    bool MsSql;
    bool Twice = false;
};
const TForm Forms[] = {
    { "INSERT INTO t (id, s) VALUES (1, '$v')", false },
    { "INSERT INTO t (id, s) VALUES (2, \"$v\")", false },
    { "INSERT INTO t (id, s) VALUES (3, $v)", true },
    { "INSERT INTO t (id, s) VALUES (4, '$v')", true },
    { "/* it's */ INSERT INTO t (id, s) -- \"\nVALUES (5, \"$v\")", false },
    // The quotes the first value brings are followed to the second.
    { "INSERT INTO t (id, s) VALUES (6, $v || '$v')", true, true },
};
constexpr int FormCount = int(sizeof Forms / sizeof Forms[0]);

[[noreturn]] void Fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.toUtf8().constData());
    std::abort();
}

QVariant Scalar(const QString& sql)
{
    QSqlQuery query(Fixture->Connection->Database());
    if (!query.exec(sql) || !query.next())
        Fail("query failed", sql);
    return query.value(0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    Fixture = new TFixture;
    qputenv("XDG_STATE_HOME", Fixture->Dir.path().toUtf8());
    Fixture->Connection = ConnectSqlite(QStringLiteral(":memory:"));
    Fixture->Connection->ExecDirect(QStringLiteral("CREATE TABLE t (id INTEGER, s TEXT)"));
    Fixture->Connection->ExecDirect(QStringLiteral("CREATE TABLE canary (id INTEGER)"));
    Fixture->Zib = std::make_unique<TZib>();
    Fixture->Zib->Connection = Fixture->Connection.get();
    Fixture->Card = Fixture->Zib->Deck()->Add(QStringLiteral("t"));
    Fixture->Card->RunState.SetDevice(QStringLiteral("SUB"));
    return 0;
}

// Expands templates holding the bytes (as UTF-8) as a text value and runs them on SQLite: every
// row reads back exactly, and no statement adds a row or a statement of its own.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TScriptedUiServices ui;
    TUiServicesScope scope(ui);
    // SQLite's statement text ends at a NUL, so no text can carry one; its UTF-16 text stores the
    // noncharacters U+FFFE and U+FFFF as U+FFFD.
    QString value = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).remove(QChar(0));
    value.replace(QChar(0xFFFE), QChar::ReplacementCharacter)
        .replace(QChar(0xFFFF), QChar::ReplacementCharacter);
    TCard& card = *Fixture->Card;
    TConnection& connection = *Fixture->Connection;
    Fixture->Zib->Evaluator()->SetVar(QStringLiteral("v"), Value(value));
    for (const TForm& form : Forms) {
        const QString text = QString::fromUtf8(form.Template);
        const QString sql = form.MsSql ? card.MSSQL(text, &connection) : card.MySQL(text, &connection);
        try {
            connection.ExecDirect(sql);
        } catch (const Exception& error) {
            Fail("statement failed", sql + QStringLiteral(": ") + error.Message());
        }
    }
    if (Scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt() != FormCount)
        Fail("rows added", value);
    for (int id = 1; id <= FormCount; ++id)
        if (Scalar(QStringLiteral("SELECT s FROM t WHERE id = %1").arg(id)).toString()
            != (Forms[id - 1].Twice ? value + value : value))
            Fail("value changed", value);
    Scalar(QStringLiteral("SELECT COUNT(*) FROM canary"));
    connection.ExecDirect(QStringLiteral("DELETE FROM t"));
    return 0;
}
