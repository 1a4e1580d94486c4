// Many desks at once on one account database: each desk a process of its own running the real
// windows offscreen (search, block and unblock, block history, CSV export), as an operator works
// through a day, for a given time, against the sandbox or the sandbox's cluster.
//
//   bench_desks [--desks N] [--seconds S] [--think MS] [--hot-share P] [--kill-node]
//               [--statements] [--year-log ROWS [--without-log-index]] [--keep] [--data FILE]
//
// Each desk repeats a turn: it thinks (MS milliseconds on average, 5,000 by default: a quick
// operator, several times a real desk's pace, whose calls come with talk between), searches ten
// accounts by their user IDs and then blocks or unblocks one of them (45 %), opens and closes its
// block history (30 %) or saves the grid as CSV (10 %); every 25th turn it also searches a name
// that finds about 2,000 accounts. A share P of the turns (0.3) goes to four hot accounts that
// every desk changes, so that desks change an account another desk has just changed. Each desk
// writes its log rows under a name of its own (BENCH-DESK-001 and on, address 10.77.0.1 and on).
//
// It prints operations per second; the 50th, 95th and 99th percentiles of the search, the block
// and the history; the boxes the blocks ended in (another desk first, a conflict the server lost
// with its error number, a result not known yet and how it was settled); the reconnects; the
// connections each desk held and the server saw; the memory of each desk; and the audit of every
// change (bench/DeskAudit.h). Any mismatch names the account and the desk and fails the run.
//
// The desks block by the server's procedure, or with --statements by their own UPDATE and INSERT
// (as a site's desks built with ACCT_ACCOUNT_CHANGE=statements do), signed in with the sandbox's
// login that may send them.
//
// On the cluster (ACCT_SANDBOX_CLUSTER set, scripts/sandbox-db start --cluster), --kill-node kills
// node 1 a third of the way through and starts it again ten seconds later.
//
// --year-log ROWS first fills cs_admin_log with ROWS rows of a year (and the change tokens with a
// tenth as many), once: a later run finds them and keeps them; --keep keeps them and the accounts.
// --without-log-index drops the log's account index for the run (and puts it back after), to
// measure what the index saves. --data appends the run's percentiles to FILE, a line a run, for
// bench/plot-desks.gnuplot.
//
// Needs the sandbox (scripts/sandbox-db start --tls; ACCT_SANDBOX_DIR names another folder). Use a
// release build and a sandbox without --replica for figures.
#include "app/ChangeJournal.h"
#include "app/FrmMain.h"
#include "db/cMySQL.h"
#include "db/modMySQL_Func.h"
#include "forms/FrmFloatMsg.h"
#include "forms/ResponsiveWait.h"
#include "os/ProgramFolder.h"
#include "os/SettingsStore.h"
#include "os/Sockets.h"
#include "util/AppTitle.h"

#include "DeskAudit.h"
#include "DeskDriver.h"
#include "MariadbClient.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <unistd.h>
#include <vector>

#ifdef BENCH_SANITIZE
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" BENCH_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
#endif

namespace {

constexpr int Accounts = 20000;
constexpr int HotAccounts = 4;
constexpr int LargeEvery = 25;
const char* const Prefix = "bd";
const char* const YearHost = "YEAR-SEED";

QString userOf(int k)
{
    return QStringLiteral("%1%2").arg(QLatin1String(Prefix)).arg(k, 5, 10, QLatin1Char('0'));
}

QString deskName(int desk)
{
    return QStringLiteral("BENCH-DESK-%1").arg(desk, 3, 10, QLatin1Char('0'));
}

bool onCluster()
{
    return !qEnvironmentVariableIsEmpty("ACCT_SANDBOX_CLUSTER");
}

// The mariadb client as the administrator, on the sandbox's address or a node's. On the cluster
// its reads wait until the node has applied what the cluster committed before them.
bool mariadb(const QString& sql, QByteArray* output = nullptr,
             const QString& host = QStringLiteral("127.0.0.1"))
{
    const QString causal = onCluster() ? QStringLiteral("SET SESSION wsrep_sync_wait = 1;") : QString();
    return runMariadb({"--no-defaults", "-h" + host, "-P3306", "--default-character-set=utf8mb4", "-uroot",
                       "-pvqrtnzbkp4..", "-N", "--batch", "app_admin"},
                      (causal + sql).toUtf8(), false, output);
}

QList<QStringList> rowsOf(const QByteArray& output)
{
    QList<QStringList> rows;
    for (const QByteArray& line : output.split('\n'))
        if (!line.isEmpty())
            rows.append(QString::fromUtf8(line).split(QLatin1Char('\t')));
    return rows;
}

// ---------------------------------------------------------------------------------------------
// A desk: one process, one main window.

// The desk's own name and address, as another machine's would be; the rest is the system's.
class DeskSockets : public Sockets::Backend
{
  public:
    DeskSockets(int desk, Sockets::Backend& system)
        : m_name(deskName(desk).toLatin1()), m_system(system),
          m_address(QByteArray::fromRawData("\x0a\x4d", 2) + char(desk / 256) + char(desk % 256))
    {
    }
    int startup(std::uint16_t requested, Sockets::StartupInfo& info) override
    {
        return m_system.startup(requested, info);
    }
    int cleanup() override { return m_system.cleanup(); }
    int hostName(char* buffer, int size) override
    {
        if (size <= m_name.size())
            return -1;
        std::copy(m_name.begin(), m_name.end(), buffer);
        buffer[m_name.size()] = '\0';
        return 0;
    }
    int lastError() override { return m_system.lastError(); }
    std::optional<QList<QByteArray>> addresses(const QByteArray& host) override
    {
        if (host == m_name)
            return QList<QByteArray>{m_address};
        return m_system.addresses(host);
    }

  private:
    QByteArray m_name;
    Sockets::Backend& m_system;
    QByteArray m_address;
};

// Established TCP connections of this process to port 3306.
int serverConnections()
{
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        char target[64] = {};
        const ssize_t n =
            readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        const QByteArray t(target, n > 0 ? int(n) : 0);
        if (t.startsWith("socket:[") && t.endsWith(']'))
            inodes.insert(t.mid(8, t.size() - 9));
    }
    QFile tcp(QStringLiteral("/proc/self/net/tcp"));
    if (!tcp.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    for (const QByteArray& line : tcp.readAll().split('\n')) {
        // sl, local and remote address, state, ..., the socket's inode as the tenth field
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 9 && f[2].endsWith(":0CEA") && f[3] == "01" && inodes.contains(f[9]))
            ++count;
    }
    return count;
}

// The desk idle as the program is between commands: in its event loop, woken by nothing else.
void idle(qint64 ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// What a desk writes for the bench to read: one fact a line, its kind first, fields by TAB.
class Report
{
  public:
    void add(const QString& kind, const QStringList& fields)
    {
        m_lines += kind + QLatin1Char('\t') + fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    void time(const char* op, double ms)
    {
        add(QStringLiteral("op"), {QLatin1String(op), QString::number(ms, 'f', 2)});
    }
    bool write(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(m_lines.toUtf8()) >= 0;
    }

  private:
    QString m_lines;
};

// The boxes of a command, sorted into what the audit and the figures need.
void readBoxes(const QStringList& boxes, Report& report)
{
    static const QRegularExpression error(QStringLiteral("\\(Error (\\d+)\\)"));
    static const QRegularExpression settled(QStringLiteral("^(\\S+) \\[(차단|해제)\\] (.*)$"));
    for (const QString& box : boxes) {
        const QString text = box.section(QStringLiteral(": "), 1);
        QString kind;
        if (text.contains(QStringLiteral("결과를 확인하지 못했던 계정 변경을 서버에서 확인하였습니다."))) {
            kind = QStringLiteral("settled");
            for (const QString& line : text.split(QStringLiteral("\r\n"))) {
                const QRegularExpressionMatch m = settled.match(line);
                if (!m.hasMatch())
                    continue;
                const int value = DeskAudit::valueOf(m.captured(2));
                if (m.captured(3) == QStringLiteral("처리되었습니다."))
                    report.add(QStringLiteral("told"),
                               {m.captured(1), QString::number(value), QStringLiteral("settled")});
                report.add(QStringLiteral("settle"), {m.captured(1), m.captured(2), m.captured(3)});
            }
        } else if (text.contains(QStringLiteral("결과를 아직 알 수 없습니다"))) {
            kind = QStringLiteral("unknown");
        } else if (text.contains(QStringLiteral("다른 곳에서 이 계정을 먼저"))) {
            kind = QStringLiteral("first elsewhere");
        } else if (text.contains(QStringLiteral("다른 곳에서 이 계정이 먼저 변경되었습니다"))) {
            kind = QStringLiteral("changed elsewhere");
        } else if (text.contains(QStringLiteral("다른 곳에서 동시에 변경되어"))) {
            kind = QStringLiteral("refused");
        } else {
            kind = QStringLiteral("other");
        }
        const QRegularExpressionMatch e = error.match(text);
        report.add(QStringLiteral("box"), {kind, e.hasMatch() ? e.captured(1) : QString(),
                                           QString(text)
                                               .replace(QLatin1Char('\t'), QLatin1Char(' '))
                                               .replace(QStringLiteral("\r\n"), QStringLiteral(" / "))});
    }
}

struct DeskArgs
{
    int desk = 1;
    double seconds = 10;
    int thinkMs = 2000;
    double hotShare = 0.3;
    qint64 startAt = 0; // ms since the epoch
    QString reportPath;
    bool statements = false;
};

int runDesk(const DeskArgs& a)
{
    QTemporaryDir folder, settings, files;
    ProgramFolder::setOverride(folder.path());
    SettingsStore::setRoot(settings.path());
    AppTitle = QStringLiteral("bench");
    FrmMain::setProcessEnd([] {});
    if (a.statements) {
        // The desk's own UPDATE and INSERT: the sandbox's login that may send them (without TLS).
        FrmMain::setChangeWay(LostChange::Way::Statements);
        FrmMain::setAccountDbLogin(QStringLiteral("csdesk_plain"), QStringLiteral("sandbox-desk-4417"));
        cMySQL::SetTransportSecurity(cMySQL::Tls::Off);
    } else {
        FrmMain::setChangeWay(LostChange::Way::Procedure);
        cMySQL::SetTransportSecurity(cMySQL::Tls::Verify, DeskDriver::sandboxCa(BENCH_SOURCE_DIR));
    }
    cMySQL::SetCallRunner(ResponsiveWait::run);
    ResponsiveWait::setCaption(AppTitle);
    DeskSockets sockets(a.desk, Sockets::backend());
    Sockets::setBackend(&sockets);
    DeskDialogs dialogs;
    Report report;
    report.add(QStringLiteral("desk"), {deskName(a.desk)});
    QRandomGenerator random(quint32(a.desk * 7919 + a.startAt % 1000));

    int reconnects = 0, mostConnections = 0;
    int lastThread = 0;
    int watched = 0;
    const auto watchLink = [&] {
        cMySQL* link = modMySQL_Func::g_Conn[0].get();
        if (link && link->isConnected()) {
            const int thread = link->thread_id();
            if (lastThread != 0 && thread != lastThread)
                ++reconnects;
            lastThread = thread;
        }
        // The sockets of every process are listed to find this one's: not at every command.
        if (watched++ % 5 == 0)
            mostConnections = std::max(mostConnections, serverConnections());
    };

    bool ok = true;
    {
        FrmMain window;
        window.show();
        QApplication::setActiveWindow(&window);
        DeskDriver::settle();
        Desk desk(window, dialogs, files.filePath(QStringLiteral("grid.csv")), true);
        if (!desk.ready()) {
            report.add(QStringLiteral("failure"), {QStringLiteral("the window did not come up")});
            ok = false;
        }
        // The window's first search opens the link before the day begins.
        if (ok && !desk.search(userOf(0).chopped(1) + QLatin1Char('%'), 1, 20))
            report.add(QStringLiteral("failure"), {QStringLiteral("first search: ") + desk.failure()});
        readBoxes(dialogs.takeOthers(), report);
        watchLink();
        const qint64 wait = a.startAt - QDateTime::currentMSecsSinceEpoch();
        idle(wait);
        report.add(QStringLiteral("late"), {QString::number(std::max<qint64>(0, -wait))});

        const qint64 end =
            std::max(a.startAt, QDateTime::currentMSecsSinceEpoch()) + qint64(a.seconds * 1000);
        QElapsedTimer clock;
        for (int turn = 1; ok && QDateTime::currentMSecsSinceEpoch() < end; ++turn) {
            const double think = -std::log(1.0 - random.generateDouble()) * a.thinkMs;
            idle(qint64(std::min(think, double(end - QDateTime::currentMSecsSinceEpoch()))));
            if (QDateTime::currentMSecsSinceEpoch() >= end)
                break;
            if (turn % LargeEvery == 0) {
                clock.start();
                if (desk.search(QStringLiteral("한빛"), 1000, 1000000))
                    report.time("large", clock.nsecsElapsed() / 1e6);
                readBoxes(dialogs.takeOthers(), report);
            }
            // Ten accounts by their user IDs, the hot ones among the first ten.
            const bool hot = random.generateDouble() < a.hotShare;
            const int k = hot ? int(random.bounded(HotAccounts))
                              : HotAccounts + 6 + int(random.bounded(Accounts - 10 - HotAccounts));
            const QString account = userOf(k);
            clock.start();
            const bool found = desk.search(account.chopped(1) + QLatin1Char('%'), 1, 10);
            const double searchMs = clock.nsecsElapsed() / 1e6;
            readBoxes(dialogs.takeOthers(), report);
            watchLink();
            if (!found)
                continue;
            report.time("search", searchMs);
            const double what = random.generateDouble();
            if (what < 0.45) {
                Desk::Block b;
                clock.start();
                if (!desk.block(account, &b))
                    continue;
                const double ms = clock.nsecsElapsed() / 1e6;
                const QStringList boxes = dialogs.takeOthers();
                if (b.notice == QStringLiteral("차단 하였습니다.") ||
                    b.notice == QStringLiteral("해제 하였습니다."))
                    report.add(QStringLiteral("told"),
                               {account, QString::number(DeskAudit::valueOf(b.notice.left(2))),
                                QStringLiteral("notice")});
                report.add(QStringLiteral("block"),
                           {account, b.before, b.after,
                            b.notice.isEmpty() ? QStringLiteral("box") : QStringLiteral("notice")});
                report.time("block", ms);
                readBoxes(boxes, report);
            } else if (what < 0.75) {
                int shown = 0;
                clock.start();
                if (desk.history(account, 0, &shown))
                    report.time("history", clock.nsecsElapsed() / 1e6);
                readBoxes(dialogs.takeOthers(), report);
            } else if (what < 0.85) {
                clock.start();
                if (desk.exportCsv())
                    report.time("export", clock.nsecsElapsed() / 1e6);
                readBoxes(dialogs.takeOthers(), report);
            }
            watchLink();
        }
        // A last search settles what the journal still holds, as the operator's next command would.
        if (!ChangeJournal::entries().isEmpty()) {
            desk.search(userOf(0).chopped(1) + QLatin1Char('%'), 0, 20);
            readBoxes(dialogs.takeOthers(), report);
        }
        for (const LostChange::Change& c : ChangeJournal::entries())
            report.add(QStringLiteral("pending"),
                       {c.token, c.userId, QString::number(c.appId), QString::number(c.newValue)});
        window.close();
    }
    if (FrmFloatMsg* msg = FrmFloatMsg::loaded())
        msg->unload();
    DeskDriver::settle();
    cMySQL::SetCallRunner({});
    Sockets::setBackend(nullptr);
    report.add(QStringLiteral("reconnects"), {QString::number(reconnects)});
    report.add(QStringLiteral("connections"), {QString::number(mostConnections)});
    report.add(QStringLiteral("memory"), {QString::number(DeskDriver::statusValue("VmHWM")),
                                          QString::number(DeskDriver::statusValue("VmRSS"))});
    if (!report.write(a.reportPath)) {
        std::fprintf(stderr, "desk %d: cannot write %s\n", a.desk, qPrintable(a.reportPath));
        return 1;
    }
    return ok ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// The bench: the accounts, the desks, the figures and the audit.

QString cleanSql()
{
    return QStringLiteral(
               "DELETE FROM app_priv WHERE user_id LIKE '%1%%';"
               "DELETE FROM app_user WHERE user_id LIKE '%1%%';"
               "DELETE FROM cs_admin_log WHERE user_id LIKE '%1%%' AND loghost LIKE 'BENCH-DESK-%%';"
               "DELETE FROM cs_change_token WHERE user_id LIKE '%1%%' AND loghost LIKE 'BENCH-DESK-%%';")
        .arg(QLatin1String(Prefix));
}

// Twenty thousand accounts bd00000.., of the settlement class the window shows, each of one
// program; their names are a trading company's ("한빛상사 12"), one in ten of them 한빛. One in
// nine starts blocked.
QString seedSql()
{
    return cleanSql() +
           QStringLiteral(
               "INSERT INTO app_user (user_id, user_name) SELECT CONCAT('%1', LPAD(seq, 5, '0')),"
               "  CONCAT(ELT(1 + seq % 10, '한빛', '대한', '서울', '미래', '우리', '새한', '동양', '태평', "
               "'금강', '신성'),"
               "  '상사 ', seq) FROM seq_0_to_%2;"
               "INSERT INTO app_priv (app_id, user_id, limitdate, limituser, use_demo, app_dbsize, "
               "eorderlimit,"
               "  regdate, extlmtuser, pgoptions, app_active, bigo, monfee, smartapp1_users, smartapp2_users,"
               "  pda_r_use, bigo2)"
               " SELECT ELT(1 + seq % 3, 1, 2, 12), CONCAT('%1', LPAD(seq, 5, '0')),"
               "  DATE_FORMAT(CURDATE() + INTERVAL CAST(seq % 400 AS SIGNED) - 30 DAY, '%Y-%m-%d'),"
               "  1 + seq % 10, 0, seq * 37 % 200000, seq % 50, NOW() - INTERVAL seq % 3000 DAY,"
               "  seq % 4, LPAD(seq * 7919 % 100000000000000, 14, '0'), seq % 9 <> 0, '결제 확인 필요',"
               "  11000, 0, 0, 0, '로벤지사후불정산' FROM seq_0_to_%2;")
               .arg(QLatin1String(Prefix))
               .arg(Accounts - 1);
}

// A year of the log: `rows` rows over the past 365 days, a tenth of them of the bench's accounts
// (fifty-odd each), the rest of 900,000 other accounts; and a tenth as many change tokens. In
// batches of a million rows, so that no transaction grows without bound.
bool seedYear(qint64 rows)
{
    QByteArray out;
    if (!mariadb(QStringLiteral("SELECT COUNT(*) FROM cs_admin_log WHERE loghost = '%1'")
                     .arg(QLatin1String(YearHost)),
                 &out))
        return false;
    const qint64 have = out.trimmed().toLongLong();
    if (have == rows) {
        std::printf("the log holds its year already: %lld rows\n", rows);
        return true;
    }
    if (have != 0 && !mariadb(QStringLiteral("DELETE FROM cs_admin_log WHERE loghost = '%1';"
                                             "DELETE FROM cs_change_token WHERE loghost = '%1';")
                                  .arg(QLatin1String(YearHost))))
        return false;
    // Rows go in faster without the account index; it is made afterwards, at once (logIndex).
    if (!mariadb(QStringLiteral("ALTER TABLE cs_admin_log DROP INDEX IF EXISTS account")))
        return false;
    QElapsedTimer clock;
    clock.start();
    constexpr qint64 Batch = 1000000;
    for (qint64 from = 0; from < rows; from += Batch) {
        const qint64 to = std::min(rows, from + Batch) - 1;
        const QString sql =
            QStringLiteral(
                "INSERT INTO cs_admin_log (logtime, loghost, logip, user_id, logtype, bigo, app_id)"
                " SELECT NOW() - INTERVAL (31536000 - seq * 31536000 DIV %3) SECOND, '%1', '10.0.0.1',"
                "  IF(seq % 10 = 0, CONCAT('%2', LPAD(seq DIV 10 % %4, 5, '0')), CONCAT('yr', seq % 900000)),"
                "  9, IF(seq DIV 10 % 2 = 0, '차단', '해제'), IF(seq % 10 = 0, ELT(1 + seq DIV 10 % %4 % 3, "
                "1, 2, 12), 1)"
                " FROM seq_%5_to_%6;")
                .arg(QLatin1String(YearHost), QLatin1String(Prefix))
                .arg(rows)
                .arg(Accounts)
                .arg(from)
                .arg(to);
        if (!mariadb(sql))
            return false;
        std::printf("  log: %lld of %lld rows (%.0f s)\n", to + 1, rows, clock.elapsed() / 1000.0);
        std::fflush(stdout);
    }
    const qint64 tokens = rows / 10;
    for (qint64 from = 0; from < tokens; from += Batch) {
        const qint64 to = std::min(tokens, from + Batch) - 1;
        if (!mariadb(QStringLiteral(
                         "INSERT INTO cs_change_token (token, user_id, app_id, new_value, old_value, outcome,"
                         " logged, loghost, logip, writer, session_id, made_at)"
                         " SELECT MD5(CONCAT('year', seq)), CONCAT('yr', seq % 900000), 1, seq % 2,"
                         "  1 - seq % 2, 'changed', 1, '%1', '10.0.0.1', 'csdesk@10.0.0.1', 1,"
                         "  NOW() - INTERVAL (31536000 - seq * 31536000 DIV %2) SECOND FROM seq_%3_to_%4;")
                         .arg(QLatin1String(YearHost))
                         .arg(tokens)
                         .arg(from)
                         .arg(to)))
            return false;
    }
    std::printf("seeded a year: %lld log rows and %lld tokens in %.0f s\n", rows, tokens,
                clock.elapsed() / 1000.0);
    return true;
}

// The administrator's file that makes the log's account index.
QByteArray adminLogIndexSql()
{
    QFile file(QStringLiteral(BENCH_SOURCE_DIR "/scripts/sql/admin-log-index.sql"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The account index of the log there or not, made as the administrator makes it.
bool logIndex(bool present)
{
    QByteArray out;
    if (!mariadb(QStringLiteral(
                     "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = 'app_admin'"
                     " AND TABLE_NAME = 'cs_admin_log' AND INDEX_NAME = 'account'"),
                 &out))
        return false;
    const bool has = out.trimmed().toInt() > 0;
    if (has == present)
        return true;
    std::printf("%s the log's account index...\n", present ? "making" : "dropping");
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    const bool done = present ? mariadb(QString::fromUtf8(adminLogIndexSql()))
                              : mariadb(QStringLiteral("ALTER TABLE cs_admin_log DROP INDEX account"));
    std::printf("  %s in %.1f s\n", done ? "done" : "failed", clock.elapsed() / 1000.0);
    return done;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = size_t(std::ceil(p / 100.0 * double(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

struct Figures
{
    QMap<QString, std::vector<double>> times;
    QMap<QString, int> boxes;   // kind -> count
    QMap<QString, int> errors;  // error number -> count
    QMap<QString, int> settles; // how a result not known ended
    QStringList otherBoxes;
    int blocks = 0, notices = 0, reconnects = 0, mostConnections = 0, failures = 0;
    double connectionsSum = 0;
    std::vector<double> peakMiB, endMiB, lateMs;
};

// csdesk's sessions on each server, as the servers list them.
int serverSessions(const QStringList& hosts)
{
    int sessions = 0;
    for (const QString& host : hosts) {
        QByteArray out;
        if (mariadb(
                QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = 'csdesk'"),
                &out, host))
            sessions += out.trimmed().toInt();
    }
    return sessions;
}

bool sandboxNode(const QString& what, int node)
{
    QProcess script;
    script.start(QStringLiteral(BENCH_SOURCE_DIR "/scripts/sandbox-db"),
                 {QStringLiteral("node"), what, QString::number(node)});
    if (!script.waitForFinished(300000) || script.exitCode() != 0) {
        std::fprintf(stderr, "sandbox-db node %s %d failed: %s\n", qPrintable(what), node,
                     script.readAllStandardError().constData());
        return false;
    }
    return true;
}

int runBench(const QStringList& args)
{
    int desks = 4;
    double seconds = 30;
    int thinkMs = 5000;
    double hotShare = 0.3;
    bool killNode = false, keep = false, withoutIndex = false, statements = false;
    qint64 yearRows = 0;
    QString dataFile;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == "--desks")
            desks = std::clamp(next.toInt(), 1, 500), ++i;
        else if (a == "--seconds")
            seconds = std::max(1.0, next.toDouble()), ++i;
        else if (a == "--think")
            thinkMs = std::max(0, next.toInt()), ++i;
        else if (a == "--hot-share")
            hotShare = std::clamp(next.toDouble(), 0.0, 1.0), ++i;
        else if (a == "--year-log")
            yearRows = std::max(0LL, next.toLongLong()), ++i;
        else if (a == "--kill-node")
            killNode = true;
        else if (a == "--keep")
            keep = true;
        else if (a == "--without-log-index")
            withoutIndex = true;
        else if (a == "--data")
            dataFile = next, ++i;
        else if (a == "--statements")
            statements = true;
        else {
            std::fprintf(stderr, "bench_desks: unknown argument %s\n", qPrintable(a));
            return 2;
        }
    }
    const bool cluster = onCluster();
    if (killNode && !cluster) {
        std::fprintf(stderr, "bench_desks: --kill-node needs the cluster (ACCT_SANDBOX_CLUSTER)\n");
        return 2;
    }
    const QStringList servers =
        cluster ? QStringList{"127.0.0.11", "127.0.0.12", "127.0.0.13"} : QStringList{"127.0.0.1"};

    std::printf("seeding %d accounts...\n", Accounts);
    std::fflush(stdout);
    if (!mariadb(seedSql()) || (yearRows > 0 && !seedYear(yearRows)) || !logIndex(!withoutIndex))
        return 1;
    QByteArray out;
    if (!mariadb(QStringLiteral("SELECT user_id, app_id, app_active FROM app_priv WHERE user_id LIKE '%1%%'")
                     .arg(QLatin1String(Prefix)),
                 &out))
        return 1;
    QList<DeskAudit::Account> accounts;
    QHash<QString, qint64> appOf;
    for (const QStringList& r : rowsOf(out)) {
        accounts.append({r.value(0), r.value(1).toLongLong(), r.value(2).toInt(), r.value(2).toInt()});
        appOf.insert(r.value(0), r.value(1).toLongLong());
    }

    QTemporaryDir reports;
    // The desks' toolkit wants a runtime folder of the session's own.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(reports.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(reports.path()));
    }
    const qint64 startAt = QDateTime::currentMSecsSinceEpoch() + 3000 + 150 * desks;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int d = 1; d <= desks; ++d) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(QCoreApplication::applicationFilePath(),
                 {"--desk", QString::number(d), "--seconds", QString::number(seconds), "--think",
                  QString::number(thinkMs), "--hot-share", QString::number(hotShare), "--start-at",
                  QString::number(startAt), "--report",
                  reports.filePath(QStringLiteral("desk-%1.txt").arg(d)), "--way",
                  statements ? "statements" : "procedure"});
        processes.push_back(std::move(p));
    }
    std::printf(
        "%d desks for %.0f s (thinking %d ms on average, %.0f %% of the turns on %d hot accounts) on %s,"
        " changing accounts by %s\n",
        desks, seconds, thinkMs, hotShare * 100, HotAccounts, cluster ? "the cluster" : "one server",
        statements ? "their own statements" : "the server's procedure");
    std::fflush(stdout);

    // While they work: the servers' sessions of the desk login, and the node's death and return.
    int mostSessions = 0;
    double sessionsSum = 0;
    int sessionSamples = 0;
    bool killed = false, restarted = false;
    const qint64 killAt = startAt + qint64(seconds * 1000 / 3);
    const qint64 deadline = startAt + qint64(seconds * 1000) + 180000;
    for (;;) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const bool running = std::any_of(processes.begin(), processes.end(),
                                         [](const auto& p) { return p->state() != QProcess::NotRunning; });
        if (!running || now > deadline)
            break;
        if (killNode && !killed && now >= killAt) {
            std::printf("killing node 1 at %.1f s\n", (now - startAt) / 1000.0);
            std::fflush(stdout);
            killed = sandboxNode(QStringLiteral("kill"), 1);
            if (!killed)
                break;
        } else if (killed && !restarted && now >= killAt + 10000) {
            std::printf("starting node 1 again at %.1f s\n", (now - startAt) / 1000.0);
            std::fflush(stdout);
            restarted = sandboxNode(QStringLiteral("start"), 1);
            std::printf("node 1 back in the cluster at %.1f s\n",
                        (QDateTime::currentMSecsSinceEpoch() - startAt) / 1000.0);
            if (!restarted)
                break;
        } else if (now >= startAt) {
            const int sessions = serverSessions(killed && !restarted ? servers.mid(1) : servers);
            mostSessions = std::max(mostSessions, sessions);
            sessionsSum += sessions;
            ++sessionSamples;
        }
        for (auto& p : processes)
            p->waitForFinished(0);
        QThread::msleep(killed && !restarted ? 200 : 1000);
    }
    if (killed && !restarted && !sandboxNode(QStringLiteral("start"), 1))
        std::fprintf(stderr, "node 1 did not come back\n");

    Figures f;
    QList<DeskAudit::Change> told;
    QStringList pendingTokens;
    QHash<QString, DeskAudit::Change> pending;
    for (int d = 1; d <= desks; ++d) {
        QProcess& p = *processes[size_t(d - 1)];
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
            std::printf("desk %d did not end in time\n", d);
            ++f.failures;
        } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::printf("desk %d ended with %d\n", d, p.exitCode());
            ++f.failures;
        }
        QFile file(reports.filePath(QStringLiteral("desk-%1.txt").arg(d)));
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("desk %d left no report\n", d);
            ++f.failures;
            continue;
        }
        const QString name = deskName(d);
        for (const QString& line :
             QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList v = line.split(QLatin1Char('\t'));
            const QString& kind = v[0];
            if (kind == "op")
                f.times[v.value(1)].push_back(v.value(2).toDouble());
            else if (kind == "told")
                told.append({name, v.value(1), appOf.value(v.value(1)), v.value(2).toInt()});
            else if (kind == "block") {
                ++f.blocks;
                f.notices += v.value(4) == "notice";
            } else if (kind == "box") {
                ++f.boxes[v.value(1)];
                if (!v.value(2).isEmpty())
                    ++f.errors[v.value(2)];
                if (v.value(1) == "other" && f.otherBoxes.size() < 8)
                    f.otherBoxes << name + ": " + v.value(3).left(160);
            } else if (kind == "settle")
                ++f.settles[v.value(3)];
            else if (kind == "pending") {
                pendingTokens << v.value(1);
                pending.insert(v.value(1), {name, v.value(2), v.value(3).toLongLong(), v.value(4).toInt()});
            } else if (kind == "reconnects")
                f.reconnects += v.value(1).toInt();
            else if (kind == "connections") {
                f.mostConnections = std::max(f.mostConnections, v.value(1).toInt());
                f.connectionsSum += v.value(1).toInt();
            } else if (kind == "memory") {
                f.peakMiB.push_back(v.value(1).toDouble() / 1024);
                f.endMiB.push_back(v.value(2).toDouble() / 1024);
            } else if (kind == "late")
                f.lateMs.push_back(v.value(1).toDouble());
            else if (kind == "failure") {
                std::printf("desk %d: %s\n", d, qPrintable(v.value(1)));
                ++f.failures;
            }
        }
    }

    // What the server holds now.
    if (!mariadb(QStringLiteral("SELECT user_id, app_id, app_active FROM app_priv WHERE user_id LIKE '%1%%'")
                     .arg(QLatin1String(Prefix)),
                 &out))
        return 1;
    QHash<QString, int> last;
    for (const QStringList& r : rowsOf(out))
        last.insert(r.value(0), r.value(2).toInt());
    for (DeskAudit::Account& a : accounts)
        a.last = last.value(a.userId, -1);
    QList<DeskAudit::LogRow> rows;
    if (!mariadb(QStringLiteral("SELECT id, loghost, user_id, app_id, bigo FROM cs_admin_log"
                                " WHERE user_id LIKE '%1%%' AND loghost LIKE 'BENCH-DESK-%%'")
                     .arg(QLatin1String(Prefix)),
                 &out))
        return 1;
    for (const QStringList& r : rowsOf(out))
        rows.append({r.value(0).toLongLong(), r.value(1), r.value(2), r.value(3).toLongLong(), r.value(4)});
    QList<DeskAudit::Change> tokens;
    QHash<QString, QString> tokenOutcome;
    if (!mariadb(
            QStringLiteral("SELECT token, loghost, user_id, app_id, new_value, outcome FROM cs_change_token"
                           " WHERE user_id LIKE '%1%%' AND loghost LIKE 'BENCH-DESK-%%'")
                .arg(QLatin1String(Prefix)),
            &out))
        return 1;
    for (const QStringList& r : rowsOf(out)) {
        tokenOutcome.insert(r.value(0), r.value(5));
        if (r.value(5) == "changed")
            tokens.append({r.value(1), r.value(2), r.value(3).toLongLong(), r.value(4).toInt()});
    }
    // A change whose result no desk learnt: the server's token decides it.
    int pendingMade = 0;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        if (tokenOutcome.value(it.key()) == "changed") {
            told.append(it.value());
            ++pendingMade;
        }
    // The desks' own statements leave no tokens: then there is nothing to hold the rows against.
    const QList<DeskAudit::Mismatch> mismatches =
        DeskAudit::check(told, rows, accounts, statements ? nullptr : &tokens);

    // The figures.
    qint64 ops = 0;
    for (auto it = f.times.cbegin(); it != f.times.cend(); ++it)
        ops += qint64(it.value().size());
    std::printf("\n%-8s %7s %9s %9s %9s %9s\n", "step", "count", "p50 ms", "p95 ms", "p99 ms", "max ms");
    for (const char* step : {"search", "block", "history", "large", "export"}) {
        const std::vector<double>& t = f.times.value(QLatin1String(step));
        std::printf("%-8s %7zu %9.1f %9.1f %9.1f %9.1f\n", step, t.size(), percentile(t, 50),
                    percentile(t, 95), percentile(t, 99),
                    t.empty() ? 0.0 : *std::max_element(t.begin(), t.end()));
    }
    std::printf("operations: %lld in %.0f s, %.1f per second (%.2f per desk)\n", ops, seconds, ops / seconds,
                ops / seconds / desks);
    std::printf("blocks and unblocks: %d pressed, %d done at once (notice), %lld log rows\n", f.blocks,
                f.notices, qint64(rows.size()));
    QStringList boxes;
    for (auto it = f.boxes.cbegin(); it != f.boxes.cend(); ++it)
        boxes << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    std::printf("boxes: %s\n", boxes.isEmpty() ? "none" : qPrintable(boxes.join(", ")));
    QStringList errors;
    for (auto it = f.errors.cbegin(); it != f.errors.cend(); ++it)
        errors << QStringLiteral("%1 x %2").arg(it.key()).arg(it.value());
    std::printf("server errors in boxes: %s (1213: %d, each ended in a box saying the change was not made,"
                " the grid showing the server's state)\n",
                errors.isEmpty() ? "none" : qPrintable(errors.join(", ")),
                f.errors.value(QStringLiteral("1213")));
    QStringList settles;
    for (auto it = f.settles.cbegin(); it != f.settles.cend(); ++it)
        settles << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    std::printf(
        "results not known at once, settled later: %s; still open at the end: %lld (%d of them made, by"
        " their tokens)\n",
        settles.isEmpty() ? "none" : qPrintable(settles.join(", ")), qint64(pending.size()), pendingMade);
    for (const QString& b : std::as_const(f.otherBoxes))
        std::printf("  other box: %s\n", qPrintable(b));
    std::printf("reconnects: %d\n", f.reconnects);
    std::printf(
        "connections per desk: at most %d, %.2f on average at the end of a turn; the servers saw at most %d"
        " desk sessions (%.1f on average)\n",
        f.mostConnections, desks ? f.connectionsSum / desks : 0.0, mostSessions,
        sessionSamples ? sessionsSum / sessionSamples : 0.0);
    std::printf(
        "memory per desk: peak %.1f MiB on average (%.1f at most), %.1f MiB at the end\n",
        f.peakMiB.empty() ? 0.0 : std::accumulate(f.peakMiB.begin(), f.peakMiB.end(), 0.0) / f.peakMiB.size(),
        f.peakMiB.empty() ? 0.0 : *std::max_element(f.peakMiB.begin(), f.peakMiB.end()),
        f.endMiB.empty() ? 0.0 : std::accumulate(f.endMiB.begin(), f.endMiB.end(), 0.0) / f.endMiB.size());
    if (!f.lateMs.empty() && *std::max_element(f.lateMs.begin(), f.lateMs.end()) > 0)
        std::printf("desks that started late: the latest by %.0f ms\n",
                    *std::max_element(f.lateMs.begin(), f.lateMs.end()));
    std::printf(
        "audit: %lld changes told succeeded, %lld log rows, %lld made by their tokens; %lld mismatches\n",
        qint64(told.size()), qint64(rows.size()), qint64(tokens.size()), qint64(mismatches.size()));
    for (const DeskAudit::Mismatch& m : mismatches)
        std::printf("  MISMATCH %s%s: %s\n", qPrintable(m.account),
                    m.desk.isEmpty() ? ""
                                     : qPrintable(QStringLiteral(" (desk ") + m.desk + QStringLiteral(")")),
                    qPrintable(m.what));
    if (!dataFile.isEmpty()) {
        // One line a run for bench/plot-desks.gnuplot.
        QFile data(dataFile);
        const bool fresh = !data.exists();
        if (data.open(QIODevice::Append | QIODevice::Text)) {
            QString line;
            if (fresh)
                line += QStringLiteral(
                    "# where desks ops_s search_p50 search_p95 search_p99 block_p50 block_p95 block_p99"
                    " history_p50 history_p95 history_p99 mismatches\n");
            line += QStringLiteral("%1 %2 %3")
                        .arg(cluster ? (killNode ? "cluster-kill" : "cluster") : "one")
                        .arg(desks)
                        .arg(ops / seconds, 0, 'f', 1);
            for (const char* step : {"search", "block", "history"}) {
                const std::vector<double>& t = f.times.value(QLatin1String(step));
                for (double p : {50.0, 95.0, 99.0})
                    line += QStringLiteral(" %1").arg(percentile(t, p), 0, 'f', 1);
            }
            line += QStringLiteral(" %1\n").arg(mismatches.size());
            data.write(line.toUtf8());
        }
    }
    if (!keep && !mariadb(cleanSql()))
        return 1;
    if (withoutIndex && !logIndex(true))
        return 1;
    const bool ok = mismatches.isEmpty() && f.failures == 0 && (!killNode || restarted);
    std::printf("%s\n", ok ? "desks: ok" : "desks: FAILED");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.value(1) != QLatin1String("--desk")) {
        QCoreApplication app(argc, argv);
        return runBench(args);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DeskDriver::quietOffscreenNotes();
    DeskArgs a;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--desk")
            a.desk = args[i + 1].toInt();
        else if (args[i] == "--seconds")
            a.seconds = args[i + 1].toDouble();
        else if (args[i] == "--think")
            a.thinkMs = args[i + 1].toInt();
        else if (args[i] == "--hot-share")
            a.hotShare = args[i + 1].toDouble();
        else if (args[i] == "--start-at")
            a.startAt = args[i + 1].toLongLong();
        else if (args[i] == "--report")
            a.reportPath = args[i + 1];
        else if (args[i] == "--way")
            a.statements = args[i + 1] == QLatin1String("statements");
    }
    return runDesk(a);
}
