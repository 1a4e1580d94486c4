#include "update/modAutoUpdateV1_Download.h"
#include "QtWait.h"
#include "update/modAutoUpdateV1_Launcher.h"
#include "update/modWaitProc.h"

#include "Deployment.h"
#include "LoopbackHttpServer.h"
#include "RecordingDialogs.h"
#include "TestEnv.h"
#include "UpdateSigning.h"
#include "UpdateTestFiles.h"
#include "update/HttpFetch.h"
#include "os/ProcessWait.h"
#include "update/FileChangerLock.h"
#include "os/ProgramFolder.h"
#include "os/ProgramStart.h"
#include "forms/ProgressPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>

#include <functional>
#include <QTest>
#include <gtest/gtest.h>

using modAutoUpdateV1_Launcher::RunAutoUpdate;
namespace Files = UpdateTestFiles;
namespace Signing = UpdateSigning;

namespace {

const QString Updater = QStringLiteral("AutoUpdateV1.exe");
const QString FileChanger = QStringLiteral("filechanger.exe");
const QString VersionFile = QStringLiteral("AutoUpdateV1_lastver.txt");
// Main records the program title only after the update check.
const QString Title = QString::fromUtf8(Deployment::ProgramTitle);
const QString CannotRead = QStringLiteral("AutoUpdateV1.exe의 최신버전 정보를 읽어올 수 없습니다!");

// The installed updater is a stub of revision 5; the server has revision 6
// of both companions, which end in a line that tells them apart.
QByteArray stub()
{
    return Files::read(STUB_UPDATER_R5);
}

QByteArray serverCopy(const QString& name)
{
    return Files::read(name == QLatin1String("filechanger.exe") ? STUB_FILECHANGER_R6 : STUB_UPDATER_R6)
           + "\nserver copy\n";
}

class Launcher : public TempProgramFolder
{
protected:
    void SetUp() override
    {
        TempProgramFolder::SetUp();
        ASSERT_TRUE(Signing::buildUsesDemoKey()) << "configure the build as scripts/test does";
        modAutoUpdateV1_Download::setUpdateServer(server.address());
        modAutoUpdateV1_Launcher::setEndProgram([this] { ++ended; });
        ProgramStart::setFolderViewOverride([this](const QString& folder) {
            folderViews << folder;
            return true;
        });
        program = QFileInfo(ProgramFolder::executablePath()).fileName();
        ASSERT_TRUE(Files::write(path(program), "this program"));
    }

    void TearDown() override
    {
        modAutoUpdateV1_Download::setUpdateServer(QString());
        modAutoUpdateV1_Launcher::setEndProgram({});
        ProgramStart::setFolderViewOverride({});
        UpdateVerify::setPublicKey(std::nullopt);
        ProgressPort::setPort(nullptr);
        HttpFetch::setIdleLimit(0);
        TempProgramFolder::TearDown();
    }

    QString path(const QString& name) const { return ProgramFolder::join(folder(), name); }
    void install(const QString& name, const QByteArray& bytes) { ASSERT_TRUE(Files::write(path(name), bytes, Files::executable())); }
    QStringList calls() const { return Files::lines(path("calls.log")); }
    // How the stub companion run last was asked to show.
    QString shown() const
    {
        return QFileInfo::exists(path("show.log")) ? QString::fromLatin1(Files::read(path("show.log")))
                                                    : QStringLiteral("normal");
    }
    // Every file of the folder, hidden ones too, with its bytes.
    QMap<QString, QByteArray> contents() const
    {
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(folder()).entryList(QDir::Files | QDir::Hidden))
            files.insert(name, Files::read(path(name)));
        return files;
    }
    QString updaterRun(const QString& name) const
    {
        return Updater + ' ' + QString::number(Deployment::VersionRevision) + ';' + name;
    }
    void serveCompanions()
    {
        Signing::serveSigned(server, Updater, serverCopy(Updater));
        Signing::serveSigned(server, FileChanger, serverCopy(FileChanger));
    }
    void serveVersion(const QByteArray& text) { Signing::serveSigned(server, VersionFile, text); }

    LoopbackHttpServer server;
    RecordingDialogs dialogs;
    QString program;
    int ended = 0;
    QStringList folderViews;
};

TEST_F(Launcher, VersionTextDecidesWhetherTheUpdaterIsFetched)
{
    const struct
    {
        const char* text;
        bool fetched;
    } cases[] = {
        {"5.5", true}, {"6", true}, {"4.5", false}, {"5", false}, {"no number", false}, {"\r\n", false},
        {"\n\n", false},
    };
    serveCompanions();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        install(Updater, stub());
        QFile::remove(path(FileChanger));
        QFile::remove(path("calls.log"));
        serveVersion(c.text);

        RunAutoUpdate(false);

        EXPECT_EQ(Files::read(path(Updater)), c.fetched ? serverCopy(Updater) : stub());
        EXPECT_EQ(QFileInfo::exists(path(FileChanger)), c.fetched);
        // Current or brought up to date, the updater runs.
        EXPECT_EQ(calls(), QStringList{updaterRun(program)});
    }
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(ended, 0);
}

// The work the caller gives for the while runs once the updater has started and before the wait
// for its end (the program makes its sign-in dialog then, unshown); without an updater run it
// does not run at all.
TEST_F(Launcher, WorkForTheWhileRunsWhileTheUpdaterRuns)
{
    serveVersion("5");
    install(Updater, Files::read(STUB_UPDATER_R5_RUNNING));
    int runs = 0;
    RunAutoUpdate(false, [&] {
        ++runs;
        // The updater has started, and runs on until it is told to stop.
        EXPECT_EVENTUALLY_WITHIN((calls()) == (QStringList{updaterRun(program)}), 30000);
        EXPECT_FALSE(QFileInfo::exists(path("ended.log")));
        ASSERT_TRUE(Files::write(path("stop"), ""));
    });
    EXPECT_EQ(runs, 1);
    // The check went on only once the updater had ended.
    EXPECT_EQ(Files::lines(path("ended.log")), QStringList{Updater});
    EXPECT_EQ(ended, 0);

    // A version file that cannot be read: no updater runs.
    serveVersion("");
    dialogs.expect();
    RunAutoUpdate(false, [&] { ++runs; });
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, CannotRead);
    EXPECT_EQ(runs, 1);
}

TEST_F(Launcher, UnreadableVersionFileIsReportedAndNothingRuns)
{
    install(Updater, stub());
    serveCompanions();
    const QString versionPath = LoopbackHttpServer::updatePath(VersionFile);
    const struct
    {
        const char* what;
        std::function<void()> serve;
    } cases[] = {
        {"spaces only", [&] { serveVersion("   "); }},
        {"empty", [&] { serveVersion(""); }},
        {"no version file", [&] { server.remove(versionPath); }},
        {"unsigned", [&] { server.putUpdateFile(VersionFile, "9"); server.remove(versionPath + ".sig"); }},
        {"signed with another key", [&] { Signing::serveSigned(server, VersionFile, "9", Signing::newKey()); }},
        {"changed after signing", [&] { serveVersion("1"); server.putUpdateFile(VersionFile, "9"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.serve();
        dialogs.expect();

        RunAutoUpdate(false);

        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last().text, CannotRead);
        EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Critical);
        EXPECT_EQ(dialogs.last().caption, Title);
        EXPECT_EQ(dialogs.last().buttons, Dialogs::Buttons::Ok);
        dialogs.clear();
    }
    EXPECT_EQ(Files::read(path(Updater)), stub());
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_EQ(ended, 0);
}

TEST_F(Launcher, RevisionTooLargeIsReportedAndCountsAsNone)
{
    install(Updater, stub());
    serveCompanions();
    serveVersion("99999999999");
    dialogs.expect();

    RunAutoUpdate(false);

    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text,
              "Error 6 (Overflow) in procedure AutoUpdaterSelfUpdate of Module modAutoUpdateV1_Launcher");
    EXPECT_EQ(Files::read(path(Updater)), stub());
    EXPECT_EQ(calls(), QStringList{updaterRun(program)});
}

TEST_F(Launcher, MissingOrUnversionedUpdaterIsFetchedWithTheFileChanger)
{
    serveCompanions();
    serveVersion("1");
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "updater without version information" : "no updater");
        QFile::remove(path(FileChanger));
        QFile::remove(path("calls.log"));
        if (present)
            install(Updater, "#!/bin/sh\n");
        else
            QFile::remove(path(Updater));

        RunAutoUpdate(false);

        for (const QString& name : {Updater, FileChanger}) {
            EXPECT_EQ(Files::read(path(name)), serverCopy(name)) << name.toStdString();
            EXPECT_TRUE(QFileInfo(path(name)).isExecutable()) << name.toStdString();
        }
        EXPECT_EQ(calls(), QStringList{updaterRun(program)});
    }
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(Launcher, FailedFileChangerDownloadSkipsTheRun)
{
    serveVersion("1");
    Signing::serveSigned(server, Updater, serverCopy(Updater));

    RunAutoUpdate(false);

    EXPECT_EQ(Files::read(path(Updater)), serverCopy(Updater));
    EXPECT_FALSE(QFileInfo::exists(path(FileChanger)));
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(ended, 0);
}

// The file changer the updater brings along replaces the installed one only when it is newer by
// its whole version, as the updater and the program are: its revision alone may be at least the
// one announced and it still be an older release's.
TEST_F(Launcher, FileChangerIsTakenOnlyWhenNewerByItsWholeVersion)
{
    const auto copy = [](const char* stubFile) { return Files::read(stubFile) + "\nserver copy\n"; };
    const struct
    {
        const char* what;
        const char* installed; // none when null
        QByteArray served;
        bool taken;
    } cases[] = {
        {"none installed, 1.0.6 served", nullptr, copy(STUB_FILECHANGER_R6), true},
        {"1.0.5 installed, 1.0.6 served", STUB_FILECHANGER_R5, copy(STUB_FILECHANGER_R6), true},
        {"1.0.5 installed, 0.9.7 served", STUB_FILECHANGER_R5, copy(STUB_FILECHANGER_0_9_7), false},
        {"2.0.1 installed, 1.0.6 served", STUB_FILECHANGER_2_0_1, copy(STUB_FILECHANGER_R6), false},
        {"1.0.6 installed, 1.0.6 served", STUB_FILECHANGER_R6, copy(STUB_FILECHANGER_R6), false},
    };
    serveVersion("6");
    Signing::serveSigned(server, Updater, serverCopy(Updater));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        install(Updater, stub());
        QFile::remove(path(FileChanger));
        if (c.installed)
            install(FileChanger, Files::read(c.installed));
        const QByteArray before = Files::read(path(FileChanger));
        QFile::remove(path("calls.log"));
        Signing::serveSigned(server, FileChanger, c.served);

        RunAutoUpdate(false);

        EXPECT_EQ(Files::read(path(FileChanger)), c.taken ? c.served : before);
        // The new updater comes in either way; a file changer refused skips this start's update run.
        EXPECT_EQ(Files::read(path(Updater)), serverCopy(Updater));
        EXPECT_EQ(calls(), c.taken ? QStringList{updaterRun(program)} : QStringList());
    }
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(ended, 0);
}

TEST_F(Launcher, NewCopyIsHandedToTheFileChangerAtEveryStart)
{
    serveVersion("5");
    install(Updater, stub());
    install(FileChanger, Files::read(STUB_FILECHANGER_R6));
    ASSERT_TRUE(Files::write(path("New_" + program), "newer program"));
    const QString handOver = FileChanger + ' ' + program + ";New_" + program;

    RunAutoUpdate(false);
    EXPECT_EQ(ended, 1);
    EXPECT_EVENTUALLY_WITHIN((calls()) == ((QStringList{updaterRun(program), handOver})), 30000);
    EXPECT_EQ(calls(), (QStringList{updaterRun(program), handOver}));

    // The stub changes nothing: the copy is still there and is handed over again.
    RunAutoUpdate(false);
    EXPECT_EQ(ended, 2);
    EXPECT_EVENTUALLY_WITHIN((calls().size()) == (4), 30000);
    EXPECT_EQ(calls().size(), 4);
    EXPECT_EQ(calls().mid(2), (QStringList{updaterRun(program), handOver}));
    EXPECT_EQ(dialogs.count(), 0);
    // The file changer is told which process to wait for: this one.
    EXPECT_EQ(QString::fromLatin1(Files::read(path("handover.log"))), ProcessWait::thisProcess());
    // It starts minimized, with the focus; the updater before it was shown normally.
    EXPECT_EQ(shown(), "minimized");
}

// The updater is told the program's file name with every blank it has, and the window flags
// say how it shows.
TEST_F(Launcher, UpdaterKeepsEveryBlankOfTheFileNameAndShowsAsAsked)
{
    install(Updater, stub());
    const struct
    {
        const char* fileName;
        bool hidden, minimized;
        const char* shown;
    } cases[] = {
        {"two  blanks.exe", false, false, "normal"},
        {"  lead and three   inside.exe", false, true, "minimized-noactivate"},
        {"tab\tand  more.exe", true, false, "hidden"},
        {"plain.exe", true, true, "hidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        QFile::remove(path("calls.log"));
        QFile::remove(path("show.log"));
        const QString fileName = QString::fromUtf8(c.fileName);
        ASSERT_TRUE(modWaitProc::RunAndWait(path(Updater), 0, modAutoUpdateV1_Launcher::UpdaterParameters(37, fileName),
                                            folder(), c.hidden, c.minimized));
        EXPECT_EQ(calls(), QStringList{Updater + " 37;" + fileName});
        EXPECT_EQ(shown(), c.shown);
    }
}

// The old program kept by a file changer that was ended before it could remove
// it goes at the next start, unless a file changer is still at work.
TEST_F(Launcher, OldProgramLeftBehindGoesWhenNoFileChangerRuns)
{
    serveVersion("5");
    install(Updater, stub());
    install(FileChanger, Files::read(STUB_FILECHANGER_R6));
    ASSERT_TRUE(Files::write(path("Old_" + program), "old program"));
    {
        QLockFile atWork(FileChangerLock::path(folder()));
        ASSERT_TRUE(FileChangerLock::tryTake(atWork));
        RunAutoUpdate(false);
        EXPECT_TRUE(QFileInfo::exists(path("Old_" + program)));
    }
    RunAutoUpdate(false);
    EXPECT_FALSE(QFileInfo::exists(path("Old_" + program)));
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(Launcher, MissingFileChangerIsReportedWithTheFolderView)
{
    serveVersion("5");
    install(Updater, stub());
    ASSERT_TRUE(Files::write(path("New_" + program), "newer program"));
    dialogs.expect();

    RunAutoUpdate(false);

    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, "파일교체 프로그램을 찾을 수 없습니다.\r\n\r\n" + path(FileChanger));
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::None);
    EXPECT_EQ(dialogs.last().buttons, Dialogs::Buttons::Ok);
    EXPECT_EQ(dialogs.last().caption, Title);
    EXPECT_EQ(folderViews, QStringList{folder()});
    EXPECT_EQ(ended, 1);
}

TEST_F(Launcher, FileChangerThatCannotStartLeavesTheProgramRunning)
{
    serveVersion("5");
    install(Updater, stub());
    ASSERT_TRUE(Files::write(path(FileChanger), "not a program"));
    ASSERT_TRUE(Files::write(path("New_" + program), "newer program"));
    dialogs.expect();

    RunAutoUpdate(false);

    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, "Error 5 (Invalid procedure call or argument) in procedure RunAutoUpdate of Module "
                                   "modAutoUpdateV1_Launcher");
    EXPECT_EQ(ended, 0);
}

TEST_F(Launcher, SkipFlagRunsTheUpdaterWithoutAskingTheServer)
{
    install(Updater, stub());

    RunAutoUpdate(true);

    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(calls(), QStringList{updaterRun(program)});
    EXPECT_EQ(dialogs.count(), 0);
}

// A program the package manager installed is updated by it: with a newer updater on the server
// and a new copy waiting, nothing is asked, fetched, run, handed over or shown.
TEST_F(Launcher, PackagedProgramLeavesItsUpdatesToThePackageManager)
{
    serveVersion("6");
    serveCompanions();
    install(Updater, stub());
    install(FileChanger, Files::read(STUB_FILECHANGER_R6));
    ASSERT_TRUE(Files::write(path("New_" + program), "newer program"));
    ASSERT_TRUE(Files::write(path("Old_" + program), "old program"));
    ASSERT_TRUE(Files::write(path("package-managed"), "apt\n"));
    const QMap<QString, QByteArray> before = contents();
    int runs = 0;

    RunAutoUpdate(false, [&] { ++runs; });
    RunAutoUpdate(true, [&] { ++runs; });

    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(ended, 0);
}

TEST_F(Launcher, UpdaterIsToldTheProgramNameAsTheFolderSpellsIt)
{
    install(Updater, stub());
    const QString spelled = program.toUpper();
    // In two steps: a rename that only changes case is not one under Wine.
    ASSERT_TRUE(QFile::rename(path(program), path("respelled")));
    ASSERT_TRUE(QFile::rename(path("respelled"), path(spelled)));
    RunAutoUpdate(true);
    EXPECT_EQ(calls(), QStringList{updaterRun(spelled)});

    // Not in the folder at all (a hidden file does not count): no update run.
    QFile::remove(path("calls.log"));
    ASSERT_TRUE(QFile::rename(path(spelled), path("." + program)));
    RunAutoUpdate(true);
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_EQ(ended, 0);
}

// The operator who presses the cancel button as soon as the window is up.
class CancellingProgress : public ProgressPort::Port
{
public:
    void showProgress(const ProgressPort::State&) override
    {
        up = true;
        if (!pressed.isValid())
            pressed.start();
    }
    void hideProgress() override { up = false; }
    bool cancelRequested() const override { return pressed.isValid(); }

    QElapsedTimer pressed;
    bool up = false;
};

TEST_F(Launcher, CancelledUpdateChangesNothingAndTheNextStartAsksAgain)
{
    install(Updater, stub());
    install(FileChanger, "the file changer of the last release");
    serveCompanions();
    // Blanks after the number keep the version file crawling for a while.
    serveVersion("6" + QByteArray(1000, ' '));
    const auto before = contents();
    // An unnoticed cancel fails the test once the server's crawl runs out.

    for (const QString& crawling : {VersionFile, Updater, Updater + ".sig", FileChanger}) {
        SCOPED_TRACE(crawling.toStdString());
        // Half a second a byte: a signature would take half a minute.
        server.crawl(LoopbackHttpServer::updatePath(crawling), 500);
        CancellingProgress progress;
        ProgressPort::setPort(&progress);

        RunAutoUpdate(false);

        ProgressPort::setPort(nullptr);
        server.crawl(LoopbackHttpServer::updatePath(crawling), 0);
        ASSERT_TRUE(progress.pressed.isValid());
        EXPECT_LT(progress.pressed.elapsed(), 10000);
        EXPECT_FALSE(progress.up);
        // No half-written or checked copy in place of the old ones, and the
        // updater does not run: start-up goes on to the sign-in.
        EXPECT_EQ(contents(), before);
        EXPECT_EQ(dialogs.count(), 0);
        EXPECT_EQ(ended, 0);
    }

    RunAutoUpdate(false);

    EXPECT_EQ(Files::read(path(Updater)), serverCopy(Updater));
    EXPECT_EQ(Files::read(path(FileChanger)), serverCopy(FileChanger));
    EXPECT_EQ(calls(), QStringList{updaterRun(program)});
    EXPECT_EQ(dialogs.count(), 0);
}

// Without a public key the launcher takes what the server offers, as long as
// it is a complete program of at least the announced revision.
TEST_F(Launcher, WithoutAKeyUnsignedCompanionsAreTaken)
{
    UpdateVerify::setPublicKey(QString());
    install(Updater, stub());
    server.putUpdateFile(VersionFile, "6");
    server.putUpdateFile(Updater, serverCopy(Updater));
    server.putUpdateFile(FileChanger, serverCopy(FileChanger));

    RunAutoUpdate(false);

    EXPECT_EQ(Files::read(path(Updater)), serverCopy(Updater));
    EXPECT_EQ(Files::read(path(FileChanger)), serverCopy(FileChanger));
    EXPECT_EQ(calls(), QStringList{updaterRun(program)});
    for (const auto& request : server.requests())
        EXPECT_FALSE(request.target.endsWith(".sig")) << request.target.toStdString();
    EXPECT_EQ(dialogs.count(), 0);
}

} // namespace
