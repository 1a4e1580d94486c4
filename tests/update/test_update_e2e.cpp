#include "util/modFile.h"
#include "QtWait.h"

#include "LoopbackHttpServer.h"
#include "UpdateTestFiles.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace Files = UpdateTestFiles;

namespace {

// An installed program of revision 3 with the real companions; the server has
// revision 4. Started once, it must end up replaced and running as revision 4.
TEST(SelfUpdate, OldProgramIsReplacedAndStartsAgainAsTheNewOne)
{
    QTemporaryDir dir;
    LoopbackHttpServer server;
    auto path = [&](const QString& name) { return dir.filePath(name); };
    ASSERT_TRUE(QFile::copy(E2E_OLD, path("prog")));
    ASSERT_TRUE(QFile::copy(UPDATER, path("AutoUpdateV1.exe")));
    ASSERT_TRUE(QFile::copy(FILE_CHANGER, path("filechanger.exe")));
    ASSERT_TRUE(Files::write(path("AutoUpdateV1.ini"), "[AutoUpdate]\nServer=" + server.address().toUtf8() + "\n"));

    // The updater on the server is the installed one: it is current.
    const QString updaterNumber = modFile::GetFileVerNum(UPDATER, true, true);
    server.putUpdateFile("AutoUpdateV1_lastver.txt", updaterNumber.section('.', -1).toUtf8());
    server.putUpdateFile("prog_lastver.txt", "4");
    server.putUpdateFile("prog", Files::read(E2E_NEW));
    ASSERT_EQ(modFile::GetFileVerNum(path("prog"), true, true), "1.00.3");

    ASSERT_TRUE(QProcess::startDetached(path("prog"), {}, dir.path()));

    // Only a program that got past the update check writes its revision.
    EXPECT_EVENTUALLY_WITHIN((Files::lines(path("started.log"))) == (QStringList{"4"}), 120000);
    EXPECT_EQ(Files::lines(path("started.log")), QStringList{"4"});
    EXPECT_EQ(modFile::GetFileVerNum(path("prog"), true, true), "1.00.4");
    EXPECT_TRUE(QFileInfo(path("prog")).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(path("New_prog")));
    EXPECT_FALSE(QFileInfo::exists(path("boxes.log"))) << Files::read(path("boxes.log")).toStdString();
}

} // namespace
