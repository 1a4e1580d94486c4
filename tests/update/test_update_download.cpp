#include "update/modAutoUpdateV1_Download.h"
#include "update/modWaitProc.h"

#include "Deployment.h"
#include "LoopbackHttpServer.h"
#include "UpdateTestFiles.h"

#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace modAutoUpdateV1_Download;
namespace Files = UpdateTestFiles;

namespace {

const QString Folder = QStringLiteral("/download/자동업데이트_v1/");

TEST(UpdateBaseAddress, ServerWithTheUpdateFolder)
{
    EXPECT_EQ(UpdateBaseAddress(), QString::fromUtf8(Deployment::UpdateServer) + Folder);
    setUpdateServer("http://10.0.0.1:80/");
    EXPECT_EQ(UpdateBaseAddress(), "http://10.0.0.1:80" + Folder);
    setUpdateServer(QString());
    EXPECT_EQ(UpdateBaseAddress(), QString::fromUtf8(Deployment::UpdateServer) + Folder);
}

TEST(VersionFile, NameAndRevision)
{
    EXPECT_EQ(VersionFileName("AutoUpdateV1.exe"), "AutoUpdateV1_lastver.txt");
    EXPECT_EQ(VersionFileName("csadmin"), "csadmin_lastver.txt");

    const struct
    {
        const char* text;
        qint32 revision;
    } cases[] = {
        {"5.5", 6}, {"4.5", 4}, {"6.5", 6}, {"  12", 12}, {"12abc", 12}, {"3\r\n", 3},
        {"abc", 0}, {"\r\n", 0}, {"", 0},   {"-2.5", -2}, {"1e2", 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RevisionFromText(c.text), c.revision) << c.text;
    EXPECT_EQ(RevisionFromText("99999999999"), std::nullopt);
}

TEST(ReadUrlText, FirstTwentyBytesFetchedFresh)
{
    LoopbackHttpServer server;
    server.putUpdateFile("AutoUpdateV1_lastver.txt", "12345678901234567890 and more after that");
    setUpdateServer(server.address());
    EXPECT_EQ(ReadUrlText(UpdateBaseAddress() + "AutoUpdateV1_lastver.txt"), "12345678901234567890");
    setUpdateServer(QString());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].target,
              "/download/%EC%9E%90%EB%8F%99%EC%97%85%EB%8D%B0%EC%9D%B4%ED%8A%B8_v1/AutoUpdateV1_lastver.txt");
    EXPECT_EQ(requests[0].headers.value("cache-control"), "no-cache");
    EXPECT_FALSE(requests[0].headers.value("user-agent").isEmpty());
}

TEST(ReadUrlText, EmptyOnAnyFailure)
{
    LoopbackHttpServer server;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1/x.txt").arg(closed.serverPort());
    closed.close();

    EXPECT_EQ(ReadUrlText(server.address() + "/missing.txt"), "");
    EXPECT_EQ(ReadUrlText(unreachable), "");
    EXPECT_EQ(ReadUrlText("not a url"), "");
}

TEST(DownloadFile, ReplacesAFileOnlyWithACompleteDownload)
{
    LoopbackHttpServer server;
    QTemporaryDir dir;
    const QString target = dir.filePath("AutoUpdateV1.exe");
    const QByteArray old = "old program";
    const QByteArray fresh(100000, 'n');
    server.put("/good", fresh);
    server.put("/short", fresh);
    server.cutShort("/short");

    for (const char* failing : {"/short", "/missing"}) {
        ASSERT_TRUE(Files::write(target, old, Files::executable()));
        EXPECT_FALSE(DownloadFile(server.address() + failing, target)) << failing;
        EXPECT_EQ(Files::read(target), old) << failing;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"AutoUpdateV1.exe"})
            << failing;
    }

    EXPECT_TRUE(DownloadFile(server.address() + "/good", target));
    EXPECT_EQ(Files::read(target), fresh);
    EXPECT_EQ(QFile::permissions(target), QFile::permissions(target) | Files::executable());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"AutoUpdateV1.exe"});

    const QString added = dir.filePath("filechanger.exe");
    EXPECT_TRUE(DownloadFile(server.address() + "/good", added));
    EXPECT_EQ(Files::read(added), fresh);
}

TEST(RunAndWait, WaitsForTheProgramAndSplitsItsParameters)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("AutoUpdateV1.exe");
    ASSERT_TRUE(QFile::copy(STUB_COMPANION, program));
    EXPECT_TRUE(modWaitProc::RunAndWait(program, 0, "7;csadmin \"two words\"", dir.path(), false, false));
    // The stub has written its line before it ended.
    EXPECT_EQ(Files::lines(dir.filePath("calls.log")), QStringList{"AutoUpdateV1.exe 7;csadmin two words"});

    EXPECT_FALSE(modWaitProc::RunAndWait(dir.filePath("missing.exe"), 0, "1;x", dir.path(), false, false));
    const QString notRunnable = dir.filePath("data.exe");
    ASSERT_TRUE(Files::write(notRunnable, "just data"));
    EXPECT_FALSE(modWaitProc::RunAndWait(notRunnable, 0, "1;x", dir.path(), true, false));
}

} // namespace
