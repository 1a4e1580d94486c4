/*
 * Prepares each main-window test: a temporary program folder, server calls run through the
 * responsive wait, the seed accounts written to the sandbox, and a process end that only
 * increments processEnds. TearDown undoes this, closing the window before the database link and
 * resetting the static FrmMain hooks, so the next test starts from the program's defaults. The
 * helpers drive the window as an operator would (focus txtUser, type, press Enter, make the window
 * active) and read the grid back by column and row, row 0 being the header.
 */
#include "MainWindowFixture.h"

#include "SandboxTls.h"
#include "db/cMySQL.h"
#include "db/modMySQL_Func.h"
#include "forms/FrmFloatMsg.h"
#include "forms/ResponsiveWait.h"
#include "util/AppTitle.h"

#include <QApplication>
#include <QTest>

namespace {

// Accounts of the tests' own, dated relative to today; the fixtures stay untouched.
const char* const SeedSql[] = {
    "DELETE FROM app_admin.app_priv WHERE user_id LIKE 'ftest%'",
    "DELETE FROM app_admin.app_user WHERE user_id LIKE 'ftest%'",
    "DELETE FROM app_admin.cs_admin_log WHERE user_id LIKE 'ftest%'",
    "DELETE FROM app_admin.cs_change_token WHERE user_id LIKE 'ftest%'",
    "INSERT INTO app_admin.app_user (user_id, user_name) VALUES ('ftest_a', '가나 상사'), ('ftest_b', 'B'), "
    "('ftest_c', 'C'), ('ftest_d', 'D'), ('ftest_e', 'E'), ('ftest''q', 'Q'), ('ftest\\\\s', 'S')",
    "INSERT INTO app_admin.app_priv (app_id, user_id, limitdate, pgoptions, app_active, bigo, use_demo, "
    "pda_r_use, "
    "bigo2) VALUES "
    "(1, 'ftest_a', DATE_FORMAT(CURDATE() - INTERVAL 1 DAY, '%Y-%m-%d'), '00000041', 1, 'memo a', 0, 1, "
    "'로벤지사후불정산'),"
    "(1, 'ftest_b', DATE_FORMAT(CURDATE(), '%Y-%m-%d'), '00000041', 0, 'memo b', 0, 0, '로벤지사후불정산'),"
    "(1, 'ftest_c', DATE_FORMAT(CURDATE() + INTERVAL 2 DAY, '%Y-%m-%d'), NULL, 1, '', 1, 0, "
    "'로벤지사후불정산'),"
    "(1, 'ftest_d', DATE_FORMAT(CURDATE() + INTERVAL 3 DAY, '%Y-%m-%d'), '12', 1, NULL, NULL, 0, "
    "'로벤지사후불정산'),"
    "(1, 'ftest_e', DATE_FORMAT(CURDATE() + INTERVAL 5 DAY, '%Y-%m-%d'), '', 1, 'memo e', 0, 0, "
    "'로벤지사후불정산'),"
    "(40000, 'ftest_e', NULL, '', 1, 'big app', 0, 0, '로벤지사후불정산'),"
    "(1, 'ftest''q', '', '', 1, 'quote', 0, 0, '로벤지사후불정산'),"
    "(1, 'ftest\\\\s', '', '', 0, 'backslash', 0, 0, '로벤지사후불정산')",
};

} // namespace

void MainWindowFixture::SetUp()
{
    TempProgramFolder::SetUp();
    // The windows wait on the servers as the program does.
    cMySQL::SetCallRunner(ResponsiveWait::run);
    // The same caption goes to the wait and to AppTitle; the tests compare message-box captions
    // against it.
    ResponsiveWait::setCaption(QStringLiteral("C/S 관리자"));
    AppTitle = QStringLiteral("C/S 관리자");
    // Each statement must succeed; the deletes come first, so accounts left by a test that ended
    // early are removed before the inserts and no duplicates arise. The limit dates run from
    // yesterday to five days ahead, so the expiry colours hold on any day.
    for (const char* sql : SeedSql)
        ASSERT_TRUE(TestEnv::adminExec(QString::fromUtf8(sql)));
    // The program's ending is replaced by a counter: Escape or cmdClose then raise processEnds
    // instead of ending the test process.
    FrmMain::setProcessEnd([this] { ++processEnds; });
}

void MainWindowFixture::TearDown()
{
    cMySQL::SetCallRunner({});
    // The window closes and is destroyed before DBClose, so anything its close does still happens
    // while the connection is open.
    if (window)
        window->close();
    window.reset();
    // A floating notice left by a test, such as the empty-result one, is unloaded so it cannot
    // carry over into the next test.
    if (FrmFloatMsg* msg = FrmFloatMsg::loaded())
        msg->unload();
    modMySQL_Func::DBClose();
    FrmMain::setProcessEnd({});
    FrmMain::setChangeWay(std::nullopt);
    // Puts the account host, login and TLS back to a direct sandbox connection.
    throughProxy(QString());
    // Only the first four SeedSql entries, the DELETE statements, run again; their results go
    // unchecked, since the next SetUp deletes again before it inserts.
    for (int i = 0; i < 4; ++i)
        TestEnv::adminExec(QString::fromUtf8(SeedSql[i]));
    TempProgramFolder::TearDown();
}

void MainWindowFixture::throughProxy(const QString& address)
{
    // The host is set in both branches; an empty address means the sandbox itself, with no proxy
    // between.
    FrmMain::setAccountDbHost(address);
    if (address.isEmpty()) {
        FrmMain::setAccountDbLogin(QString(), QString());
        SandboxTls::use();
    } else {
        FrmMain::setAccountDbLogin(QString::fromLatin1(TestEnv::PlainDeskUser),
                                   QString::fromLatin1(TestEnv::DeskPassword));
        SandboxTls::off();
    }
}

// Like throughProxy, but keyed on the way: Statements gets the plain desk login without TLS, every
// other way the empty login with TLS.
void MainWindowFixture::useWay(LostChange::Way way)
{
    FrmMain::setChangeWay(way);
    if (way == LostChange::Way::Statements) {
        FrmMain::setAccountDbLogin(QString::fromLatin1(TestEnv::PlainDeskUser),
                                   QString::fromLatin1(TestEnv::DeskPassword));
        SandboxTls::off();
    } else {
        FrmMain::setAccountDbLogin(QString(), QString());
        SandboxTls::use();
    }
}

void MainWindowFixture::openWindow()
{
    window = std::make_unique<FrmMain>();
    window->show();
    // The window must be active before the wait; an ASSERT failing here only leaves openWindow,
    // and the caller goes on unless it checks for a fatal failure.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Found by object name; a missing widget leaves a null pointer, and the assertion below fails.
    grid = window->findChild<SpreadGrid*>(QStringLiteral("spMain"));
    txtUser = window->findChild<QLineEdit*>(QStringLiteral("txtUser"));
    ASSERT_TRUE(grid && txtUser);
}

void MainWindowFixture::search(const QString& text)
{
    // Activation first, since a box or another window may hold it after an earlier search.
    activate();
    txtUser->setFocus();
    txtUser->setText(text);
    QTest::keyClick(txtUser, Qt::Key_Return);
}

// The operator works in the main window: another window (a history, a message) may have
// taken the activation while an earlier call waited on the server.
void MainWindowFixture::activate()
{
    QApplication::setActiveWindow(window.get());
}

int MainWindowFixture::rowOf(const QString& userId, int appId) const
{
    // Rows count from 1 up to MaxRows; column 3 holds the user ID and column 1 the application ID.
    // A negative appId matches any application, so the first row with that user wins; 0 means
    // none.
    for (int row = 1; row <= grid->MaxRows(); ++row)
        if (cell(3, row) == userId && (appId < 0 || cell(1, row).toInt() == appId))
            return row;
    return 0;
}

QString MainWindowFixture::cell(int col, int row) const
{
    QString value;
    grid->GetText(col, row, value);
    return value;
}

int MainWindowFixture::foreColor(int col, int row) const
{
    // Moves the grid's current cell, which ForeColor reads, so the selection is left on this cell
    // afterwards.
    grid->SetCol(col);
    grid->SetRow(row);
    return grid->ForeColor();
}

QStringList MainWindowFixture::userIds() const
{
    QStringList ids;
    // One entry per data row, in the grid's order, the header row left out.
    for (int row = 1; row <= grid->MaxRows(); ++row)
        ids << cell(3, row);
    return ids;
}
