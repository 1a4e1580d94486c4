// Opening the account database, the components check and the log housekeeping.
#include "DbFixture.h"

#include "os/SettingsStore.h"
#include "util/AppTitle.h"

#include <QDir>
#include <QFile>

using namespace modMySQL_Func;
using Dialogs::Answer;

namespace {

// Creates or empties the file with a short body, so that the log housekeeping has a file to delete
// or keep; if the open fails, the calling test fails and the path is printed.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("old\r\n");
}

class DBInitTest : public DbFixture
{
  protected:
    QString setting(const QString& key) { return GetSetting(AppTitle, "Config", key, "<none>"); }
};

TEST_F(DBInitTest, ComponentVersionCheck)
{
    // A version of 1.5 or an empty one fails the check, while 2.8 and the longer dotted versions
    // pass.
    struct Case
    {
        QString version;
        bool passes;
    } cases[] = {{"1.5", false}, {"", false}, {"2.8", true}, {"2.81.1117.0", true}, {"6.0.6001.18000", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        // Both lambdas capture this iteration's locals by reference, so they are replaced before
        // those locals go out of scope.
        setMDACVersionSource([&] { return c.version; });
        QStringList opened;
        setUrlOpener([&](const QString& url) { opened << url; });
        // A failed check asks a question, so its No answer is queued before the call and the
        // recorded box is inspected afterwards.
        if (!c.passes)
            dialogs.expect(Answer::No);
        EXPECT_EQ(initSandbox(), c.passes);
        EXPECT_EQ(g_Conn[0] != nullptr, c.passes);
        if (!c.passes) {
            ASSERT_EQ(dialogs.count(), 1);
            const auto& box = dialogs.last();
            EXPECT_EQ(box.caption, "MDAC누락");
            EXPECT_EQ(box.icon, Dialogs::Icon::Question);
            EXPECT_EQ(box.buttons, Dialogs::Buttons::YesNo);
            EXPECT_EQ(
                box.text,
                "MDAC(Microsoft Data Access Components)가 설치 되어 있지 않거나 버전이 낮습니다.(현재Ver:" +
                    c.version +
                    ")\r\n당사 홈페이지에서 다운로드하여 설치하세요.\r\n지금 다운로드 하시겠습니까?");
            EXPECT_TRUE(opened.isEmpty());
            // A failed check stops before any log housekeeping, so no folder is made and
            // SQLLogLast stays unwritten.
            EXPECT_FALSE(QDir(logFolder()).exists());
            EXPECT_EQ(setting("SQLLogLast"), "<none>");
        }
        // Clearing the boxes and closing between cases keeps each case's box count at one and
        // starts the next case with g_Conn[0] null.
        dialogs.clear();
        DBClose();
    }

    // Yes opens the download page, and still nothing is connected.
    setMDACVersionSource([] { return QStringLiteral("1.5"); });
    QStringList opened;
    setUrlOpener([&](const QString& url) { opened << url; });
    dialogs.expect(Answer::Yes);
    EXPECT_FALSE(initSandbox());
    EXPECT_EQ(opened.size(), 1);
    EXPECT_FALSE(g_Conn[0]);
}

TEST_F(DBInitTest, ThisPlatformPassesTheCheckWithTheRecordsetsOwnVersion)
{
    // Only the first three characters are read as a number, so "6.0.6001.18000" counts as 6.0.
    EXPECT_GE(GetMDACVersion().left(3).toDouble(), 2.0);
    EXPECT_TRUE(initSandbox());
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(DBInitTest, FirstStartEverCreatesTheLogFolder)
{
    ASSERT_TRUE(initSandbox());
    EXPECT_TRUE(QDir(logFolder()).exists());
    // The three log names carry the month and day of the stored setting, 1212. The full-log name
    // is only a prefix ending in an underscore, with further parts appended later.
    EXPECT_EQ(setting("SQLLogLast"), "2026-12-12");
    EXPECT_EQ(g_SQLLogFile, logFolder() + "/SQLLog_1212.dat");
    EXPECT_EQ(g_SQLFullLogPrefix, logFolder() + "/SQLLog_1212_full_");
    EXPECT_EQ(g_SQLSlowLogFile, logFolder() + "/SQLLog_1212_slow.dat");
}

TEST_F(DBInitTest, FirstStartOfADayClearsThatDayOfAnEarlierYearOnly)
{
    // SQLLogLast is set one day back so that this start counts as the day's first. The folder
    // holds files of that month and day, files of neighbouring days and an unrelated file.
    ASSERT_TRUE(QDir().mkpath(logFolder()));
    const QStringList old = {"SQLLog_1212.dat", "SQLLog_1212_slow.dat", "SQLLog_1212_full_00.dat",
                             "SQLLog_1212_full_23.dat"};
    const QStringList kept = {"SQLLog_1211.dat", "SQLLog_1211_full_10.dat", "SQLLog_1213_slow.dat",
                              "notes.txt"};
    for (const QString& name : old + kept)
        touch(logFolder() + "/" + name);
    ASSERT_TRUE(SaveSetting(AppTitle, "Config", "SQLLogLast", "2026-12-11"));

    ASSERT_TRUE(initSandbox());
    QStringList expected = kept;
    expected.sort();
    // Each SQLLog file of that month and day goes, whatever its suffix, while other days and
    // notes.txt stay.
    EXPECT_EQ(logFiles(), expected);
    EXPECT_EQ(setting("SQLLogLast"), "2026-12-12");

    // A second start the same day deletes nothing.
    DBClose();
    // The same files are planted again after SQLLogLast already holds today, so a later start
    // deletes nothing.
    for (const QString& name : old)
        touch(logFolder() + "/" + name);
    ASSERT_TRUE(initSandbox());
    EXPECT_EQ(logFiles().size(), old.size() + kept.size());
}

TEST_F(DBInitTest, ConnectFailureStillPreparesTheLogs)
{
    dialogs.expect();
    // A refused login still shows one box and makes the log folder, and g_Conn[0] stays allocated.
    EXPECT_FALSE(DBInit("127.0.0.1", "root", "wrong password", "app_admin", "", 0, "euckr"));
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(QDir(logFolder()).exists());
    EXPECT_TRUE(g_Conn[0]);
}

TEST_F(DBInitTest, UnusableLogFolderIsReportedAndTheConnectionKept)
{
    // The file blocks the folder's creation, and the error is reported in a box while init still
    // returns true.
    touch(logFolder()); // a file where the folder should be
    dialogs.expect();
    EXPECT_TRUE(initSandbox());
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.startsWith("Error 75 (Path/File access error: "));
    EXPECT_TRUE(dialogs.last().text.endsWith(") in procedure DBInit of Module modMySQL_Func"));
}

TEST_F(DBInitTest, SecondHost)
{
    // The same host opens no second connection.
    ASSERT_TRUE(initSandbox(0, TestEnv::sandboxHost()));
    // Giving the first host again as the second one leaves g_ConnIndex at 0 and g_Conn[1] unmade.
    EXPECT_EQ(g_ConnIndex, 0);
    EXPECT_FALSE(g_Conn[1]);
    DBClose();

    // Another host would become the query connection; its connect result is the result. Down
    // (nothing listens there), it is named in the connect box and the queries go to the first host.
    dialogs.expect();
    EXPECT_FALSE(initSandbox(0, "127.0.0.3"));
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.startsWith("Error 2003 ")) << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.last().text.contains("127.0.0.3"));
    EXPECT_TRUE(dialogs.last().text.contains("인터넷이 연결되어 있는지 확인 해 주세요."));
    EXPECT_EQ(g_ConnIndex, 0);
    EXPECT_FALSE(g_Conn[1]);
    EXPECT_TRUE(g_Conn[0]->isConnected());
    RecordsetPtr rs;
    // The four app rows come back through g_Conn[0] with no box beyond the connect one.
    EXPECT_EQ(DBQuery(rs, "SELECT app_id FROM app"), 4);
    EXPECT_EQ(dialogs.count(), 1);
}

TEST_F(DBInitTest, CloseTwiceAndMemFree)
{
    ASSERT_TRUE(initSandbox());
    // With memory freeing on, the connection keeps no rows after DBQuery, yet the returned
    // recordset still holds all four.
    DBSetMemFree(true);
    RecordsetPtr rs;
    EXPECT_EQ(DBQuery(rs, "SELECT app_id FROM app"), 4);
    EXPECT_EQ(g_Conn[0]->num_rows(), 0); // released right after the query
    EXPECT_EQ(rs->RecordCount(), 4);
    DBClose();
    // A second close on closed connections leaves both slots null without failing.
    DBClose();
    EXPECT_FALSE(g_Conn[0]);
    EXPECT_FALSE(g_Conn[1]);
}

} // namespace
