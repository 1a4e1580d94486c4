#include "companions/CompanionArgs.h"
#include "companions/FileChange.h"
#include "os/ProcessWait.h"
#include "update/modFile.h"
#include "QtWait.h"

#include "LoopbackHttpServer.h"
#include "UpdateSigning.h"
#include "UpdateTestFiles.h"
#include "os/ProfileIni.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace Files = UpdateTestFiles;
namespace Signing = UpdateSigning;

namespace {

const QFile::Permissions ProgramMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                       | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup;

// A program folder with the two companions, pointed at a loopback server.
class Companions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Signing::buildUsesDemoKey()) << "configure the build as scripts/test does";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFile::copy(UPDATER, path("AutoUpdateV1.exe")));
        ASSERT_TRUE(QFile::copy(FILE_CHANGER, path("filechanger.exe")));
        ASSERT_TRUE(Files::write(path("AutoUpdateV1.ini"), "[AutoUpdate]\nServer=" + server.address().toUtf8() + "\n"));
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    int run(const QString& companion, const QString& argument)
    {
        QProcess process;
        if (!UpdateTestFiles::runToEnd(process, path(companion), {argument}, 60000))
            return -1;
        return process.exitCode();
    }

    // The old program "prog" (revision 3) and a new copy beside it.
    void prepareChange(const QByteArray& newCopy, const std::optional<QByteArray>& signature)
    {
        // The old program of an earlier case may still be ending.
        QFile::remove(path(PROG));
        ASSERT_TRUE(Files::write(path(PROG), Files::read(STUB_PROG_R3), ProgramMode));
        ASSERT_TRUE(Files::write(path("New_" PROG), newCopy, QFile::ReadOwner | QFile::WriteOwner));
        QFile::remove(path("New_" PROG ".sig"));
        if (signature) {
            ASSERT_TRUE(Files::write(path("New_" PROG ".sig"), *signature));
        }
        QFile::remove(path("calls.log"));
    }

    QStringList programFiles() const
    {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll("AutoUpdateV1.exe");
        names.removeAll("AutoUpdateV1.ini");
        names.removeAll("filechanger.exe");
        names.removeAll("calls.log");
        return names;
    }

    QTemporaryDir dir;
    LoopbackHttpServer server;
};

// The old program is revision 3; the server's copy is revision 4.
TEST_F(Companions, UpdaterLeavesANewerSignedCopyUnderTheNewName)
{
    const QByteArray newer = Files::read(STUB_PROG_R4);
    Signing::serveSigned(server, PROG, newer);
    const struct
    {
        const char* latest;
        int exitCode;
        bool newCopy;
    } cases[] = {
        {"3", 0, false}, // not newer
        {"2", 0, false},
        {"5", 1, false}, // the server's copy is not the announced revision: refused
        {"4", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latest);
        Signing::serveSigned(server, "prog_lastver.txt", c.latest);
        EXPECT_EQ(run("AutoUpdateV1.exe", "3;" PROG), c.exitCode);
        EXPECT_EQ(QFileInfo::exists(path("New_" PROG)), c.newCopy);
    }
    EXPECT_EQ(Files::read(path("New_" PROG)), newer);
    EXPECT_EQ(Files::read(path("New_" PROG ".sig")), Signing::sign(newer));
    EXPECT_TRUE(QFileInfo(path("New_" PROG)).isExecutable());
    EXPECT_EQ(modFile::GetFileVerNum(path("New_" PROG), true, true), "1.00.4");
}

#ifndef _WIN32 // a Windows program always has its desktop
// A run that finds nothing newer, or fetches quickly, shows nothing: it must not need a display,
// and so pays nothing for one at every start of the program.
TEST_F(Companions, UpdaterThatShowsNothingNeedsNoDisplay)
{
    Signing::serveSigned(server, PROG, Files::read(STUB_PROG_R4));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    for (const char* latest : {"3", "4"}) {
        SCOPED_TRACE(latest);
        Signing::serveSigned(server, "prog_lastver.txt", latest);
        QProcess process;
        process.setProcessEnvironment(env);
        ASSERT_TRUE(UpdateTestFiles::runToEnd(process, path("AutoUpdateV1.exe"), {"3;" PROG}, 60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(path("New_" PROG)));
}
#endif

TEST_F(Companions, UpdaterRefusesWhatItCannotUse)
{
    Signing::serveSigned(server, PROG, Files::read(STUB_PROG_R4));
    Signing::serveSigned(server, "prog_lastver.txt", "4");
    for (const char* argument : {PROG, "x;" PROG, "3;", "3;../" PROG, "3;sub/" PROG, "3;..\\" PROG, "3;C:" PROG})
        EXPECT_EQ(run("AutoUpdateV1.exe", argument), 2) << argument;
    // No version file on the server.
    EXPECT_EQ(run("AutoUpdateV1.exe", "3;other"), 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{"AutoUpdateV1.exe", "AutoUpdateV1.ini", "filechanger.exe"}));
}

TEST_F(Companions, UpdaterDoesNotFetchARevisionThatWasRolledBack)
{
    Signing::serveSigned(server, PROG, Files::read(STUB_PROG_R4));
    Signing::serveSigned(server, "prog_lastver.txt", "4");
    ASSERT_TRUE(WritePrivateProfileString("RolledBack", PROG, "4", path("AutoUpdateV1.ini")));
    EXPECT_EQ(run("AutoUpdateV1.exe", "3;" PROG), 0);
    EXPECT_FALSE(QFileInfo::exists(path("New_" PROG)));
    for (const auto& request : server.requests())
        EXPECT_FALSE(request.target.endsWith("/" PROG)) << request.target.toStdString();

    // A newer revision than the one rolled back is fetched again.
    ASSERT_TRUE(WritePrivateProfileString("RolledBack", PROG, "3", path("AutoUpdateV1.ini")));
    EXPECT_EQ(run("AutoUpdateV1.exe", "3;" PROG), 0);
    EXPECT_TRUE(QFileInfo::exists(path("New_" PROG)));
}

TEST_F(Companions, FileChangerReplacesTheProgramAndStartsIt)
{
    const QByteArray newer = Files::read(STUB_PROG_R4);
    prepareChange(newer, Signing::sign(newer));

    EXPECT_EQ(run("filechanger.exe", PROG ";New_" PROG), 0);

    EXPECT_EQ(Files::read(path(PROG)), newer);
#ifndef _WIN32 // Windows has no mode bits to keep
    EXPECT_EQ(QFile::permissions(path(PROG)), ProgramMode);
#endif
    // Neither the new copy, its signature nor the kept old program is left.
    EXPECT_EQ(programFiles(), QStringList{PROG});
    // Started again, without arguments.
    EXPECT_EVENTUALLY_WITHIN((Files::lines(path("calls.log"))) == (QStringList{PROG}), 30000);
    EXPECT_EQ(Files::lines(path("calls.log")), QStringList{PROG});
}

// A copy the file changer cannot trust goes; the old program runs on.
TEST_F(Companions, FileChangerRefusesACopyItCannotTrust)
{
    const QByteArray newer = Files::read(STUB_PROG_R4);
    const QByteArray other = Files::read(STUB_UPDATER_R6);
    const QByteArray same = Files::read(STUB_PROG_R3);
    const struct
    {
        const char* what;
        QByteArray copy;
        std::optional<QByteArray> signature;
    } cases[] = {
        {"unsigned, left by an updater of old", newer, std::nullopt},
        {"signed with another key", newer, Signing::sign(newer, Signing::newKey())},
        {"changed after signing", newer + "x", Signing::sign(newer)},
        {"another program", other, Signing::sign(other)},
        {"not newer than the program", same, Signing::sign(same)},
        {"empty", QByteArray(), Signing::sign(QByteArray())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prepareChange(c.copy, c.signature);

        EXPECT_EQ(run("filechanger.exe", PROG ";New_" PROG), 1);

        EXPECT_EQ(Files::read(path(PROG)), Files::read(STUB_PROG_R3));
        EXPECT_EQ(programFiles(), QStringList{PROG});
        EXPECT_EVENTUALLY_WITHIN((Files::lines(path("calls.log"))) == (QStringList{PROG}), 30000);
    }
}

TEST_F(Companions, FileChangerRollsBackANewProgramThatFailsAtOnce)
{
    const QByteArray failing = Files::read(STUB_PROG_R4_FAILS);
    prepareChange(failing, Signing::sign(failing));

    EXPECT_EQ(run("filechanger.exe", PROG ";New_" PROG), 1);

    EXPECT_EQ(Files::read(path(PROG)), Files::read(STUB_PROG_R3));
#ifndef _WIN32 // Windows has no mode bits to keep
    EXPECT_EQ(QFile::permissions(path(PROG)), ProgramMode);
#endif
    EXPECT_EQ(programFiles(), QStringList{PROG});
    // The new program ran once and failed; the old one was started after it.
    EXPECT_EVENTUALLY_WITHIN((Files::lines(path("calls.log"))) == (QStringList{PROG, PROG}), 30000);
    EXPECT_EQ(GetPrivateProfileString("RolledBack", PROG, "", 100, path("AutoUpdateV1.ini")), "4");
}

// What was checked is what is installed: a copy put at New_<file> after the
// check never reaches the program's name.
TEST_F(Companions, FileChangerInstallsTheBytesItChecked)
{
    const QByteArray newer = Files::read(STUB_PROG_R4);
    prepareChange(newer, Signing::sign(newer));
    const QByteArray planted = Files::read(STUB_PROG_R4_FAILS) + "planted";
    FileChange::Hooks hooks;
    hooks.checked = [&] { ASSERT_TRUE(Files::write(path("New_" PROG), planted, ProgramMode)); };

    EXPECT_EQ(FileChange::run(dir.path(), PROG, hooks), 0);

    EXPECT_EQ(Files::read(path(PROG)), newer);
    EXPECT_EQ(programFiles(), QStringList{PROG});
    EXPECT_EVENTUALLY_WITHIN((Files::lines(path("calls.log"))) == (QStringList{PROG}), 30000);
}

// A program running in another spelling of its folder (a mapped or SUBST
// drive, a link) is found by the process it handed over, not by its path.
class RunningProgram
{
public:
    RunningProgram()
    {
        EXPECT_TRUE(QFile::copy(STUB_PROG_R3_RUNNING, folder.filePath(PROG)));
        process.setWorkingDirectory(folder.path());
        process.start(folder.filePath(PROG), {});
        EXPECT_TRUE(process.waitForStarted(30000));
        name = ProcessWait::nameOf(process.processId());
        EXPECT_FALSE(name.isEmpty());
    }
    ~RunningProgram() { stop(); }
    void stop()
    {
        Files::write(folder.filePath("stop"), "");
        process.waitForFinished(30000);
    }

    QTemporaryDir folder;
    QProcess process;
    QString name;
};

TEST(ProcessWait, WaitsForTheNamedProcessOnly)
{
    RunningProgram program;
    EXPECT_EQ(ProcessWait::waitFor(program.name, 300), ProcessWait::Ended::TimedOut);
    // The same id with another start is another process.
    const QString id = program.name.section(QLatin1Char(':'), 0, 0);
    EXPECT_EQ(ProcessWait::waitFor(id + ":12345", 300), ProcessWait::Ended::Yes);
    for (const char* malformed : {"", "123", ":5", "x:5", "-1:5"})
        EXPECT_EQ(ProcessWait::waitFor(malformed, 300), ProcessWait::Ended::Unknown) << malformed;

    program.stop();
    EXPECT_EQ(ProcessWait::waitFor(program.name, 30000), ProcessWait::Ended::Yes);
    EXPECT_TRUE(ProcessWait::nameOf(program.process.processId()).isEmpty());
}

TEST_F(Companions, FileChangerWaitsForTheProcessThatHandedItsNameOver)
{
    const QByteArray newer = Files::read(STUB_PROG_R4);
    prepareChange(newer, Signing::sign(newer));
    RunningProgram old;

    QProcess changer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ProcessWait::HandOverVariable, old.name);
    changer.setProcessEnvironment(environment);
    changer.setProcessChannelMode(QProcess::ForwardedChannels);
    changer.start(path("filechanger.exe"), {PROG ";New_" PROG});
    ASSERT_TRUE(changer.waitForStarted(30000));
    EXPECT_FALSE(changer.waitForFinished(2000));
    EXPECT_EQ(Files::read(path(PROG)), Files::read(STUB_PROG_R3));

    old.stop();
    ASSERT_TRUE(changer.waitForFinished(30000));
    EXPECT_EQ(changer.exitCode(), 0);
    EXPECT_EQ(Files::read(path(PROG)), newer);
}

// A name the companions take must stay in the program folder on either system.
TEST(CompanionFileName, OnlyPlainNamesOfTheFolder)
{
    const struct
    {
        const char* name;
        bool plain;
    } cases[] = {
        {"csadmin.exe", true},
        {"C S 관리자.exe", true},
        {".hidden", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x.exe", false},
        {"..\\x.exe", false},
        {"sub\\x.exe", false},
        {"C:x.exe", false},
        {"C:\\x.exe", false},
        {"x.exe:stream", false},
        {"x*.exe", false},
        {"x?.exe", false},
        {"\"x\".exe", false},
        {"x<y.exe", false},
        {"x>y.exe", false},
        {"x|y.exe", false},
        {"x\ty.exe", false},
        {"x.exe.", false},
        {"x.exe ", false},
        {"CON", false},
        {"nul.exe", false},
        {"Com1.txt", false},
        {"LPT9", false},
        {"CON .txt", false},
        {"aux   .exe", false},
        {"COM\u00b9.exe", false},
        {"CONIN$", false},
        {"conout$.log", false},
        {"CONSOLE.exe", true},
        {"CON_x.exe", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompanionArgs::isPlainFileName(QString::fromUtf8(c.name)), c.plain) << c.name;
    EXPECT_FALSE(CompanionArgs::isPlainFileName(QStringLiteral("x") + QChar(0) + QStringLiteral(".exe")));
    // 255 units on Windows, 255 bytes on Linux: 85 Korean syllables are 255 bytes, 86 too many.
    EXPECT_TRUE(CompanionArgs::isPlainFileName(QString(85, QChar(0xAC00))));
    EXPECT_FALSE(CompanionArgs::isPlainFileName(QString(86, QChar(0xAC00))));
}

TEST_F(Companions, FileChangerRefusesWhatItCannotUse)
{
    ASSERT_TRUE(Files::write(path(PROG), "old"));
    for (const char* argument : {PROG, "../" PROG ";New_" PROG, "..\\" PROG ";New_..\\" PROG, "C:" PROG ";New_C:" PROG,
                                 PROG ";/tmp/New_" PROG, PROG ";" PROG, PROG ";New_other", "3;" PROG})
        EXPECT_EQ(run("filechanger.exe", argument), 2) << argument;
    EXPECT_EQ(run("filechanger.exe", PROG ";New_" PROG), 1); // no new copy
    EXPECT_EQ(Files::read(path(PROG)), "old");
}

} // namespace
