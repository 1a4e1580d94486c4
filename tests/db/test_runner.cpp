// The statement runner and its logs against the sandbox server.
#include "DbFixture.h"

#include "os/Clock.h"
#include "os/SettingsStore.h"
#include "util/AppTitle.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <functional>

using namespace modMySQL_Func;

namespace {

// Returns the decoded text of one log line, or records a test failure without stopping the test
// when the line does not decode.
QString decoded(const QString& line)
{
    QString text;
    EXPECT_TRUE(DecodeLogLine(line, &text)) << line.toStdString();
    return text;
}

// Each test starts with t_runner holding 1, 2 and 3, so an UPDATE of every row reports 3 and
// SUM(v) starts at 6.
class RunnerTest : public DbFixture
{
  protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // The runner's own tests change a table of their own, which the desk login may not.
        asAdmin = true;
        // Dropping the table first means a table left behind by an interrupted run cannot carry
        // other values into the counts.
        TestEnv::adminExec("DROP TABLE IF EXISTS app_admin.t_runner");
        TestEnv::adminExec("CREATE TABLE app_admin.t_runner (v INT)");
        TestEnv::adminExec("INSERT INTO app_admin.t_runner VALUES (1), (2), (3)");
    }
    void TearDown() override
    {
        TestEnv::adminExec("DROP TABLE IF EXISTS app_admin.t_runner");
        DbFixture::TearDown();
    }
};

// Level 0 writes only the slow log, and a statement whose duration equals the threshold is
// written, so the comparison includes equality.
TEST_F(RunnerTest, LevelZeroWritesOnlySlowStatementsFromTheThresholdOn)
{
    ASSERT_TRUE(initSandbox(0));
    EXPECT_DOUBLE_EQ(g_SQLSlowTime, 3.0);
    // One duration in milliseconds is taken per statement, in order. 2999 and 2900 stay under 3.0
    // seconds; 3000 reaches it and is written as "3".
    durations({2999, 3000, 2900});
    EXPECT_EQ(DBExecute("UPDATE t_runner SET v = v + 1"), 3);
    EXPECT_EQ(DBExecute("UPDATE t_runner SET v = v - 1"), 3);
    RecordsetPtr rs;
    EXPECT_EQ(DBQuery(rs, "SELECT v FROM t_runner"), 3);

    // The query took 2900 ms, so only the slow file is created.
    EXPECT_EQ(logFiles(), QStringList({"SQLLog_1212_slow.dat"}));
    const QStringList slow = logLines("SQLLog_1212_slow.dat");
    ASSERT_EQ(slow.size(), 1);
    // The fields are separated by tabs: a yyMMddhhmmss stamp, the seconds, the statement with a
    // semicolon added, and " -> " followed by the count.
    EXPECT_EQ(decoded(slow[0]), "261212100000\t3\tUPDATE t_runner SET v = v - 1;\t -> 3");
}

TEST_F(RunnerTest, LevelTwoWritesTheIdenticalLineToEveryFileItReaches)
{
    ASSERT_TRUE(initSandbox(2));
    setNow(QDateTime(QDate(2026, 12, 12), QTime(14, 5, 9)));
    // 3500 and 4000 reach the 3.0 second threshold; 16 and 20 do not, and they print as 0.016 and
    // 0.02.
    durations({3500, 16, 4000, 20});
    EXPECT_EQ(DBExecute("UPDATE t_runner SET v = v + 1"), 3);         // slow
    EXPECT_EQ(DBExecute("UPDATE t_runner SET v = 9 WHERE v = 0"), 0); // fast, changes nothing
    RecordsetPtr rs;
    EXPECT_EQ(DBQuery(rs, "SELECT v FROM t_runner WHERE v > 0"), 3); // slow
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 3);
    CloseRecordset(rs);
    EXPECT_FALSE(rs);
    EXPECT_EQ(DBQuery(rs, "SELECT v FROM t_runner WHERE v > 100"), 0); // fast

    // The full log is split by the clock's hour, 14 here from setNow; the daily and slow logs are
    // split only by day.
    const QStringList daily = logLines("SQLLog_1212.dat");
    const QStringList full = logLines("SQLLog_1212_full_14.dat");
    const QStringList slow = logLines("SQLLog_1212_slow.dat");
    ASSERT_EQ(daily.size(), 2); // statements only, never queries
    ASSERT_EQ(full.size(), 4);
    ASSERT_EQ(slow.size(), 2);
    // One statement gives the same line text in every file it reaches, so the lines compare equal
    // across files.
    EXPECT_EQ(daily[0], full[0]);
    EXPECT_EQ(daily[0], slow[0]);
    EXPECT_EQ(daily[1], full[1]);
    EXPECT_EQ(full[2], slow[1]);
    EXPECT_EQ(decoded(daily[0]), "261212140509\t3.5\tUPDATE t_runner SET v = v + 1;\t -> 3");
    EXPECT_EQ(decoded(daily[1]), "261212140509\t0.016\tUPDATE t_runner SET v = 9 WHERE v = 0;\t -> 0");
    EXPECT_EQ(decoded(full[2]), "261212140509\t4\tSELECT v FROM t_runner WHERE v > 0;\t -> 3");
    EXPECT_EQ(decoded(full[3]), "261212140509\t0.02\tSELECT v FROM t_runner WHERE v > 100;\t -> 0");
}

// On other systems each log file must end up readable and writable by its owner only, including a
// daily file that already existed with group and other read bits set.
TEST_F(RunnerTest, LogFilesAreTheOperatorsOnly)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the logs take the program folder's permissions";
#else
    ASSERT_TRUE(initSandbox(2));
    setNow(QDateTime(QDate(2026, 12, 12), QTime(14, 5, 9)));
    // The daily log as an earlier build left it, readable to everybody; the others are new.
    const QString daily = logFolder() + "/SQLLog_1212.dat";
    {
        QFile old(daily);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_TRUE(old.setPermissions(old.permissions() | QFile::ReadGroup | QFile::ReadOther));
    }
    durations({3500, 4000});
    EXPECT_EQ(DBExecute("UPDATE t_runner SET v = v + 1"), 3);
    RecordsetPtr rs;
    EXPECT_EQ(DBQuery(rs, "SELECT v FROM t_runner"), 3);
    CloseRecordset(rs);

    const QStringList names = {"SQLLog_1212.dat", "SQLLog_1212_full_14.dat", "SQLLog_1212_slow.dat"};
    EXPECT_EQ(logFiles(), names);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(logLines(name).isEmpty());
        // The user bits describe the current process's access and are masked out; of the rest,
        // only the owner's read and write may be set.
        EXPECT_EQ(QFile::permissions(logFolder() + "/" + name) & ~(QFile::ReadUser | QFile::WriteUser),
                  QFile::ReadOwner | QFile::WriteOwner);
    }
#endif
}

// Level 1 writes the daily and slow logs. The single 3000 ms statement lands in both as the same
// line, and the 1 ms query lands in neither.
TEST_F(RunnerTest, LevelOneSkipsTheFullLog)
{
    ASSERT_TRUE(initSandbox(1));
    durations({3000, 1});
    DBExecute("UPDATE t_runner SET v = v + 1");
    RecordsetPtr rs;
    DBQuery(rs, "SELECT 1");
    EXPECT_EQ(logFiles(), QStringList({"SQLLog_1212.dat", "SQLLog_1212_slow.dat"}));
    EXPECT_EQ(logLines("SQLLog_1212.dat"), logLines("SQLLog_1212_slow.dat"));
}

// The clock is set before initSandbox, so the start-up day is 12 December. File names keep 1212
// after midnight while the full log's hour follows the clock (23, then 00), and each line's stamp
// shows the real date.
TEST_F(RunnerTest, MidnightKeepsTheStartUpDayButChangesTheHour)
{
    setNow(QDateTime(QDate(2026, 12, 12), QTime(23, 59, 58)));
    ASSERT_TRUE(initSandbox(2));
    // Both statements take 5 ms, below the threshold, so no slow file appears.
    durations({5, 5});
    setNow(QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59)));
    DBExecute("UPDATE t_runner SET v = v + 1");
    setNow(QDateTime(QDate(2026, 12, 13), QTime(0, 0, 1)));
    DBExecute("UPDATE t_runner SET v = v + 1");
    EXPECT_EQ(logFiles(),
              QStringList({"SQLLog_1212.dat", "SQLLog_1212_full_00.dat", "SQLLog_1212_full_23.dat"}));
    const QStringList daily = logLines("SQLLog_1212.dat");
    ASSERT_EQ(daily.size(), 2);
    EXPECT_TRUE(decoded(daily[0]).startsWith("261212235959\t"));
    EXPECT_TRUE(decoded(daily[1]).startsWith("261213000001\t"));
}

// A failed DBExecute returns 0 and shows the server's error box, 1146 for a missing table. A
// failed DBQuery returns -1 and leaves rs empty. Only the statement reaches the daily log, with -1
// as its count.
TEST_F(RunnerTest, FailingStatementReturnsZeroAndLogsMinusOne)
{
    ASSERT_TRUE(initSandbox(1));
    durations({10, 10});
    dialogs.expect();
    EXPECT_EQ(DBExecute("UPDATE no_such_table SET v = 1"), 0);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.startsWith("Error 1146 ("));
    dialogs.expect();
    RecordsetPtr rs;
    EXPECT_EQ(DBQuery(rs, "SELECT * FROM no_such_table"), -1);
    EXPECT_FALSE(rs);
    const QStringList daily = logLines("SQLLog_1212.dat");
    ASSERT_EQ(daily.size(), 1);
    EXPECT_TRUE(decoded(daily[0]).endsWith("UPDATE no_such_table SET v = 1;\t -> -1"));
    // Silent: no box, same result.
    EXPECT_EQ(DBExecute("UPDATE no_such_table SET v = 1", true), 0);
    // The count stays at 2 because the silent call adds no box.
    EXPECT_EQ(dialogs.count(), 2);
}

// A connection that cannot be had counts -1 like any failed statement, never 0.
TEST_F(RunnerTest, WithoutAServerConnectionCountsAreMinusOne)
{
    // Each case takes away the runner's connection in its own way; connectBoxes is the number of
    // boxes that step itself is expected to show.
    struct Case
    {
        const char* name;
        std::function<void()> loseConnection;
        int connectBoxes; // boxes shown before the statements run
    };
    const Case cases[] = {
        {"reconnect fails",
         [this] {
             ASSERT_TRUE(initSandbox(1));
             // With the stored password changed and the server thread killed, the next statement's
             // reconnect is refused with error 1045.
             g_Conn[0]->setPassword("no longer valid");
             ASSERT_TRUE(TestEnv::adminExec(QStringLiteral("KILL %1").arg(g_Conn[0]->thread_id())));
         },
         0},
        {"start-up connect failed",
         [] { EXPECT_FALSE(DBInit("127.0.0.1", "root", "wrong password", "app_admin", "", 1, "euckr")); }, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The previous case's connection and logs are removed, so each case's daily log starts
        // empty.
        DBClose();
        QDir(logFolder()).removeRecursively();
        for (int i = 0; i < k.connectBoxes; ++i)
            dialogs.expect();
        k.loseConnection();
        ASSERT_EQ(dialogs.count(), k.connectBoxes);
        dialogs.clear();

        dialogs.expect();
        dialogs.expect();
        durations({10, 10});
        RecordsetPtr rs;
        // Without a connection, DBQuery returns -1 while DBExecute returns 0, yet the statement's
        // log line records -1.
        EXPECT_EQ(DBQuery(rs, "SELECT v FROM t_runner"), -1);
        EXPECT_FALSE(rs);
        EXPECT_EQ(DBExecute("UPDATE t_runner SET v = v + 1"), 0);
        // Each statement shows the connect box of its failed reconnect and nothing else.
        ASSERT_EQ(dialogs.count(), 2);
        for (const auto& box : dialogs.boxes())
            EXPECT_TRUE(box.text.startsWith("Error 1045 ")) << box.text.toStdString();
        const QStringList daily = logLines("SQLLog_1212.dat");
        ASSERT_EQ(daily.size(), 1);
        EXPECT_TRUE(decoded(daily[0]).endsWith("UPDATE t_runner SET v = v + 1;\t -> -1"))
            << decoded(daily[0]).toStdString();
        dialogs.clear();
    }
    // The sum is still 1 + 2 + 3 = 6, so neither case's UPDATE reached the table.
    EXPECT_EQ(TestEnv::adminScalar("SELECT SUM(v) FROM app_admin.t_runner"), "6");
}

TEST_F(RunnerTest, SlowThresholdComesFromTheSettingsStore)
{
    // With an empty tick source the real clock is used, so the measured time of SLEEP(0.6), about
    // 0.6 seconds, is compared against the 0.5 threshold read from the settings store.
    Clock::setTickSource({}); // real time for this one
    ASSERT_TRUE(SaveSetting(AppTitle, "Config", "SQLSlowTime", "0.5"));
    ASSERT_TRUE(initSandbox(0));
    EXPECT_DOUBLE_EQ(g_SQLSlowTime, 0.5);
    RecordsetPtr rs;
    EXPECT_EQ(DBQuery(rs, "SELECT SLEEP(0.6)"), 1);
    EXPECT_EQ(DBQuery(rs, "SELECT 1"), 1);
    const QStringList slow = logLines("SQLLog_1212_slow.dat");
    ASSERT_EQ(slow.size(), 1);
    // A decoded line splits on tabs into four fields: stamp, seconds, statement and result.
    const QStringList fields = decoded(slow[0]).split('\t');
    ASSERT_EQ(fields.size(), 4);
    EXPECT_GE(fields[1].toDouble(), 0.5);
    EXPECT_EQ(fields[2], "SELECT SLEEP(0.6);");
}

// With the log folder removed, writing fails, but both statements still run and return 3, and the
// error box appears only once for the two of them.
TEST_F(RunnerTest, UnwritableLogKeepsTheResultAndIsReportedOnce)
{
    ASSERT_TRUE(initSandbox(1));
    ASSERT_TRUE(QDir(logFolder()).removeRecursively());
    durations({1, 1, 1});
    dialogs.expect();
    EXPECT_EQ(DBExecute("UPDATE t_runner SET v = v + 1"), 3);
    EXPECT_EQ(DBExecute("UPDATE t_runner SET v = v + 1"), 3);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().caption, AppTitle);
    EXPECT_TRUE(dialogs.last().text.startsWith("Error 76 (Path not found: "))
        << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.last().text.endsWith(") in procedure WriteSQLLog of Module modMySQL_Func"));
    // The starting 6 plus 3 from each UPDATE gives 12, which shows that the statements ran even
    // though their log could not be written.
    EXPECT_EQ(TestEnv::adminScalar("SELECT SUM(v) FROM app_admin.t_runner"), "12");

    // Once the folder is back the log works again, and a later failure is reported again.
    ASSERT_TRUE(QDir().mkpath(logFolder()));
    DBExecute("UPDATE t_runner SET v = v + 1");
    // Only the one statement run after the folder came back is in the new file.
    EXPECT_EQ(logLines("SQLLog_1212.dat").size(), 1);
    ASSERT_TRUE(QDir(logFolder()).removeRecursively());
    dialogs.expect();
    durations({1});
    DBExecute("UPDATE t_runner SET v = v + 1");
    EXPECT_EQ(dialogs.count(), 2);
}

// With no connection at all, DBExecute returns 0 and DBQuery returns -1, each with a box; the
// query's box is error 91 and names DBQuery.
TEST_F(RunnerTest, WithoutAConnectionStatementsFailWithABox)
{
    DBClose();
    dialogs.expect();
    EXPECT_EQ(DBExecute("UPDATE t_runner SET v = 1"), 0);
    dialogs.expect();
    RecordsetPtr rs;
    EXPECT_EQ(DBQuery(rs, "SELECT 1"), -1);
    ASSERT_EQ(dialogs.count(), 2);
    EXPECT_EQ(dialogs.texts()[1], "Error 91 (Object variable or With block variable not set) in procedure "
                                  "DBQuery of Module modMySQL_Func");
}

} // namespace
