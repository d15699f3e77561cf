#include "documentsfolderscope.h"
#include "platform/print/printer.h"
#include "platform/ui/scripteduiservices.h"
#include "qstringprint.h"
#include "runtime/logsink.h"
#include "runtime/myzib.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace Tarquil {
namespace {

// The kept inputs of the runtime loader's fuzz target.
const QString CorpusDir = QDir::cleanPath(QStringLiteral(TARQUIL_TEST_DATA "/../fuzz/corpus"));

// What a kept input makes the runtime do, run as the fuzz target runs it.
struct TOutcome {
    bool Loaded = false;
    QString Html; // what the run returned
    QString Ended; // the error that ended the run
    QStringList Shown; // "kind: text" of each message
    QString Log;
};

// What a row expects: the document loads or not, texts the output and the log hold, the messages.
struct TExpected {
    bool Loaded;
    QStringList Html;
    QString Log;
    QStringList Shown;
};

class RuntimeFuzzFinds : public testing::Test {
protected:
    RuntimeFuzzFinds()
    {
        FOldState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", FDir.filePath(QStringLiteral("state")).toUtf8());
        FOldPrinter = Printer();
        Printer() = TPrinter({}, -1);
        Printer().PdfFileName = FDir.filePath(QStringLiteral("out.pdf"));
    }
    ~RuntimeFuzzFinds() override
    {
        Printer() = FOldPrinter;
        qputenv("XDG_STATE_HOME", FOldState);
    }

    TOutcome Run(QByteArray bytes)
    {
        // The log stays open between runs: what this run adds is what follows the old end.
        const qint64 logStart = QFileInfo(LogFilePath()).size();
        TOutcome outcome;
        TScriptedUiServices ui;
        {
            TUiServicesScope scope(ui);
            auto zib = std::make_unique<TZib>();
            zib->FStyle = QStringLiteral("<html><!-- x.prefix -->$(1+1)<!-- x.suffix --></html>");
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            zib->LoadFromStream(buffer);
            outcome.Loaded = zib->XML().DocumentElement() != nullptr;
            try {
                outcome.Html = zib->Run();
            } catch (const Exception& error) {
                outcome.Ended = error.Message();
            }
        }
        for (const TUiShown& shown : ui.Shown())
            outcome.Shown.append(shown.Kind + QStringLiteral(": ") + shown.Text);
        QFile log(LogFilePath());
        if (log.open(QIODevice::ReadOnly) && log.seek(logStart))
            outcome.Log = QString::fromUtf8(log.readAll());
        return outcome;
    }

    QTemporaryDir FDir;
    Tarquil::Test::TDocumentsFolderScope FDocuments { FDir.path() };
    QByteArray FOldState;
    TPrinter FOldPrinter;
};

// Each kept input is a row, replayed in every test pass. A file of the folder without a row fails,
// so that every new find gets its expected outcome here.
TEST_F(RuntimeFuzzFinds, EachKeptInputHasItsOutcome)
{
    const QString notWellFormed = QStringLiteral(
        "the document is empty or not well-formed (line 1, column 1: Premature end of document.)");
    // A report card with a broken expression once needed widgets the harness did not have: it runs
    // to its end, with the red mark where the expression stood.
    const TExpected brokenReport = { true,
        { QStringLiteral("<div class=\"k\"><table>"),
            QStringLiteral("<td><font color=\"#ff0000\">@</font></td>") },
        QStringLiteral("Unterminated string constant"), {} };
    const std::map<QString, TExpected> rows = {
        { QStringLiteral("deck.xml"),
            { true, { QStringLiteral("x3"), QStringLiteral("<x a=\"$\"/>") }, {}, {} } },
        { QStringLiteral("empty.xml"),
            { false, {}, notWellFormed, { QStringLiteral("error: ") + notWellFormed } } },
        { QStringLiteral("regress_report_card_needs_widgets"), brokenReport },
        { QStringLiteral("report.xml"), brokenReport },
    };
    const QDir dir(CorpusDir);
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << CorpusDir.toStdString();
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const auto row = rows.find(name);
        ASSERT_NE(row, rows.end()) << "a kept input without its row";
        const TExpected& expected = row->second;
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const TOutcome outcome = Run(file.readAll());
        EXPECT_EQ(outcome.Loaded, expected.Loaded);
        EXPECT_EQ(outcome.Ended, QString());
        for (const QString& text : expected.Html)
            EXPECT_TRUE(outcome.Html.contains(text))
                << text.toStdString() << " in " << outcome.Html.toStdString();
        if (expected.Log.isEmpty())
            EXPECT_EQ(outcome.Log, QString());
        else
            EXPECT_TRUE(outcome.Log.contains(expected.Log)) << outcome.Log.toStdString();
        EXPECT_EQ(outcome.Shown, expected.Shown);
    }
    EXPECT_EQ(size_t(files.size()), rows.size()) << "a row without its file";
}

} // namespace
} // namespace Tarquil
