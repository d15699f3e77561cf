/*
 * Runs five path functions over the same list of paths and compares each part with a fixed column.
 * The path travels through variable p, so the expression text stays the same for every row. A
 * missing part must come back as empty text of kind 258, not as null or an error.
 */
#include "builtins_fixture.h"

namespace Tarquil::Test {
namespace {

using TBuiltinsFilesTest = TBuiltinsTest;

TEST_F(TBuiltinsFilesTest, NameParts)
{
    // Columns: path, dir, drive, name, ext.
    const struct {
        const char* Path;
        const char* Parts[5];
    } cases[] = {
        { "C:\\data\\report.txt", { "C:\\data\\", "C:\\data", "C:", "report.txt", ".txt" } },
        { "C:\\report.txt", { "C:\\", "C:\\", "C:", "report.txt", ".txt" } },
        { "C:report", { "C:", "C:", "C:", "report", "" } },
        { "/home/ann/a.b/notes", { "/home/ann/a.b/", "/home/ann/a.b", "", "notes", "" } },
        { "/home/ann/notes.tar.gz", { "/home/ann/", "/home/ann", "", "notes.tar.gz", ".gz" } },
        { "\\\\server\\share\\dir\\f.doc",
            { "\\\\server\\share\\dir\\", "\\\\server\\share\\dir", "\\\\server\\share", "f.doc", ".doc" } },
        { "mixed/dir\\f.", { "mixed/dir\\", "mixed/dir", "", "f.", "." } },
        { "plain", { "", "", "", "plain", "" } },
        { "/", { "/", "/", "", "", "" } },
        { "", { "", "", "", "", "" } },
    };
    // Keep this in the order of Parts, because f indexes both arrays.
    const char* functions[5]
        = { "ExtractFilePath", "ExtractFileDir", "ExtractFileDrive", "ExtractFileName", "ExtractFileExt" };
    for (const auto& c : cases) {
        P.SetVar(QStringLiteral("p"), Value(QString::fromUtf8(c.Path)));
        for (int f = 0; f < 5; ++f)
            EXPECT_EQ(Run(QString::fromLatin1(functions[f]) + QStringLiteral("(p)")),
                std::string("258:") + c.Parts[f])
                << functions[f] << "(" << c.Path << ")";
    }
    EXPECT_EQ(Run("ExtractFileName(NULL)"), "error:Numeric error");
}

} // namespace
} // namespace Tarquil::Test
