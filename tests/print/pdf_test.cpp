/*
 * Prints small HTML documents to PDF and checks what lands on disk: the text, the folder and file
 * name chosen without a printer, and the cleanup after a failed write. Tests that concern layout
 * or failure run once for each THtmlViewer engine. The PdfTest fixture supplies a temporary folder
 * and scripted UI services that record what would be shown, so a test learns a saved file's path
 * from the last message. Tests that need an outside program or device skip themselves where it is
 * missing.
 */
#include "platform/print/htmlviewer.h"
#include "platform/print/printer.h"
#include "platform/rtl/documentsfolder.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/scripteduiservices.h"
#include "printtestutil.h"
#include "qstringprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Tarquil {
namespace {

// The final "-" sends the text to standard output, and the encoding option matches the UTF-8
// decoding below. A program that fails to start or runs over 30 seconds is recorded as a failure
// without stopping the caller, which then gets whatever was read.
QString PdfText(const QString& fileName)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
        { QStringLiteral("-enc"), QStringLiteral("UTF-8"), fileName, QStringLiteral("-") });
    EXPECT_TRUE(process.waitForFinished(30000));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Sets an environment variable for the scope.
class TEnvironment {
public:
    // The old state is read in the initializer list, before the body overwrites the variable.
    TEnvironment(const char* name, const QByteArray& value)
        : FName(name)
        , FOld(qgetenv(name))
        , FHad(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~TEnvironment()
    {
        // An unset variable and an empty one both leave FOld empty, so FHad decides between
        // putting the value back and unsetting it.
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    // Only the pointer is kept, and the destructor uses it again, so the name must outlive the
    // object. A string literal does.
    const char* FName;
    QByteArray FOld;
    bool FHad;
};

// A card's words in the template's CJK font, every digit, repeated digits and every ASCII
// punctuation character.
QString Card()
{
    // The entities in the last paragraph stand for the four characters that HTML would treat as
    // markup or that are escaped by custom, so the printed line has all 32 punctuation characters
    // in ASCII order.
    return QStringLiteral(
        "<html><head><meta charset=\"utf-8\"><style>body { font-family: \"Noto Sans CJK TC\", "
        "sans-serif; font-size: 10pt; }</style></head><body>\n"
        "<h2>報表頁首</h2>\n<p>烏龍茶 高山茶</p>\n"
        "<table border=\"1\"><tr><td>2026/12/29</td><td>1122334455</td><td>0123456789</td></tr></table>\n"
        "<p>!&quot;#$%&amp;'()*+,-./:;&lt;=&gt;?@[\\]^_`{|}~</p>\n</body></html>\n");
}

class PdfTest : public ::testing::Test {
protected:
    PdfTest()
        : FScope(FUi)
    {
    }

    // FUi must stay declared before FScope, which is constructed from it. Destruction runs in
    // reverse, so the scope ends while FUi still exists.
    TScriptedUiServices FUi;
    TUiServicesScope FScope;
    QTemporaryDir FDir;
};

TEST_F(PdfTest, TextReadsBackExactlyFromBothLayouts)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    for (const THtmlViewer::TEngine engine :
        { THtmlViewer::TEngine::Paginator, THtmlViewer::TEngine::TextDocument }) {
        SCOPED_TRACE(engine == THtmlViewer::TEngine::Paginator ? "paginator" : "QTextDocument");
        THtmlViewer viewer;
        viewer.LoadFromString(Card(), engine);
        // Without this check a viewer that fell back to another engine would let one layout pass
        // twice.
        ASSERT_EQ(viewer.Engine(), engine);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The engine's number goes into the name, so the second round cannot read the first
        // round's file.
        printer.setOutputFileName(FDir.filePath(QStringLiteral("card%1.pdf").arg(int(engine))));
        printer.setPageSize(QPageSize(QPageSize::A4));
        ASSERT_TRUE(viewer.Print(printer, 1, 9999));
        const QString text = PdfText(printer.outputFileName());
        // Searching for parts instead of comparing the whole text leaves room for the line breaks
        // and spacing that pdftotext adds between blocks.
        for (const char* expected : { "報表頁首", "烏龍茶 高山茶", "2026/12/29", "1122334455", "0123456789",
                 "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~" })
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected)))
                << expected << " in: " << text.toStdString();
        // No character of the CJK radicals blocks stands in for an ideograph.
        for (QChar c : text)
            EXPECT_FALSE(c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) << std::hex << int(c.unicode());
    }
}

TEST_F(PdfTest, DocumentsFolderIsTheDesktops)
{
    // Only the config folder is created here. The home folder does not exist yet, so the isDir
    // check below also shows that DocumentsFolder creates the path it returns.
    const QString home = FDir.filePath(QStringLiteral("home"));
    const QString config = FDir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(config));
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // The escaped bytes are the UTF-8 form of the folder name expected below, and $HOME is left
    // for the reader of the file to expand.
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/\xe6\x96\x87\xe4\xbb\xb6\"\n");
    dirs.close();
    const TEnvironment homeVariable("HOME", home.toUtf8());
    const TEnvironment configVariable("XDG_CONFIG_HOME", config.toUtf8());
    // This names a different folder on purpose: the entry in user-dirs.dirs must win over the
    // environment variable.
    const TEnvironment documentsVariable(
        "XDG_DOCUMENTS_DIR", FDir.filePath(QStringLiteral("elsewhere")).toUtf8());
    const QString folder = DocumentsFolder();
    EXPECT_EQ(folder, home + QStringLiteral("/文件"));
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // Without a printer, reports go there under names that do not overwrite each other.
    TPrinter printer(QStringList(), -1);
    THtmlViewer viewer;
    viewer.LoadFromString(QStringLiteral("<p>x</p>"));
    QStringList written;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PrintPages(viewer, printer, 1, 1));
        // An assertion that stops the test, because last() on an empty list is invalid.
        ASSERT_FALSE(FUi.Shown().isEmpty());
        const TUiShown& message = FUi.Shown().last();
        EXPECT_EQ(message.Kind, QStringLiteral("message"));
        const QString prefix = QStringLiteral("The report was saved as '");
        ASSERT_TRUE(message.Text.startsWith(prefix) && message.Text.endsWith(u'\''))
            << message.Text.toStdString();
        // Cuts the path out of the message: the prefix ends with the opening quote, and chopped(1)
        // drops the closing one.
        const QString path = message.Text.mid(prefix.size()).chopped(1);
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("Tarquil-")));
        EXPECT_EQ(PrintCheck::PdfPageCount(path), 1);
        written << path;
        // Each round must add exactly one file, so the counts are 1, 2 and 3. An overwritten
        // report would leave the count behind.
        EXPECT_EQ(QDir(folder).entryList({ QStringLiteral("Tarquil-*.pdf") }, QDir::Files).size(), i + 1);
    }
    written.removeDuplicates();
    EXPECT_EQ(written.size(), 3);
}

TEST_F(PdfTest, TakenNamesGetNumbers)
{
    const QString folder = FDir.path();
    EXPECT_EQ(FreeFileName(folder, QStringLiteral("a.pdf")), folder + QStringLiteral("/a.pdf"));
    // Opening for writing creates each file empty, which is enough to take its name. Numbering
    // starts at 2, so with a.pdf and a-2.pdf present the next free name is a-3.pdf.
    for (const char* name : { "a.pdf", "a-2.pdf" }) {
        QFile file(FDir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(FreeFileName(folder, QStringLiteral("a.pdf")), folder + QStringLiteral("/a-3.pdf"));
    EXPECT_EQ(FreeFileName(folder, QStringLiteral("b")), folder + QStringLiteral("/b"));
    // A dangling link counts as taken: writing through it would create its target.
    ASSERT_TRUE(QFile::link(FDir.filePath(QStringLiteral("gone")), FDir.filePath(QStringLiteral("c.pdf"))));
    EXPECT_EQ(FreeFileName(folder, QStringLiteral("c.pdf")), folder + QStringLiteral("/c-2.pdf"));
    // Takes d-2.pdf to d-999.pdf, and d.pdf follows below. With the plain name and all 998
    // numbered ones gone, FreeFileName gives up and returns an empty string.
    for (int n = 2; n <= 999; ++n) {
        QFile file(FDir.filePath(QStringLiteral("d-%1.pdf").arg(n)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile first(FDir.filePath(QStringLiteral("d.pdf")));
    ASSERT_TRUE(first.open(QIODevice::WriteOnly));
    EXPECT_TRUE(FreeFileName(folder, QStringLiteral("d.pdf")).isEmpty());
}

TEST_F(PdfTest, APdfThatCannotBeWrittenWholeIsReportedAndRemoved)
{
    // A device that is always full stands for a full disk; the PDF file is a link to it.
    if (!QFileInfo(QStringLiteral("/dev/full")).exists())
        GTEST_SKIP() << "no /dev/full";
    const QString fileName = FDir.filePath(QStringLiteral("full.pdf"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), fileName));
    for (const THtmlViewer::TEngine engine :
        { THtmlViewer::TEngine::Paginator, THtmlViewer::TEngine::TextDocument }) {
        // The first engine's failure removes the link, so the second round has to make it again.
        // The first round still finds the one made above.
        if (!QFileInfo(fileName).isSymLink()) {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), fileName));
        }
        THtmlViewer viewer;
        // The forced page break gives two pages, matching the range passed to PrintPages.
        viewer.LoadFromString(
            QStringLiteral("<p>a</p><div style=\"page-break-after: always\"></div><p>b</p>"), engine);
        TPrinter printer(QStringList(), -1);
        printer.PdfFileName = fileName;
        try {
            PrintPages(viewer, printer, 1, 2);
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            EXPECT_TRUE(error.Message().contains(QStringLiteral("full.pdf"))) << error.what();
            EXPECT_TRUE(error.Message().contains(QStringLiteral("could not be written whole")))
                << error.what();
        }
        // Both checks are needed: exists() follows a link and is false for a dangling one, while
        // isSymLink() looks at the link itself. The check on /dev/full then shows that the link
        // was removed and not its target.
        EXPECT_FALSE(QFileInfo(fileName).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(fileName));
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/dev/full")));
        // A failed print must not also announce a saved report.
        for (const TUiShown& shown : FUi.Shown())
            EXPECT_NE(shown.Kind, QStringLiteral("message"));
    }
}

} // namespace
} // namespace Tarquil
