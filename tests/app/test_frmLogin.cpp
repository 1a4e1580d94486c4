/*
 * Exercises the login dialog end to end: each test builds a frmLogin, runs it modally through
 * runModal, and drives it with synthetic keys and clicks once it is the active window. The
 * settings file is compared byte for byte through settingsFile to prove which actions write and
 * which do not, while stored and storedAsIs read single keys with or without password
 * unprotection. Boxes the dialog raises are read back from the fixture's dialogs record, or
 * through LiveDialogs where a real box must take the activation. Sign-ins go to the member
 * database of MemberDbTest, with some tests redirecting the member server to a closed port or to a
 * FaultProxy.
 */
#include "app/frmLogin.h"

#include "FaultProxy.h"
#include "LiveDialogs.h"
#include "MemberDbFixture.h"
#include "SandboxTls.h"
#include "TableLock.h"
#include "app/modQXWebDB.h"
#include "db/cMySQL.h"
#include "os/ProtectedText.h"
#include "os/SettingsStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <memory>

namespace {

// Expected text of the box shown for a refused sign-in, compared exactly with each box text.
const QString WrongPassword = QStringLiteral("암호가 잘못되었습니다.");
// Default passed to GetSetting, so a key that was never written reads back as this marker rather
// than as an empty string, which is a real stored value.
const QString Absent = QStringLiteral("<absent>");

class FrmLoginTest : public MemberDbTest
{
  protected:
    void TearDown() override
    {
        // The dialog goes first, before the base fixture tears down what it depends on; TLS is
        // restored for tests that switched it off with SandboxTls::off.
        dlg.reset();
        SandboxTls::use();
        MemberDbTest::TearDown();
    }

    // Creates the dialog (which loads it) and runs it modally as the start does;
    // drive acts on it once it is up. A dialog drive leaves open is closed as a failure.
    void runModal(const std::function<void()>& drive)
    {
        // Tests that must touch the dialog before it shows create it themselves; otherwise a fresh
        // one is made here.
        if (!dlg)
            dlg = std::make_unique<frmLogin>();
        // A zero-delay timer fires only once exec has started its event loop, so drive runs while
        // the dialog is modal; the reference captures stay valid because exec blocks until the
        // dialog closes.
        QTimer::singleShot(0, dlg.get(), [&] {
            if (!QTest::qWaitForWindowActive(dlg.get()))
                ADD_FAILURE() << "the dialog never became active";
            else
                drive();
            // Hiding ends exec, so a drive that forgets to close the dialog fails the test instead
            // of hanging it.
            if (dlg->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                dlg->hide();
            }
        });
        dlg->exec();
    }

    template <class T> T* control(const char* name)
    {
        // A missing child is recorded as a failure carrying its name, and nullptr is returned.
        T* c = dlg->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QLineEdit* txtUserName() { return control<QLineEdit>("txtUserName"); }
    QLineEdit* txtPassword() { return control<QLineEdit>("txtPassword"); }
    QPushButton* cmdOK() { return control<QPushButton>("cmdOK"); }
    QPushButton* cmdCancel() { return control<QPushButton>("cmdCancel"); }
    QCheckBox* chkpwdSave() { return control<QCheckBox>("chkpwdSave"); }

    static QWidget* focused() { return QApplication::focusWidget(); }
    // Keys go to whichever widget holds the focus, so tests assert the focus before typing where
    // it matters.
    static void type(const QString& text) { QTest::keyClicks(focused(), text); }
    static void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(focused(), key, mods);
    }
    // Lets queued work (the automatic sign-in) run.
    static void settle()
    {
        // Several passes rather than one, so events posted while earlier ones are handled also get
        // processed.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // The password as the dialog reads it back (protected at rest where the system can).
    static QString stored(const QString& key)
    {
        const QString value = storedAsIs(key);
        // Only the passwd key goes through unprotect; every other key, and the Absent marker for
        // it, comes back as stored.
        return key == QLatin1String("passwd")
                   ? ProtectedText::unprotect(value, ProtectedText::RememberedPassword)
                   : value;
    }
    static QString storedAsIs(const QString& key)
    {
        return GetSetting(frmLogin::SettingsApp, frmLogin::SettingsSection, key, Absent);
    }
    static void remember(const QString& key, const QString& value)
    {
        // An ASSERT in a void helper returns only from the helper, so the test carries on after a
        // failed write, with the failure recorded.
        ASSERT_TRUE(SaveSetting(frmLogin::SettingsApp, frmLogin::SettingsSection, key, value));
    }
    static QByteArray settingsFile()
    {
        QFile f(SettingsStore::filePath(frmLogin::SettingsApp));
        // The whole file, or a marker when it does not exist, so a test can assert that nothing
        // was ever written.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
    }

    void expectWrongPasswordBox(const Dialogs::Box& box)
    {
        EXPECT_EQ(box.text, WrongPassword);
        EXPECT_EQ(box.caption, QStringLiteral("로그인"));
        EXPECT_EQ(box.icon, Dialogs::Icon::None);
        EXPECT_EQ(box.buttons, Dialogs::Buttons::Ok);
    }
    // After a failure the operator is back in the password box with all of it selected.
    void expectReadyForAnotherTry(const QString& password)
    {
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_FALSE(dlg->LoginSucceeded());
        EXPECT_EQ(focused(), txtPassword());
        // The whole typed password is selected, so typing again replaces it instead of appending.
        EXPECT_EQ(txtPassword()->selectedText(), password);
    }

    // Kept across runModal calls within a test; TearDown destroys it.
    std::unique_ptr<frmLogin> dlg;
};

TEST_F(FrmLoginTest, ControlsCaptionsAndTabOrder)
{
    runModal([&] {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("로그인"));
        EXPECT_EQ(control<QLabel>("lblLabels_0")->text(), QStringLiteral("아이디(&U):"));
        EXPECT_EQ(control<QLabel>("lblLabels_0")->buddy(), txtUserName());
        EXPECT_EQ(control<QLabel>("lblLabels_1")->text(), QStringLiteral("암호(&P):"));
        EXPECT_EQ(control<QLabel>("lblLabels_1")->buddy(), txtPassword());
        const QString hint = control<QLabel>("Label1")->text();
        // Only the brackets are pinned, not the hint text between them.
        EXPECT_TRUE(hint.startsWith('(') && hint.endsWith(')')) << hint.toStdString();
        EXPECT_EQ(cmdOK()->text(), QStringLiteral("확인"));
        EXPECT_TRUE(cmdOK()->isDefault());
        EXPECT_EQ(chkpwdSave()->text(), QStringLiteral("저장"));
        EXPECT_EQ(cmdCancel()->text(), QStringLiteral("취소"));
        EXPECT_EQ(txtPassword()->echoMode(), QLineEdit::Password);

        // The ID box is disabled, so the round starts and ends at the password box.
        EXPECT_EQ(focused(), txtPassword());
        // Tab from the password box visits OK, the save box and Cancel, then wraps back to the
        // password box.
        const QList<QWidget*> order = {cmdOK(), chkpwdSave(), cmdCancel(), txtPassword()};
        for (QWidget* next : order) {
            press(Qt::Key_Tab);
            EXPECT_EQ(focused(), next) << next->objectName().toStdString();
        }
        // click does not move the focus, and Cancel ends exec, so runModal's check that the dialog
        // closed passes.
        cmdCancel()->click();
    });
}

// The password as an earlier build stored it, in clear text.
TEST_F(FrmLoginTest, RememberedPasswordSignsInOnFirstDisplay)
{
    // Both keys are needed: the flag turns on the remembered password, and the password is one the
    // database accepts.
    remember("issave_passwd", "1");
    remember("passwd", "tovan-demo");
    // Compared only off Windows, where reading the password must leave the file untouched.
    [[maybe_unused]] const QByteArray before = settingsFile();

    // The dialog signs in and hides on its own, so drive only waits for that.
    runModal([&] { EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->isHidden(); })); });

    EXPECT_TRUE(dlg->LoginSucceeded());
    // The fixed ID is filled in and locked by the load, not by the test.
    EXPECT_EQ(txtUserName()->text(), QStringLiteral("tovan"));
    EXPECT_FALSE(txtUserName()->isEnabled());
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(stored("passwd"), "tovan-demo");
#ifdef Q_OS_WIN
    // Read once, it is kept protected from then on.
    EXPECT_NE(storedAsIs("passwd"), "tovan-demo");
#else
    EXPECT_EQ(settingsFile(), before);
#endif
}

TEST_F(FrmLoginTest, FailedAutomaticSignInIsNotRepeated)
{
    remember("issave_passwd", "1");
    remember("passwd", "stale");
    const QByteArray before = settingsFile();
    // Declared before the run because the stale password raises one box at once.
    dialogs.expect();

    runModal([&] {
        // The box comes from the automatic attempt, without any key from the test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.count() == 1; }));
        expectWrongPasswordBox(dialogs.last());
        expectReadyForAnotherTry("stale");

        // Another window comes and goes; the dialog becomes active again by itself.
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        other.hide();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        settle();
        // Had reactivation retried the automatic sign-in, a second box would be counted here.
        EXPECT_EQ(dialogs.count(), 1);
        EXPECT_TRUE(dlg->isVisible());

        // Load filled the box, but leaving it unchanged writes nothing.
        ASSERT_EQ(focused(), txtPassword());
        press(Qt::Key_Tab);
        // Leaving the box with the loaded, unchanged password must not rewrite it.
        EXPECT_EQ(settingsFile(), before);
        cmdCancel()->click();
    });
    EXPECT_FALSE(dlg->LoginSucceeded());
    EXPECT_EQ(settingsFile(), before);
}

TEST_F(FrmLoginTest, WithoutRememberedPasswordTheDialogWaitsWithTheFixedId)
{
    // Created ahead so the ID box can be changed before showing; the check below proves showing
    // resets it to the fixed ID.
    dlg = std::make_unique<frmLogin>();
    txtUserName()->setText(QStringLiteral("someone"));
    runModal([&] {
        settle();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(txtUserName()->text(), QStringLiteral("tovan"));
        EXPECT_FALSE(txtUserName()->isEnabled());
        EXPECT_EQ(txtPassword()->text(), QString());
        EXPECT_FALSE(chkpwdSave()->isChecked());
        EXPECT_EQ(dialogs.count(), 0);

        type("tovan-demo");
        // Return triggers the default OK button, and the right password closes the dialog at once.
        press(Qt::Key_Return);
        EXPECT_TRUE(dlg->isHidden());
    });
    EXPECT_TRUE(dlg->LoginSucceeded());
    // No file at all: a sign-in with the save box unticked stores neither the flag nor the
    // password.
    EXPECT_EQ(settingsFile(), "<no file>");
}

TEST_F(FrmLoginTest, TickingStoresThePasswordInTheBoxAndUntickingErasesIt)
{
    runModal([&] {
        type("typed pw");
        QTest::mouseClick(chkpwdSave(), Qt::LeftButton);
        EXPECT_EQ(stored("issave_passwd"), "1");
        // Ticking writes both keys at once, with whatever the box holds.
        EXPECT_EQ(stored("passwd"), "typed pw"); // unverified, stored at once

        QTest::mouseClick(chkpwdSave(), Qt::LeftButton);
        EXPECT_EQ(stored("issave_passwd"), "0");
        // Unticking writes an empty password, not an absent key.
        EXPECT_EQ(stored("passwd"), "");

        // An empty box is stored as it is.
        txtPassword()->clear();
        QTest::mouseClick(chkpwdSave(), Qt::LeftButton);
        EXPECT_EQ(stored("issave_passwd"), "1");
        EXPECT_EQ(stored("passwd"), "");
        cmdCancel()->click();
    });
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(FrmLoginTest, LeavingThePasswordBoxStoresOnlyAChangedPasswordWhileTicked)
{
    // Starting ticked with an empty stored password makes any change written on leaving visible in
    // the file.
    remember("issave_passwd", "1");
    remember("passwd", "");
    const QByteArray before = settingsFile();
    runModal([&] {
        EXPECT_TRUE(chkpwdSave()->isChecked());
        ASSERT_EQ(focused(), txtPassword());
        // Tab out and Shift+Tab back counts as entering; the next Tab is the leaving under test.
        press(Qt::Key_Tab);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(focused(), txtPassword());
        press(Qt::Key_Tab);
        EXPECT_EQ(settingsFile(), before) << "entering and leaving without a change writes nothing";

        press(Qt::Key_Backtab, Qt::ShiftModifier);
        type("new pw");
        EXPECT_EQ(stored("passwd"), "") << "nothing is written while typing";
        press(Qt::Key_Tab);
        EXPECT_EQ(stored("passwd"), "new pw");

        QTest::mouseClick(chkpwdSave(), Qt::LeftButton); // unticked: stores "0" and ""
        const QByteArray unticked = settingsFile();
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        // With the focus on the clicked save box, two steps back go through OK to the password
        // box.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(focused(), txtPassword());
        type("other");
        press(Qt::Key_Tab);
        EXPECT_EQ(settingsFile(), unticked) << "an unticked box keeps the password to itself";
        cmdCancel()->click();
    });
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(FrmLoginTest, WindowActivationAndPopupsNeitherEnterNorLeaveThePasswordBox)
{
    remember("issave_passwd", "1");
    remember("passwd", "");
    const QByteArray before = settingsFile();
    runModal([&] {
        ASSERT_EQ(focused(), txtPassword());
        type("changed");

        // A context-style popup takes the focus briefly while the password box is changed.
        QMenu popup;
        popup.addAction(QStringLiteral("붙여넣기"));
        popup.popup(txtPassword()->mapToGlobal(QPoint(5, 5)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
        popup.close();
        EXPECT_EQ(settingsFile(), before) << "a popup is no leaving";

        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        EXPECT_EQ(settingsFile(), before) << "another window taking the focus is no leaving";
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        ASSERT_EQ(focused(), txtPassword());

        // Nor was coming back an entering: the password is still changed, and leaving stores it.
        press(Qt::Key_Tab);
        EXPECT_EQ(stored("passwd"), "changed");
        cmdCancel()->click();
    });
}

TEST_F(FrmLoginTest, CancelEscTheCloseBoxAndAFailedOkWriteNoSetting)
{
    LiveDialogs boxes; // a failed OK shows a real box, which takes the activation
    // Each route runs on a fresh dialog with the box ticked and an empty stored password, after
    // typing a changed password.
    const std::pair<const char*, std::function<void()>> routes[] = {
        {"Cancel", [&] { cmdCancel()->click(); }},
        {"Esc", [&] { press(Qt::Key_Escape); }},
        {"close box", [&] { dlg->close(); }},
        {"failed OK",
         [&] {
             // The answer for the real box is set up before OK is pressed, since the press below
             // returns only once that box has gone.
             boxes.press(Qt::Key_Return);
             press(Qt::Key_Return); // OK is the default button; the focus stays in the password box
             EXPECT_EQ(boxes.count(), 1);
             EXPECT_EQ(boxes.last().text, WrongPassword);
             // The window manager hands the activation back when the box has gone.
             dlg->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
             expectReadyForAnotherTry("typed, never checked");
             EXPECT_TRUE(boxes.allAnswersUsed());
             cmdCancel()->click();
         }},
    };
    for (const auto& [name, route] : routes) {
        SCOPED_TRACE(name);
        // Cleared per route so counts and answers from one route do not leak into the next.
        boxes.clear();
        remember("issave_passwd", "1");
        remember("passwd", "");
        const QByteArray before = settingsFile();
        dlg = std::make_unique<frmLogin>();
        runModal([&] {
            ASSERT_EQ(focused(), txtPassword());
            type("typed, never checked");
            route();
        });
        EXPECT_FALSE(dlg->LoginSucceeded());
        // None of the routes moves the focus out of the password box, so the changed password is
        // never stored.
        EXPECT_EQ(settingsFile(), before);
    }
}

TEST_F(FrmLoginTest, RememberedPasswordWithBlanksAndQuotesSignsInByItself)
{
    // Leading and trailing blanks and both kinds of quote, to show the value is neither trimmed
    // nor altered on its way to storage or to the database.
    const QString password = QStringLiteral(" 'a' \"b\" ");
    // The doubled single quotes inside the SQL literal store exactly the password above.
    ASSERT_TRUE(TestEnv::adminExec("INSERT INTO webhost.member (Mid, Mpassword, Mcompany, Mname) "
                                   "VALUES ('tovan', ' ''a'' \"b\" ', '토반 상사', '토반')"));
    // The guard removes the row even when an assertion returns early; the LIKE pattern matches
    // only this row with its leading blank.
    struct Remove
    {
        ~Remove()
        {
            TestEnv::adminExec("DELETE FROM webhost.member WHERE Mid = 'tovan' AND Mpassword LIKE ' %'");
        }
    } remove;

    // The operator types it and ticks the box ...
    runModal([&] {
        type(password);
        QTest::mouseClick(chkpwdSave(), Qt::LeftButton);
        // Ticking alone stores the password, so the run ends with Cancel and no sign-in.
        cmdCancel()->click();
    });
    ASSERT_EQ(stored("passwd"), password);

    // ... and the next start signs in with it, without a key.
    dlg = std::make_unique<frmLogin>();
    // The second dialog signs in during its load, with no typing.
    runModal([&] { EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->isHidden(); })); });
    EXPECT_TRUE(dlg->LoginSucceeded());
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(FrmLoginTest, LoadingATickedBoxWritesNothing)
{
    remember("issave_passwd", "1");
    const QByteArray before = settingsFile();
    // The dialog is built ahead to inspect what loading shows: ticked, with an empty box since
    // passwd was never stored.
    dlg = std::make_unique<frmLogin>();
    EXPECT_TRUE(chkpwdSave()->isChecked());
    EXPECT_EQ(txtPassword()->text(), QString());
    runModal([&] {
        settle();
        cmdCancel()->click();
    });
    EXPECT_EQ(settingsFile(), before);
    // The passwd key is still unwritten, so setting the tick during load does not count as the
    // operator ticking it.
    EXPECT_EQ(stored("passwd"), Absent);
}

TEST_F(FrmLoginTest, CancelEscAndTheCloseBoxEndTheRunWithoutSigningIn)
{
    const std::pair<const char*, std::function<void()>> routes[] = {
        {"Cancel", [&] { QTest::mouseClick(cmdCancel(), Qt::LeftButton); }},
        {"Esc", [&] { press(Qt::Key_Escape); }},
        {"close box", [&] { dlg->close(); }},
    };
    for (const auto& [name, route] : routes) {
        SCOPED_TRACE(name);
        dlg = std::make_unique<frmLogin>();
        runModal([&] {
            type("tovan-demo"); // the right password, never checked
            route();
        });
        EXPECT_TRUE(dlg->isHidden());
        EXPECT_FALSE(dlg->LoginSucceeded());
    }
    EXPECT_EQ(dialogs.count(), 0);
    // None of the three exits writes a setting, even with the right password typed.
    EXPECT_EQ(settingsFile(), "<no file>");
}

TEST_F(FrmLoginTest, EveryFailureEndsInTheWrongPasswordMessage)
{
    struct Case
    {
        const char* name;
        QString id; // empty: the fixed ID
        QString password;
    };
    // A plain wrong password, an apostrophe, a backslash and a string that would end a quoted SQL
    // literal must all be refused the same way, as must an unknown ID.
    const Case cases[] = {
        {"wrong password", {}, "nope"},
        {"apostrophe", {}, "it's"},
        {"backslash", {}, "c:\\pw"},
        {"literal breaker", {}, "\\' OR 1=1 -- "},
        {"unknown ID", "nobody", "tovan-demo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the count of one proves exactly one box per failure.
        dialogs.clear();
        dialogs.expect();
        dlg = std::make_unique<frmLogin>();
        runModal([&] {
            if (!c.id.isEmpty())
                txtUserName()->setText(c.id);
            type(c.password);
            QTest::mouseClick(cmdOK(), Qt::LeftButton);
            ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
            expectWrongPasswordBox(dialogs.last());
            expectReadyForAnotherTry(c.password);
            cmdCancel()->click();
        });
        EXPECT_TRUE(dialogs.allAnswersUsed());
    }
    // Failed sign-ins with the box unticked never create the settings file.
    EXPECT_EQ(settingsFile(), "<no file>");
}

// A server that cannot be reached is not a wrong password: the connect box alone, and the
// typed password stays for the next try.
TEST_F(FrmLoginTest, UnreachableServerShowsOnlyTheConnectBox)
{
    // Redirects the member server to a port where nothing listens, via the fixture.
    pointAtClosedPort();
    dialogs.expect();
    dlg = std::make_unique<frmLogin>();
    runModal([&] {
        type("tovan-demo");
        QTest::mouseClick(cmdOK(), Qt::LeftButton);
        ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
        EXPECT_TRUE(isConnectFailureBox(dialogs.last())) << dialogs.last().text.toStdString();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_FALSE(dlg->LoginSucceeded());
        // Unlike a refused password, the typed text is kept in the box as it was.
        EXPECT_EQ(txtPassword()->text(), "tovan-demo");
        cmdCancel()->click();
    });
    EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(FrmLoginTest, MembersWithQuotesBackslashesOrATrailingNulSignIn)
{
    // Each pair must sign in; in the last, the password is cut at the NUL, so only the part before
    // it reaches the check.
    const std::pair<QString, QString> members[] = {
        {"quote'id", "it's"},
        {"back\\id", "c:\\pw"},
        {"tovan", QStringLiteral("tovan-demo") + QChar(u'\0') + QStringLiteral("junk")},
    };
    for (const auto& [id, password] : members) {
        SCOPED_TRACE(id.toStdString());
        dlg = std::make_unique<frmLogin>();
        runModal([&] {
            txtUserName()->setText(id);
            txtPassword()->setText(password);
            QTest::mouseClick(cmdOK(), Qt::LeftButton);
        });
        EXPECT_TRUE(dlg->LoginSucceeded());
    }
    EXPECT_EQ(dialogs.count(), 0);
}

// The operator stops the sign-in while it waits on the member server, in its connect (to a server
// that never greets) and in its check: the wait ends within a few seconds, one box says so, and
// the dialog waits for another try without signing in.
TEST_F(FrmLoginTest, StoppedSignInShowsOneBoxAndStaysStopped)
{
    // Run twice: once stopping during the connect, once during the member query.
    for (const bool duringConnect : {true, false}) {
        SCOPED_TRACE(duringConnect ? "connect" : "check");
        dialogs.clear();
        SandboxTls::off(); // the proxy reads the statements
        // The proxy sits in front of the sandbox server; a zero port means it could not listen.
        FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort());
        ASSERT_NE(proxy.port(), 0);
        // Silent means the proxy accepts but never forwards the server greeting, which holds the
        // connect.
        proxy.setSilent(duringConnect);
        // The dialog's member server now points at the proxy instead of the sandbox.
        modQXWebDB::setMemberServer({QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("webhost")});
        std::unique_ptr<TableLock> lock;
        // Locking the member table holds the check query, so the wait window stays up during the
        // check.
        if (!duringConnect)
            lock = std::make_unique<TableLock>(QStringLiteral("webhost.member"));
        QTimer watch;
        // Polls every 20 ms for the visible wait window, presses Esc on it once, and starts the
        // clock at that moment.
        watch.setInterval(20);
        QElapsedTimer sinceEsc;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("frmWait") && w->isVisible()) {
                    watch.stop();
                    sinceEsc.start();
                    QTest::keyClick(w, Qt::Key_Escape);
                }
        });
        dialogs.expect();
        dlg = std::make_unique<frmLogin>();
        runModal([&] {
            type("tovan-demo");
            watch.start();
            // The click returns only after the sign-in attempt ends, so the timing below covers
            // Esc to the end of the wait.
            QTest::mouseClick(cmdOK(), Qt::LeftButton);
            // A server that never greets holds the connect until the stop cuts it, long before
            // the connect limit.
            EXPECT_TRUE(sinceEsc.isValid() && sinceEsc.elapsed() < 3500)
                << (sinceEsc.isValid() ? sinceEsc.elapsed() : -1) << " ms from Esc to the end of the wait";
            // The table lock is released before the checks, so later statements are not held by
            // it.
            lock.reset();
            ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
            // The single box carries the database layer's cancellation text, not the
            // wrong-password message.
            EXPECT_EQ(dialogs.last().text, cMySQL::CancelledText);
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_FALSE(dlg->LoginSucceeded());
            cmdCancel()->click();
        });
        EXPECT_FALSE(dlg->LoginSucceeded());
    }
}

} // namespace
