#include "filetestutil.h"
#include "ftpfixture.h"
#include "httpfixture.h"
#include "platform/net/ftptransfer.h"
#include "platform/net/transfer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarquil;

namespace {

class FtpTransferTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FServer.Started()) << FServer.Error().toStdString();
        ASSERT_TRUE(QDir(FServer.Root()).mkpath("in"));
        FAccount = { FServer.Host(), TFtpFixture::UserName(), TFtpFixture::Password() };
        // Bytes of every value, more than one buffer's worth.
        for (int i = 0; i < 70000; ++i)
            FPayload += char(i * 7 % 256);
    }
    void TearDown() override { TransferLimits() = TTransferLimits(); }

    // No failure text may carry the password.
    void ExpectFailure(const TFtpResult& result, const QString& fragment)
    {
        EXPECT_FALSE(result.Ok);
        EXPECT_TRUE(result.Error.contains(fragment)) << result.Error.toStdString();
        EXPECT_FALSE(result.Error.contains(TFtpFixture::Password())) << result.Error.toStdString();
    }

    TFtpFixture FServer;
    TFtpAccount FAccount;
    QTemporaryDir FLocal;
    QByteArray FPayload;
};

TEST_F(FtpTransferTest, UploadAndDownloadKeepEveryByte)
{
    const QString source = FLocal.filePath("report 1.pdf");
    WriteFile(source, FPayload);
    const TFtpResult up = FtpUpload(FAccount, source, "in", "20240302140509.pdf");
    ASSERT_TRUE(up.Ok) << up.Error.toStdString();
    EXPECT_EQ(ReadAll(FServer.Root() + "/in/20240302140509.pdf"), FPayload);
    // A folder from the root, "\" between names, a name with a blank, the server as a URL.
    ASSERT_TRUE(QDir(FServer.Root()).mkpath("in/sub"));
    ASSERT_TRUE(FtpUpload({ "ftp://" + FServer.Host() + "/ignored", FAccount.UserName, FAccount.Password },
        source, "\\in\\sub", "report 1.pdf")
                    .Ok);
    EXPECT_EQ(ReadAll(FServer.Root() + "/in/sub/report 1.pdf"), FPayload);

    const QString target = FLocal.filePath("copy.pdf");
    const TFtpResult down = FtpDownload(FAccount, "in/sub/report 1.pdf", target);
    ASSERT_TRUE(down.Ok) << down.Error.toStdString();
    EXPECT_EQ(ReadAll(target), FPayload);
    const TFtpResult viaUrl
        = FtpDownload(FAccount, "ftp://elsewhere/in/20240302140509.pdf", FLocal.filePath("u.pdf"));
    ASSERT_TRUE(viaUrl.Ok) << viaUrl.Error.toStdString();
    EXPECT_EQ(ReadAll(FLocal.filePath("u.pdf")), FPayload);
    // Only the two downloaded files: no temporary file is left behind.
    EXPECT_EQ(QDir(FLocal.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(FtpTransferTest, FailuresAreReportedWithoutThePassword)
{
    const QString source = FLocal.filePath("a.txt");
    WriteFile(source, "abc");
    TFtpAccount wrong = FAccount;
    wrong.Password = "wrong-" + FAccount.Password;
    ExpectFailure(FtpUpload(wrong, source, "", "a.txt"),
        "FTP upload of " + source + " to ftp://" + FServer.Host() + "/a.txt failed: ");
    EXPECT_FALSE(QFile::exists(FServer.Root() + "/a.txt"));
    ExpectFailure(FtpUpload(FAccount, FLocal.filePath("none.txt"), "", "a.txt"), "the file cannot be read");
    ExpectFailure(FtpUpload(FAccount, source, "no/such/folder", "a.txt"), "failed: ");
    ExpectFailure(FtpUpload(FAccount, source, "", "../a.txt"), "is no file name");
    ExpectFailure(FtpUpload({ "", "u", FAccount.Password }, source, "", "a.txt"), "names no FTP server");
    ExpectFailure(
        FtpUpload({ "ftp://u:" + FAccount.Password + "@/", "u", FAccount.Password }, source, "", "a.txt"),
        "names no FTP server");
    const QString closed = QString("127.0.0.1:%1").arg(THttpFixture::ClosedPort());
    ExpectFailure(FtpUpload({ closed, "u", FAccount.Password }, source, "", "a.txt"), "to ftp://" + closed);

    const QString target = FLocal.filePath("b.txt");
    ExpectFailure(FtpDownload(FAccount, "missing.txt", target),
        "FTP download of ftp://" + FServer.Host() + "/missing.txt to ");
    ExpectFailure(FtpDownload(wrong, "in", target), "failed: ");
    EXPECT_FALSE(QFile::exists(target));
    // An existing local file is kept as it is.
    WriteFile(FServer.Root() + "/in/b.txt", "new");
    WriteFile(target, "old");
    ExpectFailure(FtpDownload(FAccount, "in/b.txt", target), "the file already exists");
    EXPECT_EQ(ReadAll(target), "old");
    // Over the size limit: nothing is left behind.
    WriteFile(FServer.Root() + "/in/big.bin", FPayload);
    TransferLimits().MaxBytes = 1000;
    ExpectFailure(FtpDownload(FAccount, "in/big.bin", FLocal.filePath("big.bin")), "larger than 1000 bytes");
    EXPECT_EQ(QDir(FLocal.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ "a.txt", "b.txt" }));
}

} // namespace
