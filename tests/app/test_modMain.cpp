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

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>

namespace {

const QString ProgramTitle = QString::fromUtf8(Deployment::ProgramTitle);
const QString NotYetSet = QStringLiteral("<not set yet>");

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
        ASSERT_TRUE(m_locks.isValid());
        SingleInstance::setLockFolder(m_locks.path());
        AppTitle = NotYetSet;
        // The update server says the updater is current; the program is not in the
        // test's program folder, so the update check ends there.
        UpdateSigning::serveSigned(m_updates, QStringLiteral("AutoUpdateV1_lastver.txt"), "0");
        modAutoUpdateV1_Download::setUpdateServer(m_updates.address());
        // The program checks the servers' certificates against the CA deployed beside it.
        ASSERT_TRUE(QFile::copy(TestEnv::sandboxTlsFile(QStringLiteral("ca.pem")),
                                folder() + QStringLiteral("/db-ca.pem")));
    }
    void TearDown() override
    {
        SingleInstance::setLockFolder(QString());
        modAutoUpdateV1_Download::setUpdateServer(QString());
        SandboxTls::use();
        MemberDbTest::TearDown();
    }

    // Runs Main; whenever the sign-in dialog is up, drive acts on it. A dialog that
    // drive leaves open is cancelled as a failure, so a test never hangs.
    modMain::Outcome runMain(SingleInstance& guard, const std::function<void(frmLogin*)>& drive)
    {
        bool done = false;
        std::function<void()> watch = [&] {
            if (done)
                return;
            if (frmLogin* dialog = openLoginDialog(); dialog && QTest::qWaitForWindowActive(dialog)) {
                ++dialogsShown;
                drive(dialog);
                if (dialog->isVisible()) {
                    ADD_FAILURE() << "the sign-in dialog is still open";
                    dialog->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
                }
                return;
            }
            QTimer::singleShot(0, watch);
        };
        QTimer::singleShot(0, watch);
        const modMain::Outcome outcome = modMain::Main(guard);
        done = true;
        QCoreApplication::processEvents();
        return outcome;
    }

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

    SingleInstance second(QStringLiteral("csadmin"));
    dialogs.expect();
    int requestsWhileTheBoxWasUp = -1;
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
    FrmMain::setProcessEnd([] {});
    window->close();
    FrmMain::setProcessEnd({});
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

TEST_F(MainTest, BoxesDuringSignInCarryTheProgramTitle)
{
    pointAtClosedPort();
    remember("issave_passwd", "1");
    remember("passwd", "tovan-demo");
    dialogs.expect();
    SingleInstance guard(QStringLiteral("csadmin"));

    const modMain::Outcome outcome = runMain(guard, [&](frmLogin* dialog) {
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
