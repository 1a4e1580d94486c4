/*
 * Tests modMain::Main end to end: a second instance, a remembered password, a cancelled sign-in,
 * an updater running before the dialog, and an unreachable server. Each test builds a
 * SingleInstance guard and calls runMain, which queues a timer-driven watcher that hands the
 * visible sign-in dialog to the test's drive callback. SetUp sends single-instance locks to a
 * temporary folder, serves a signed version file from a loopback server, and copies the sandbox CA
 * beside the program. TearDown undoes these before the base fixture's own. Boxes are recorded by
 * the fixture's dialogs member, and AppTitle starts at a sentinel so a test can tell whether Main
 * set it.
 */
#include "app/FrmMain.h"
#include "app/modMain.h"

#include "Deployment.h"
#include "MemberDbFixture.h"
#include "SandboxTls.h"
#include "app/frmLogin.h"
#include "os/SettingsStore.h"
#include "os/SingleInstance.h"
#include "update/modAutoUpdateV1_Download.h"
#include "util/AppTitle.h"

#include "LoopbackHttpServer.h"
#include "UpdateSigning.h"
#include "UpdateTestFiles.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>

namespace {

const QString ProgramTitle = QString::fromUtf8(Deployment::ProgramTitle);
// No title Main could set equals this text, so an AppTitle still holding it shows Main never set
// the title.
const QString NotYetSet = QStringLiteral("<not set yet>");

// Only a visible dialog counts, so a frmLogin that exists but is not shown yet is not handed to a
// test.
frmLogin* openLoginDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<frmLogin*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

class MainTest : public MemberDbTest
{
  protected:
    void SetUp() override
    {
        MemberDbTest::SetUp();
        // The lock folder must exist before locks are pointed at it.
        ASSERT_TRUE(m_locks.isValid());
        SingleInstance::setLockFolder(m_locks.path());
        // Reset on every test, because the tests that sign in change this shared title.
        AppTitle = NotYetSet;
        // The update server says the updater is current; the program is not in the
        // test's program folder, so the update check ends there.
        UpdateSigning::serveSigned(m_updates, QStringLiteral("AutoUpdateV1_lastver.txt"), "0");
        modAutoUpdateV1_Download::setUpdateServer(m_updates.address());
        // The program checks the servers' certificates against the CA deployed beside it.
        ASSERT_TRUE(QFile::copy(TestEnv::sandboxTlsFile(QStringLiteral("ca.pem")),
                                folder() + QStringLiteral("/db-ca.pem")));
    }
    // Clears the lock folder and update server and switches sandbox TLS back on, before the base
    // fixture tears down.
    void TearDown() override
    {
        SingleInstance::setLockFolder(QString());
        modAutoUpdateV1_Download::setUpdateServer(QString());
        SandboxTls::use();
        MemberDbTest::TearDown();
    }

    // Runs Main; whenever the sign-in dialog is up, drive acts on it. A dialog that
    // drive leaves open is cancelled as a failure, so a test never hangs.
    modMain::Outcome runMain(SingleInstance& guard, const std::function<void(frmLogin*)>& drive,
                             const std::function<void()>& makeToolkit = {})
    {
        // Once true, the watcher stops rescheduling itself.
        bool done = false;
        // The lambda captures its own std::function by reference so it can queue itself again.
        std::function<void()> watch = [&] {
            if (done)
                return;
            // Waiting until the dialog is active means drive acts on a shown, focused window
            // rather than one still being laid out.
            if (frmLogin* dialog = openLoginDialog(); dialog && QTest::qWaitForWindowActive(dialog)) {
                ++dialogsShown;
                drive(dialog);
                if (dialog->isVisible()) {
                    ADD_FAILURE() << "the sign-in dialog is still open";
                    // Clicking cancel lets Main's modal wait return, so a test fails instead of
                    // hanging.
                    dialog->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
                }
                // Returning without requeueing means only the first dialog of a run is driven.
                return;
            }
            // Zero-delay requeue: the check runs again on the next pass of whatever event loop
            // Main is spinning.
            QTimer::singleShot(0, watch);
        };
        // Queued before Main, because Main blocks; the watcher only runs from event processing
        // inside Main.
        QTimer::singleShot(0, watch);
        const modMain::Outcome outcome = modMain::Main(guard, makeToolkit);
        done = true;
        // The one watch still queued runs here while the captured locals are alive, sees done, and
        // ends the chain.
        QCoreApplication::processEvents();
        return outcome;
    }

    // A failed ASSERT here ends only this helper, because gtest assertions of that kind need a
    // void function; the test goes on.
    static void remember(const QString& key, const QString& value)
    {
        ASSERT_TRUE(SaveSetting(frmLogin::SettingsApp, frmLogin::SettingsSection, key, value));
    }

    int dialogsShown = 0;
    LoopbackHttpServer m_updates;

  private:
    QTemporaryDir m_locks;
};

TEST_F(MainTest, SecondInstanceShowsOnlyTheAlreadyRunningBox)
{
    SingleInstance running(QStringLiteral("csadmin"));
    ASSERT_FALSE(running.previousInstance());
    remember("issave_passwd", "1");
    remember("passwd", "tovan-demo");

    // This guard has the same name as the one already held, so Main must see a previous instance.
    SingleInstance second(QStringLiteral("csadmin"));
    dialogs.expect();
    int requestsWhileTheBoxWasUp = -1;
    // Records how many update requests had arrived at the moment the box appeared.
    dialogs.onShow = [&](const Dialogs::Box&) {
        requestsWhileTheBoxWasUp = int(m_updates.requests().size());
    };
    const modMain::Outcome outcome = runMain(second, [](frmLogin*) {});

    EXPECT_EQ(outcome, modMain::Outcome::AlreadyRunning);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("프로그램이 이미 실행중 입니다."));
    EXPECT_EQ(dialogs.last().caption, ProgramTitle);
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::None);
    EXPECT_EQ(dialogs.last().buttons, Dialogs::Buttons::Ok);
    EXPECT_EQ(requestsWhileTheBoxWasUp, 0) << "no update check before the box";
    EXPECT_TRUE(m_updates.requests().isEmpty()) << "nor after it";
    EXPECT_EQ(dialogsShown, 0);
    EXPECT_EQ(AppTitle, NotYetSet);
}

TEST_F(MainTest, RememberedPasswordSignsInAndTheDialogIsUnloaded)
{
    remember("issave_passwd", "1");
    remember("passwd", "tovan-demo");
    SingleInstance guard(QStringLiteral("csadmin"));

    // The remembered password signs in without drive clicking anything; drive only waits for the
    // dialog to hide itself.
    const modMain::Outcome outcome = runMain(guard, [&](frmLogin* dialog) {
        // The version file and its signature.
        EXPECT_EQ(m_updates.requests().size(), 2) << "the update check has run when the sign-in dialog is up";
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isHidden(); }));
    });

    EXPECT_EQ(outcome, modMain::Outcome::SignedIn);
    EXPECT_EQ(m_updates.requests().size(), 2) << "and only once";
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(AppTitle, ProgramTitle);
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_TRUE(guard.holdsLock());
    FrmMain* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<frmLogin*>(w), nullptr) << "the dialog is unloaded";
        if (auto* m = qobject_cast<FrmMain*>(w))
            window = m;
    }
    ASSERT_TRUE(window) << "the main window is open";
    EXPECT_TRUE(window->isVisible());
    // A no-op process end lets closing the main window leave the test process running; the empty
    // function afterwards restores the default.
    FrmMain::setProcessEnd([] {});
    window->close();
    FrmMain::setProcessEnd({});
    // Runs pending deleteLater deletions so the closed window is gone before the next test.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MainTest, CancelledSignInEndsWithoutSigningIn)
{
    SingleInstance guard(QStringLiteral("csadmin"));
    const modMain::Outcome outcome = runMain(guard, [](frmLogin* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    });
    EXPECT_EQ(outcome, modMain::Outcome::NotSignedIn);
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(dialogs.count(), 0);
}

// With an updater to run, the toolkit is asked for and the sign-in dialog made while it runs (the
// launcher's own tests show that its end is waited for before the dialog can show).
TEST_F(MainTest, TheSignInDialogIsMadeWhileTheUpdaterRunsAndShownAfterIt)
{
    // The program's own file is placed in the test's program folder so the update check goes on
    // past that point to the updater.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    ASSERT_TRUE(UpdateTestFiles::write(folder() + "/" + program, "this program"));
    ASSERT_TRUE(UpdateTestFiles::write(folder() + "/AutoUpdateV1.exe",
                                       UpdateTestFiles::read(STUB_UPDATER_R5_RUNNING),
                                       UpdateTestFiles::executable()));
    const auto exists = [this](const char* name) { return QFileInfo::exists(folder() + "/" + name); };
    int toolkitAsked = 0;
    bool updaterWasRunning = false;
    // Starts true so that, if makeToolkit is never called, the assertion on it fails.
    bool dialogExisted = true;
    SingleInstance guard(QStringLiteral("csadmin"));

    const modMain::Outcome outcome = runMain(
        guard,
        [&](frmLogin* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click(); },
        [&] {
            ++toolkitAsked;
            const QWidgetList windows = QApplication::topLevelWidgets();
            dialogExisted = std::any_of(windows.begin(), windows.end(),
                                        [](QWidget* w) { return qobject_cast<frmLogin*>(w) != nullptr; });
            // The updater has started (its line is written), and runs until it is told to stop:
            // only a running updater answers the stop with ended.log.
            for (int i = 0; i < 300 && !exists("calls.log"); ++i)
                QThread::msleep(100);
            // If ended.log were already there, the updater had stopped on its own, so it would not
            // count as running.
            const bool endedBefore = exists("ended.log");
            UpdateTestFiles::write(folder() + "/stop", "");
            for (int i = 0; i < 300 && !exists("ended.log"); ++i)
                QThread::msleep(100);
            // True only when ended.log is absent before the stop file and present after it.
            updaterWasRunning = !endedBefore && exists("ended.log");
        });

    EXPECT_EQ(outcome, modMain::Outcome::NotSignedIn);
    EXPECT_EQ(toolkitAsked, 1);
    EXPECT_TRUE(updaterWasRunning);
    EXPECT_FALSE(dialogExisted) << "the toolkit is asked for before the dialog is made";
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(MainTest, BoxesDuringSignInCarryTheProgramTitle)
{
    // The member server is unreachable, so the remembered-password sign-in produces the
    // connect-failure box.
    pointAtClosedPort();
    remember("issave_passwd", "1");
    remember("passwd", "tovan-demo");
    dialogs.expect();
    SingleInstance guard(QStringLiteral("csadmin"));

    const modMain::Outcome outcome = runMain(guard, [&](frmLogin* dialog) {
        // Closes the dialog only after the box has been recorded, so the count below sees it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.count() == 1; }));
        dialog->close();
    });

    EXPECT_EQ(outcome, modMain::Outcome::NotSignedIn);
    // The unreachable server is the whole story: no wrong-password box after it.
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(isConnectFailureBox(dialogs.boxes()[0])) << dialogs.boxes()[0].text.toStdString();
    EXPECT_EQ(dialogs.boxes()[0].caption, ProgramTitle);
}

} // namespace
