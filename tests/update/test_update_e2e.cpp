#include "update/modFile.h"
#include "QtWait.h"

#include "LoopbackHttpServer.h"
#include "UpdateSigning.h"
#include "UpdateTestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace Files = UpdateTestFiles;
namespace Signing = UpdateSigning;

namespace {

// An installed program "prog" of revision 3 with the real companions; the
// server, signed throughout, has the same updater and a revision 4 of prog.
class SelfUpdate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Signing::buildUsesDemoKey()) << "configure the build as scripts/test does";
        ASSERT_TRUE(QFile::copy(E2E_OLD, path(PROG)));
        ASSERT_TRUE(QFile::copy(UPDATER, path("AutoUpdateV1.exe")));
        ASSERT_TRUE(QFile::copy(FILE_CHANGER, path("filechanger.exe")));
        ASSERT_TRUE(Files::write(path("AutoUpdateV1.ini"), "[AutoUpdate]\nServer=" + server.address().toUtf8() + "\n"));
        // The updater on the server is the installed one: it is current.
        const QString updaterNumber = modFile::GetFileVerNum(UPDATER, true, true);
        Signing::serveSigned(server, "AutoUpdateV1_lastver.txt", updaterNumber.section('.', -1).toUtf8());
        Signing::serveSigned(server, "prog_lastver.txt", "4");
        ASSERT_EQ(modFile::GetFileVerNum(path(PROG), true, true), "1.00.3");
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList leftOver() const
    {
        return QDir(dir.path()).entryList({"New_*", "Old_*", "*.sig", "boxes.log"}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir dir;
    LoopbackHttpServer server;
};

// Started once, the old program ends up replaced and running as revision 4.
TEST_F(SelfUpdate, OldProgramIsReplacedAndStartsAgainAsTheNewOne)
{
    Signing::serveSigned(server, PROG, Files::read(E2E_NEW));

    ASSERT_TRUE(QProcess::startDetached(path(PROG), {}, dir.path()));

    // Only a program that got past the update check writes its revision.
    EXPECT_EVENTUALLY_WITHIN((Files::lines(path("started.log"))) == (QStringList{"4"}), 120000);
    EXPECT_EQ(Files::lines(path("started.log")), QStringList{"4"});
    EXPECT_EQ(Files::read(path(PROG)), Files::read(E2E_NEW));
    EXPECT_TRUE(QFileInfo(path(PROG)).isExecutable());
    EXPECT_EVENTUALLY_WITHIN(leftOver().isEmpty(), 30000);
    EXPECT_EQ(leftOver(), QStringList()) << Files::read(path("boxes.log")).toStdString();
}

// A new program that fails at once is rolled back; the old one starts and is
// not handed the same revision again.
TEST_F(SelfUpdate, NewProgramThatFailsIsRolledBackAndTheOldOneStarted)
{
    Signing::serveSigned(server, PROG, Files::read(E2E_NEW_FAILS));

    ASSERT_TRUE(QProcess::startDetached(path(PROG), {}, dir.path()));

    EXPECT_EVENTUALLY_WITHIN((Files::lines(path("started.log"))) == (QStringList{"3"}), 120000);
    EXPECT_EQ(Files::lines(path("started.log")), QStringList{"3"});
    EXPECT_EQ(Files::lines(path("failed.log")), QStringList{"4"});
    EXPECT_EQ(Files::read(path(PROG)), Files::read(E2E_OLD));
    EXPECT_TRUE(QFileInfo(path(PROG)).isExecutable());
    EXPECT_EQ(leftOver(), QStringList()) << Files::read(path("boxes.log")).toStdString();
}

} // namespace
