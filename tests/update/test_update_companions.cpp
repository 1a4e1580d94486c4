#include "util/modFile.h"
#include "QtWait.h"

#include "LoopbackHttpServer.h"
#include "UpdateTestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace Files = UpdateTestFiles;

namespace {

// A program folder with the two companions, pointed at a loopback server.
class Companions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFile::copy(UPDATER, path("AutoUpdateV1.exe")));
        ASSERT_TRUE(QFile::copy(FILE_CHANGER, path("filechanger.exe")));
        ASSERT_TRUE(Files::write(path("AutoUpdateV1.ini"), "[AutoUpdate]\nServer=" + server.address().toUtf8() + "\n"));
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    int run(const QString& companion, const QString& argument)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(path(companion), {argument});
        if (!process.waitForFinished(60000))
            return -1;
        return process.exitCode();
    }

    QTemporaryDir dir;
    LoopbackHttpServer server;
};

// The old program is revision 3; the server's copy is revision 4.
TEST_F(Companions, UpdaterLeavesANewerCopyUnderTheNewName)
{
    const QByteArray newer = Files::read(E2E_NEW);
    server.putUpdateFile("prog", newer);
    const struct
    {
        const char* latest;
        int exitCode;
        bool newCopy;
    } cases[] = {
        {"3", 0, false}, // not newer
        {"2", 0, false},
        {"5", 1, false}, // the server's copy is not the announced revision: discarded
        {"4", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latest);
        server.putUpdateFile("prog_lastver.txt", c.latest);
        EXPECT_EQ(run("AutoUpdateV1.exe", "3;prog"), c.exitCode);
        EXPECT_EQ(QFileInfo::exists(path("New_prog")), c.newCopy);
    }
    EXPECT_EQ(Files::read(path("New_prog")), newer);
    EXPECT_TRUE(QFileInfo(path("New_prog")).isExecutable());
    EXPECT_EQ(modFile::GetFileVerNum(path("New_prog"), true, true), "1.00.4");
}

TEST_F(Companions, UpdaterRefusesWhatItCannotUse)
{
    server.putUpdateFile("prog", Files::read(E2E_NEW));
    server.putUpdateFile("prog_lastver.txt", "4");
    for (const char* argument : {"prog", "x;prog", "3;", "3;../prog", "3;sub/prog"})
        EXPECT_EQ(run("AutoUpdateV1.exe", argument), 2) << argument;
    // No version file on the server.
    EXPECT_EQ(run("AutoUpdateV1.exe", "3;other"), 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{"AutoUpdateV1.exe", "AutoUpdateV1.ini", "filechanger.exe"}));
}

TEST_F(Companions, FileChangerReplacesTheProgramAndStartsIt)
{
    const QByteArray newer = Files::read(STUB_COMPANION) + "\nnew copy\n";
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                    | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup;
    ASSERT_TRUE(Files::write(path("prog"), Files::read(STUB_COMPANION), mode));
    ASSERT_TRUE(Files::write(path("New_prog"), newer, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));

    EXPECT_EQ(run("filechanger.exe", "prog;New_prog"), 0);

    EXPECT_EQ(Files::read(path("prog")), newer);
    EXPECT_EQ(QFile::permissions(path("prog")), mode);
    EXPECT_FALSE(QFileInfo::exists(path("New_prog")));
    // Started again, without arguments.
    EXPECT_EVENTUALLY_WITHIN((Files::lines(path("calls.log"))) == (QStringList{"prog"}), 30000);
    EXPECT_EQ(Files::lines(path("calls.log")), QStringList{"prog"});
}

TEST_F(Companions, FileChangerRefusesWhatItCannotUse)
{
    ASSERT_TRUE(Files::write(path("prog"), "old"));
    for (const char* argument : {"prog", "../prog;New_prog", "prog;/tmp/New_prog", "prog;prog"})
        EXPECT_EQ(run("filechanger.exe", argument), 2) << argument;
    EXPECT_EQ(run("filechanger.exe", "prog;New_prog"), 1); // no new copy
    EXPECT_EQ(Files::read(path("prog")), "old");
}

} // namespace
