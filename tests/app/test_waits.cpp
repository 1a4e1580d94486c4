// A search that waits on the server: the window keeps painting, says that it is working,
// and Esc stops the statement on the server.
#include "MainWindowFixture.h"

#include "FaultProxy.h"
#include "LiveDialogs.h"
#include "ServerGeneralLog.h"
#include "TableLock.h"
#include "WindowManager.h"
#include "app/FrmBlockHistory.h"
#include "db/cMySQL.h"
#include "db/modMySQL_Func.h"
#include "forms/ResponsiveWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QToolTip>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>


namespace {

// Another session holds app_priv for writing: every search waits for it.
class AccountsLock : public TableLock
{
  public:
    AccountsLock() : TableLock(QStringLiteral("app_admin.app_priv")) {}
};

// Sessions of the server other than the tests' own that run a statement containing the text.
int running(const QString& text)
{
    return TestEnv::adminScalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                                               "COMMAND = 'Query' AND INFO LIKE '%%1%' AND ID <> CONNECTION_ID()")
                                    .arg(text))
        .toInt();
}

QWidget* waitWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmWait") && w->isVisible())
            return w;
    return nullptr;
}

class WaitTest : public MainWindowFixture
{
  protected:
    // Acts once during the wait, when the wait window is up, then stops watching.
    void duringTheWait(std::function<void(QWidget* wait)> act)
    {
        m_watch.setInterval(20);
        QObject::connect(&m_watch, &QTimer::timeout, [this, act] {
            if (QWidget* wait = waitWindow()) {
                m_watch.stop();
                act(wait);
            }
        });
        m_watch.start();
    }

    QTimer m_watch;
};

TEST_F(WaitTest, SearchHeldByALockKeepsPaintingAndEscStopsItOnTheServer)
{
    openWindow();
    ServerGeneralLog log(folder() + "/general.log");
    const int thread = modMySQL_Func::g_Conn[0]->thread_id();

    struct Seen
    {
        bool waitShown = false;
        bool othersTakeNoInput = false;
        bool waitedOnTheServer = false;
        bool cancelButton = false;
        int paintsDuringTheWait = 0;
    } seen;
    // Paints of the main window while the search waits.
    struct PaintCounter : QObject
    {
        int* count = nullptr;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && ResponsiveWait::busy())
                ++*count;
            return false;
        }
    } painter;
    painter.count = &seen.paintsDuringTheWait;
    window->installEventFilter(&painter);

    {
        AccountsLock lock;
        duringTheWait([&](QWidget* wait) {
            seen.waitShown = wait->windowTitle() == "C/S 관리자";
            // The other windows take no keys while the wait window is up.
            const QString typed = txtUser->text();
            QTest::keyClick(txtUser, Qt::Key_X);
            seen.othersTakeNoInput = txtUser->text() == typed;
            seen.waitedOnTheServer = running("ftest_a") == 1;
            auto* cancel = wait->findChild<QPushButton*>("cmdCancel");
            seen.cancelButton = cancel && cancel->isVisible() && cancel->text() == "취소";
            window->repaint();
            QTest::keyClick(wait, Qt::Key_Escape);
        });
        dialogs.expect();
        search("=ftest_a");
        // The statement is gone from the server while the lock is still held.
        EXPECT_EQ(running("ftest_a"), 0);
    }
    window->removeEventFilter(&painter);

    EXPECT_TRUE(seen.waitShown);
    EXPECT_TRUE(seen.othersTakeNoInput);
    EXPECT_TRUE(seen.waitedOnTheServer);
    EXPECT_TRUE(seen.cancelButton);
    EXPECT_GT(seen.paintsDuringTheWait, 0);
    EXPECT_FALSE(waitWindow());
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, cMySQL::CancelledText);
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Information);
    EXPECT_EQ(grid->MaxRows(), 0);

    bool killed = false;
    for (const ServerGeneralLog::Entry& e : log.entries())
        killed = killed || (e.command == "Query" && e.argument == "KILL QUERY " + QByteArray::number(thread));
    EXPECT_TRUE(killed) << "no KILL QUERY " << thread << " in the general log";

    // The same connection serves the next search.
    search("=ftest_a");
    EXPECT_EQ(grid->MaxRows(), 1);
    EXPECT_EQ(modMySQL_Func::g_Conn[0]->thread_id(), thread);
    EXPECT_EQ(dialogs.count(), 1);
}

// Tips and popups come and go while a search waits; only the operator cancels.
TEST_F(WaitTest, TipsAndPopupsClosingDuringASearchDoNotStopIt)
{
    openWindow();
    ServerGeneralLog log(folder() + "/general.log");
    auto lock = std::make_unique<AccountsLock>();
    // The operator rests the mouse on the search box: its tip is up as the search starts.
    QToolTip::showText(txtUser->mapToGlobal(QPoint(2, 2)), "검색Tip: 아이디 또는 이름", txtUser);
    QMenu popup;
    popup.addAction("x");
    popup.popup(window->mapToGlobal(QPoint(10, 10)));
    duringTheWait([&](QWidget*) {
        // The tip and the popup close themselves, the way they do when the wait window comes up;
        // the lock is let go a little later.
        QToolTip::hideText();
        popup.close();
        QTimer::singleShot(300, [&] { lock.reset(); });
    });
    search("=ftest_a");
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
    EXPECT_EQ(grid->MaxRows(), 1);
    for (const ServerGeneralLog::Entry& e : log.entries())
        EXPECT_FALSE(e.argument.startsWith("KILL")) << e.argument.toStdString();
    EXPECT_EQ(ResponsiveWait::heldCloses(), 0);
}

// The window manager closes the window while a search waits, before and after the wait window
// has come up. The search is stopped once, the real box says so, and the window closes when the
// search has returned to the main loop: nothing is left running on the server.
TEST_F(WaitTest, WindowManagerCloseDuringASearchStopsItOnceThenCloses)
{
    for (const int afterMs : {100, ResponsiveWait::ShowAfterMs + 200}) {
        SCOPED_TRACE(afterMs);
        LiveDialogs boxes;
        Dialogs::setPort(&boxes);
        boxes.press(Qt::Key_Return);
        processEnds = 0;
        openWindow();
        {
            AccountsLock lock;
            QTimer::singleShot(afterMs, [&] { WindowManager::close(window.get()); });
            search("=ftest_a");
            EXPECT_TRUE(window->isVisible()) << "closed while its search still ran";
            EXPECT_EQ(running("ftest_a"), 0);
            EXPECT_EQ(processEnds, 0) << "closed before the search returned to the main loop";
        }
        ASSERT_EQ(boxes.count(), 1) << boxes.texts().join("\n").toStdString();
        EXPECT_EQ(boxes.last().text, cMySQL::CancelledText);
        QTRY_COMPARE(processEnds, 1);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(ResponsiveWait::heldCloses(), 0);
        Dialogs::setPort(&dialogs);
        window.reset();
        modMySQL_Func::DBClose();
    }
}

// The account's value and the desk's log rows for it, as the server holds them.
QString activeOf(const QString& user)
{
    return TestEnv::adminScalar(
        QStringLiteral("SELECT app_active FROM app_admin.app_priv WHERE user_id = '%1' AND app_id = 1").arg(user));
}
int logRowsOf(const QString& user)
{
    return TestEnv::adminScalar(
               QStringLiteral("SELECT COUNT(*) FROM app_admin.cs_admin_log WHERE user_id = '%1'").arg(user))
        .toInt();
}

// What a block stopped at its UPDATE leaves: nothing, where the server rolls the unit back with
// its session; where the tables keep no transactions (the legacy server's MyISAM) only the
// server can tell, at the next command.
bool accountTablesKeepTransactions()
{
    return TestEnv::adminScalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'app_admin' "
                                "AND TABLE_NAME IN ('app_priv', 'cs_admin_log') AND ENGINE = 'InnoDB'") == "2";
}
QString stoppedBlockText()
{
    return cMySQL::CancelledText + "\r\n\r\n" +
           (accountTablesKeepTransactions()
                ? QStringLiteral("계정은 바뀌지 않았습니다.")
                : QStringLiteral("[차단] 결과를 아직 알 수 없습니다. 다음 조회나 차단 때, 또는 프로그램을 다시 "
                                 "시작할 때 서버에서 확인하여 알려 드립니다."));
}


// Answers the block's question with Yes, from the keyboard.
void answerYes(QMessageBox& box)
{
    if (QAbstractButton* yes = box.button(QMessageBox::Yes)) {
        box.setDefaultButton(static_cast<QPushButton*>(yes));
        yes->setFocus();
    }
}

// The operator stops a block whose UPDATE waits for another session: one box tells that it was
// stopped and that the account is as it was; the server holds no change and no log row.
TEST_F(WaitTest, StoppedBlockShowsOneBoxWithWhatTheServerHolds)
{
    // By the desk's own statements, whose unit a stop breaks into between its statements (by
    // the procedure a stopped call's end is the server's to tell at the next command).
    useWay(LostChange::Way::Statements);
    openWindow();
    search("=ftest_a");
    ASSERT_EQ(grid->MaxRows(), 1);
    ServerGeneralLog log(folder() + "/general.log");
    const int thread = modMySQL_Func::g_Conn[0]->thread_id();
    {
        // Reads go on; the UPDATE waits.
        TableLock lock(QStringLiteral("app_admin.app_priv"), "READ");
        duringTheWait([&](QWidget* wait) { QTest::keyClick(wait, Qt::Key_Escape); });
        dialogs.expect(Dialogs::Answer::Yes);
        dialogs.expect();
        grid->SetActiveCell(3, 1);
        window->findChild<QPushButton*>("cmdBlock")->click();
    }
    ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join("\n").toStdString();
    EXPECT_EQ(dialogs.last().text, stoppedBlockText());
    EXPECT_EQ(activeOf("ftest_a"), "1");
    EXPECT_EQ(logRowsOf("ftest_a"), 0);
    EXPECT_EQ(cell(26, 1), "1");
    EXPECT_EQ(running("app_priv"), 0);
    // The stop ended the command: its UPDATE was the last statement of the session (the server
    // rolled the unit back when the session was closed), and no session was opened for it but
    // the stopper's own.
    const QList<QByteArray> sent = log.statements(thread);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.last().startsWith("UPDATE app_priv")) << sent.last().toStdString();
    int connects = 0;
    for (const ServerGeneralLog::Entry& e : log.entries())
        connects += e.command == "Connect" && e.argument.startsWith(QByteArray(TestEnv::PlainDeskUser) + "@") ? 1 : 0;
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(TestEnv::adminScalar("SELECT COUNT(*) FROM information_schema.INNODB_TRX"), "0");
    // The next command opens a new session, settles first what the server alone could tell,
    // and works.
    dialogs.clear();
    const bool settles = !accountTablesKeepTransactions();
    if (settles)
        dialogs.expect();
    dialogs.expect(Dialogs::Answer::Yes);
    grid->SetActiveCell(3, 1);
    window->findChild<QPushButton*>("cmdBlock")->click();
    ASSERT_EQ(dialogs.count(), settles ? 2 : 1) << dialogs.texts().join("\n").toStdString();
    if (settles) {
        EXPECT_TRUE(dialogs.texts()[0].endsWith("ftest_a [차단] 되지 않았습니다.")) << dialogs.texts()[0].toStdString();
    }
    EXPECT_EQ(activeOf("ftest_a"), "0");
    EXPECT_EQ(logRowsOf("ftest_a"), 1);
}

// The window manager closes the main window while a block's UPDATE waits, with the program's
// real boxes: the block is stopped once, its box says what the server holds, and the window
// closes afterwards. No change without its log row is left behind.
TEST_F(WaitTest, WindowManagerCloseDuringABlockStopsItOnceThenCloses)
{
    // By the desk's own statements, whose unit a stop breaks into between its statements (by
    // the procedure a stopped call's end is the server's to tell at the next command).
    useWay(LostChange::Way::Statements);
    LiveDialogs boxes;
    boxes.whileShown = answerYes;
    openWindow();
    search("=ftest_a");
    ASSERT_EQ(grid->MaxRows(), 1);
    boxes.press(Qt::Key_Return); // the question: Yes
    boxes.press(Qt::Key_Return); // what the stop left behind
    {
        TableLock lock(QStringLiteral("app_admin.app_priv"), "READ");
        duringTheWait([&](QWidget*) { WindowManager::close(window.get()); });
        grid->SetActiveCell(3, 1);
        window->findChild<QPushButton*>("cmdBlock")->click();
        EXPECT_EQ(processEnds, 0) << "closed before the block returned to the main loop";
    }
    ASSERT_EQ(boxes.count(), 2) << boxes.texts().join("\n").toStdString();
    EXPECT_EQ(boxes.last().text, stoppedBlockText());
    QTRY_COMPARE(processEnds, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(activeOf("ftest_a"), "1");
    EXPECT_EQ(logRowsOf("ftest_a"), 0);
    EXPECT_EQ(running("app_priv"), 0);
}

// The window manager closes the block history while it reads the log: the read is stopped, and
// the window (which deletes itself when closed) goes only once its read has returned.
TEST_F(WaitTest, WindowManagerCloseDuringAHistoryReadClosesItAfterwards)
{
    LiveDialogs boxes;
    openWindow();
    search("=ftest_a");
    grid->SetActiveCell(3, 1);
    QPointer<FrmBlockHistory> history = FrmBlockHistory::ShowFor("ftest_a", 1, "app", window.get());
    ASSERT_TRUE(history && QTest::qWaitForWindowExposed(history.data()));
    boxes.press(Qt::Key_Return);
    {
        TableLock lock(QStringLiteral("app_admin.cs_admin_log"));
        duringTheWait([&](QWidget*) { WindowManager::close(history.data()); });
        history->findChild<QPushButton*>("cmdRefresh")->click();
        EXPECT_TRUE(history) << "deleted while its read still ran";
    }
    ASSERT_EQ(boxes.count(), 1) << boxes.texts().join("\n").toStdString();
    EXPECT_EQ(boxes.last().text, cMySQL::CancelledText);
    QTRY_VERIFY(!history);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(processEnds, 0);
    EXPECT_EQ(running("cs_admin_log"), 0);
    EXPECT_EQ(ResponsiveWait::heldCloses(), 0);
}

// A close the program makes itself during a call (not the operator's) stops nothing: the
// window closes once the search is over.
TEST_F(WaitTest, ProgramsOwnCloseDuringASearchWaitsForIt)
{
    openWindow();
    auto lock = std::make_unique<AccountsLock>();
    duringTheWait([&](QWidget*) {
        window->close();
        QTimer::singleShot(200, [&] { lock.reset(); });
    });
    search("=ftest_a");
    EXPECT_EQ(grid->MaxRows(), 1);
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
    QTRY_COMPARE(processEnds, 1);
}

// A search longer than the read limit: its old copy is stopped on the server before it is sent
// again, so that at no time two copies run there.
TEST_F(WaitTest, ReadPastItsLimitNeverRunsTwiceOnTheServer)
{
    cMySQL::SetTimeouts({2, 2, 2});
    openWindow();
    int most = 0;
    QTimer sample;
    sample.setInterval(50);
    QObject::connect(&sample, &QTimer::timeout, [&] { most = std::max(most, running("ftest_a")); });
    {
        auto lock = std::make_unique<AccountsLock>();
        sample.start();
        QTimer::singleShot(3000, [&] { lock.reset(); });
        dialogs.answerAllWithDefault();
        search("=ftest_a");
        sample.stop();
    }
    cMySQL::SetTimeouts({});
    EXPECT_LE(most, 1);
    EXPECT_GE(most, 1);
}


// Runs `scenario` from inside QApplication::exec(), as the program runs once its main window is
// up: the closes the scenario causes are carried out by the main loop, as they are there. The
// loop ends when the scenario has returned and the main loop has had `settleMs` to act. Nothing
// of it is left to fire later: an exit that reached a later test's nested loop would end every
// loop of that test at once.
void insideTheLoop(const std::function<void()>& scenario, int settleMs = 300)
{
    const bool quitOnLast = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer start, settle;
    start.setSingleShot(true);
    settle.setSingleShot(true);
    QObject::connect(&settle, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    QObject::connect(&start, &QTimer::timeout, [&] {
        scenario();
        settle.start(settleMs);
    });
    start.start(0);
    QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(quitOnLast);
}

// The window connected before the main loop began, as at start-up: a close from the title bar,
// or Esc (닫기), closes it at once, and no search is needed to let it go.
TEST_F(WaitTest, CloseRightAfterTheStartUpConnectClosesAtOnce)
{
    const struct
    {
        const char* how;
        std::function<void(FrmMain&)> close;
    } cases[] = {
        {"title bar", [](FrmMain& w) { WindowManager::close(&w); }},
        {"Esc",
         [](FrmMain& w) {
             auto* txtUser = w.findChild<QLineEdit*>("txtUser");
             txtUser->setFocus();
             QTest::keyClick(txtUser, Qt::Key_Escape);
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.how);
        processEnds = 0;
        openWindow();
        int endsRightAfter = -1;
        insideTheLoop([&] {
            activate();
            k.close(*window);
            endsRightAfter = processEnds;
        });
        EXPECT_EQ(endsRightAfter, 1) << "the close was held back";
        EXPECT_EQ(processEnds, 1);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(ResponsiveWait::heldCloses(), 0);
        EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join("\n").toStdString();
        window.reset();
        modMySQL_Func::DBClose();
    }
}

// Inside the main loop, with the program's real boxes: the title bar's close during a held
// search stops it once, its one box is answered, and the window closes after the search; a
// search after a finished one leaves no close held, so the next close is at once.
TEST_F(WaitTest, CloseDuringAHeldSearchInsideTheLoopClosesAfterIt)
{
    LiveDialogs boxes;
    Dialogs::setPort(&boxes);
    openWindow();
    int endsDuringTheSearch = -1, endsAfterTheFirst = -1;
    insideTheLoop([&] {
        search("=ftest_a");
        endsAfterTheFirst = processEnds;
        EXPECT_EQ(grid->MaxRows(), 1);
        boxes.press(Qt::Key_Return);
        {
            AccountsLock lock;
            duringTheWait([&](QWidget*) { WindowManager::close(window.get()); });
            search("=ftest_a");
            endsDuringTheSearch = processEnds;
        }
    });
    Dialogs::setPort(&dialogs);
    EXPECT_EQ(endsAfterTheFirst, 0) << "a finished search closed the window";
    EXPECT_EQ(endsDuringTheSearch, 0) << "closed before the search returned to the main loop";
    ASSERT_EQ(boxes.count(), 1) << boxes.texts().join("\n").toStdString();
    EXPECT_EQ(boxes.last().text, cMySQL::CancelledText);
    EXPECT_EQ(processEnds, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(running("ftest_a"), 0);
}

// Esc on a search whose link has gone silent: the link is cut, one box says it was stopped, and
// nothing more goes out in that command (no reconnect, no second copy); a second Esc adds no box.
// The next search opens a new link by itself and finds the rows.
TEST_F(WaitTest, StoppedSearchOnADeadLinkShowsOneBoxAndSendsNothingMore)
{
    const QString address = QStringLiteral("127.0.0.22");
    FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort(), address, 3306);
    ASSERT_NE(proxy.port(), 0);
    throughProxy(address);
    LiveDialogs boxes;
    Dialogs::setPort(&boxes);
    openWindow();
    int takenAfterTheStop = -1, endsRightAfterTheClose = -1;
    insideTheLoop([&] {
        proxy.failNextReply(FaultProxy::ReplyFault::Stall, 0);
        boxes.press(Qt::Key_Return);
        const int taken = proxy.connectionsTaken();
        duringTheWait([&](QWidget* wait) {
            QTest::keyClick(wait, Qt::Key_Escape);
            QTest::keyClick(wait, Qt::Key_Escape);
        });
        search("=ftest_a");
        // The stopper's own short connection, and no other.
        takenAfterTheStop = proxy.connectionsTaken() - taken;
        EXPECT_EQ(grid->MaxRows(), 0);
        EXPECT_FALSE(modMySQL_Func::g_Conn[0]->isConnected());
        search("=ftest_a");
        EXPECT_EQ(grid->MaxRows(), 1);
        // Nothing of the stopped search holds the window: its close is at once.
        WindowManager::close(window.get());
        endsRightAfterTheClose = processEnds;
    });
    Dialogs::setPort(&dialogs);
    EXPECT_LE(takenAfterTheStop, 1) << "the stopped search reconnected";
    ASSERT_EQ(boxes.count(), 1) << boxes.texts().join("\n").toStdString();
    EXPECT_EQ(boxes.last().text, cMySQL::CancelledText);
    EXPECT_EQ(endsRightAfterTheClose, 1);
    EXPECT_EQ(processEnds, 1);
}


// A run of short waits in one operation (the tries of a reconnect and the pauses between them)
// is one wait to the operator: once they add up, the wait window shows, and Esc stops the run.
// Outside an operation, short calls never show it.
TEST_F(WaitTest, ShortWaitsOfOneOperationAddUpToTheWaitWindow)
{
    const auto shortCall = [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); };
    int calls = 0;
    bool stopped = false;
    {
        ResponsiveWait::Operation operation;
        duringTheWait([&](QWidget* wait) { QTest::keyClick(wait, Qt::Key_Escape); });
        while (calls < 20 && !stopped) {
            ++calls;
            stopped = ResponsiveWait::run(shortCall, [] {});
        }
        m_watch.stop();
    }
    EXPECT_TRUE(stopped) << "the wait window never showed";
    EXPECT_LE(calls, 4);

    bool shown = false;
    duringTheWait([&](QWidget*) { shown = true; });
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(ResponsiveWait::run(shortCall, [] {}));
    m_watch.stop();
    EXPECT_FALSE(shown);
}

// Esc on a search whose link went dead in the middle of it (the server's host neither answers
// nor ends the link, so nothing but the program's own cut ends the wait): the wait ends within a
// few seconds, long before the read limit, with the one box of a stop.
TEST_F(WaitTest, EscEndsASearchOnADeadLinkWithinSeconds)
{
    const QString address = QStringLiteral("127.0.0.60");
    FaultProxy proxy(TestEnv::sandboxHost(), TestEnv::sandboxPort(), address, 3306);
    ASSERT_NE(proxy.port(), 0);
    proxy.setDeaf(true);
    throughProxy(address);
    openWindow();
    proxy.failNextReply(FaultProxy::ReplyFault::Stall, 0);
    QElapsedTimer sinceEsc;
    duringTheWait([&](QWidget* wait) {
        sinceEsc.start();
        QTest::keyClick(wait, Qt::Key_Escape);
    });
    dialogs.expect();
    search("=ftest_a");
    ASSERT_TRUE(sinceEsc.isValid()) << "the search ended before its wait window came up";
    const qint64 waited = sinceEsc.elapsed();
    EXPECT_LT(waited, 3500) << "Esc did not end the wait on the dead link";
    ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join("\n").toStdString();
    EXPECT_EQ(dialogs.last().text, cMySQL::CancelledText);
    EXPECT_EQ(grid->MaxRows(), 0);
    std::printf("[ Esc     ] %lld ms from Esc to the box\n", static_cast<long long>(waited));
    throughProxy(QString());
}

} // namespace
