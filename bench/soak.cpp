// A desk's working day against the sandbox, round after round, with the real windows offscreen,
// watching the process for what a long day leaves behind. Each round searches three ways (a few
// rows, nothing, tens of thousands of rows), finds a cell in the large grid, blocks and unblocks
// one account (its question answered yes, the notice that follows closed with Enter), opens and
// closes that account's block history, saves the grid as CSV to a temporary file, and saves the
// window's layout (a column width and the placement).
//
//   bench_soak [--rounds N] [--keep] [--without STEP,...]
//
// Every 100 rounds (and before the first) it prints the resident memory, the open files and the
// threads. At the end it prints how fast the memory grew from round 200 on (the least-squares
// slope over those samples, per 1,000 rounds) and whether files and threads stayed flat, and
// checks that the administrator log got one row for each block and each unblock. It exits
// non-zero when the memory grew by 1 MiB or more per 1,000 rounds, when files or threads grew,
// when the log rows do not match, or when any step went wrong.
//
// Needs the sandbox (scripts/sandbox-db start --tls; ACCT_SANDBOX_DIR names another folder).
// Seeds 60,000 accounts named soak1.. with Korean names, about half of them trading
// companies ("상사"), and removes them and their log rows afterwards unless --keep is given.
//
// Leaks: built with ACCT_SANITIZE (AddressSanitizer with LeakSanitizer), the program reads the
// project's suppressions (tests/support/lsan.supp) by itself and reports leaks when it ends; the
// memory figures of such a build say little (the sanitizer holds freed memory back), so only files
// and threads are judged there:
//   cmake -S . -B build/soak-asan -DACCT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug ...
//   build/soak-asan/bench/bench_soak --rounds 50
#include "app/FrmMain.h"
#include "db/cMySQL.h"
#include "forms/FrmFloatMsg.h"
#include "forms/ResponsiveWait.h"
#include "os/ProgramFolder.h"
#include "os/SettingsStore.h"
#include "util/AppTitle.h"

#include "DeskDriver.h"
#include "MariadbClient.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

#ifdef BENCH_SANITIZE
// The project's known allocations of system libraries, without the caller's environment.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" BENCH_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
#endif

using DeskDriver::settle;

namespace {

constexpr int Accounts = 60000;
constexpr int SampleEvery = 100;
// Samples from this round on judge the growth: the first rounds fill caches and pools.
constexpr int SteadyFrom = 200;
constexpr double MaxGrowthMiBPer1000 = 1.0;
// The large grid is saved as CSV this often; the small one every round.
constexpr int LargeCsvEvery = 10;

// The mariadb client as the administrator, reading SQL from its input.
bool mariadb(const QString& sql, QByteArray* output = nullptr)
{
    return runMariadb({"--no-defaults", "-h127.0.0.1", "-P3306", "--default-character-set=utf8mb4", "-uroot",
                       "-pvqrtnzbkp4..", "-N", "app_admin"},
                      sql.toUtf8(), false, output);
}

const char* const CleanSql = "DELETE FROM app_priv WHERE user_id LIKE 'soak%';"
                             "DELETE FROM app_user WHERE user_id LIKE 'soak%';"
                             "DELETE FROM cs_admin_log WHERE user_id LIKE 'soak%';";

// Names as an account table holds them: of every 20 accounts 16 Hangul (companies and people), 2
// ASCII and 2 mixed; the even ones are trading companies whose name holds "상사" but for the
// ASCII ones, so "상사" finds about 45 % of the rows. One account in 25 is of another settlement
// class, one in 9 is blocked. Memos are Korean sentences.
QString seedSql(int accounts)
{
    const QString stem = QStringLiteral(
        "ELT(1 + (seq DIV 2) % 12, '한빛', '대한', '서울', '미래', '우리', '새한', '동양', '태평', '금강', "
        "'신성', '청솔', '다온')");
    const QString person = QStringLiteral(
        "CONCAT(ELT(1 + (seq DIV 7) % 10, '김', '이', '박', '최', '정', '강', '조', '윤', '장', '임'), "
        "ELT(1 + (seq DIV 3) % 10, '민준', '서연', '도윤', '지우', '하준', '서윤', '주원', '하은', '지호', "
        "'수아'))");
    const QString name =
        QStringLiteral(
            "CASE WHEN (seq DIV 2) % 10 = 8 THEN CONCAT(ELT(1 + seq % 4, 'Hanbit Trading', "
            "'Seoul Foods', 'Mirae Tech', 'Daehan Logis'), ' ', seq % 1000)"
            " WHEN (seq DIV 2) % 10 = 9 THEN CONCAT('(주)', %1, IF(seq % 2 = 0, ' ABC상사', ' Korea'), "
            "' ', seq % 100, '호점')"
            " WHEN seq % 2 = 0 THEN CONCAT(IF(seq % 3 = 0, '(주)', ''), %1, '상사', "
            "IF(seq % 5 = 0, ' 본점', ''))"
            " WHEN seq % 4 = 1 THEN %2"
            " ELSE CONCAT(%1, ELT(1 + seq % 5, '식품', '유통', '상회', '물산', '전자')) END")
            .arg(stem, person);
    const QString memo = QStringLiteral(
        "ELT(1 + seq % 8, '결제 확인 필요', '담당자 변경 요청 (전화 상담)', '재계약 예정, 단가 협의 중', "
        "'미수금 정리 완료', '지사 이관 요청', '사용자 추가 문의: 스마트앱 2대', '세금계산서 재발행 요청함', "
        "'')");
    return QString::fromLatin1(CleanSql) +
           QStringLiteral("INSERT INTO app_user (user_id, user_name) SELECT CONCAT('soak', seq), %2 "
                          "FROM seq_1_to_%1;")
               .arg(accounts)
               .arg(name) +
           QStringLiteral(
               "INSERT INTO app_priv (app_id, user_id, limitdate, limituser, use_demo, app_dbsize, "
               "eorderlimit,"
               "  regdate, extlmtuser, pgoptions, app_active, bigo, monfee, smartapp1_users, smartapp2_users,"
               "  pda_r_use, bigo2)"
               " SELECT ELT(1 + seq % 3, 1, 2, 12), CONCAT('soak', seq),"
               "  DATE_FORMAT(CURDATE() + INTERVAL CAST(seq % 400 AS SIGNED) - 30 DAY, '%Y-%m-%d'),"
               "  1 + seq % 10, seq % 5 = 0, seq * 37 % 200000, seq % 50, NOW() - INTERVAL seq % 3000 DAY,"
               "  seq % 4, LPAD(seq * 7919 % 100000000000000, 14, '0'), seq % 9 <> 0, %2,"
               "  11000 * (1 + seq % 5), seq % 3, seq % 2, seq % 2,"
               "  IF(seq % 25 = 0, '일반정산', '로벤지사후불정산') FROM seq_1_to_%1;")
               .arg(accounts)
               .arg(memo);
}

// The searches of a round. The large ones each find 10,000 rows or more of 60,000 accounts.
const QStringList LargeSearches = {QStringLiteral("상사"), QStringLiteral("soak1%"), QStringLiteral("(주)%"),
                                   QStringLiteral("soak4%")};
constexpr int LargeRows = 10000;

// The account of a round: soak1000..soak5999, each once in 5,000 rounds, of the settlement class
// the window shows. "soak1234%" then finds it and ten others.
int accountOf(int round)
{
    int k = 1000 + (round * 37) % 5000;
    if (k % 25 == 0)
        ++k;
    return k;
}

struct Sample
{
    int round;
    double rssMiB;
    int files;
    int threads;
    double seconds;
    double heapMiB; // what the allocator has handed out and not got back
};

int openFiles()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

Sample takeSample(int round, const QElapsedTimer& clock)
{
    settle();
    const struct mallinfo2 heap = mallinfo2();
    Sample s{round,
             DeskDriver::statusValue("VmRSS") / 1024.0,
             openFiles(),
             int(DeskDriver::statusValue("Threads")),
             clock.nsecsElapsed() / 1e9,
             (heap.uordblks + heap.hblkhd) / 1048576.0};
    std::printf("%6d %9.1f %6d %8d %9.1f %9.2f\n", s.round, s.rssMiB, s.files, s.threads, s.seconds,
                s.heapMiB);
    std::fflush(stdout);
    return s;
}

// MiB per 1,000 rounds, the least-squares slope over the samples.
double growthPer1000(const std::vector<Sample>& samples)
{
    const double n = double(samples.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample& s : samples) {
        sx += s.round;
        sy += s.rssMiB;
        sxx += double(s.round) * s.round;
        sxy += s.round * s.rssMiB;
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : 1000 * (n * sxy - sx * sy) / d;
}

// Steps left out (--without), to tell which of them makes something grow.
QStringList g_without;
const QStringList Steps = {"large", "find", "empty", "block", "history", "csv", "layout"};

bool with(const char* step)
{
    return !g_without.contains(QLatin1String(step));
}

// One round of the day; false with the desk's failure when a step went wrong.
bool runRound(Desk& desk, int n)
{
    const QString account = QStringLiteral("soak%1").arg(accountOf(n));
    if (with("large")) {
        if (!desk.search(LargeSearches[n % LargeSearches.size()], LargeRows, 1000000) ||
            (with("find") && !desk.findMiddleRow()) ||
            (with("csv") && n % LargeCsvEvery == 0 && !desk.exportCsv()))
            return false;
    }
    return (!with("empty") || desk.search(QStringLiteral("=soak-none-%1").arg(n), 0, 0)) &&
           desk.search(account + QLatin1Char('%'), 1, 20) &&
           (!with("block") || desk.blockAndUnblock(account)) &&
           (!with("history") || desk.history(account, with("block") ? 2 : 0)) &&
           (!with("csv") || desk.exportCsv()) && (!with("layout") || desk.saveLayout(n));
}

// The administrator log: one row for each block and one for each unblock of the soak's accounts.
bool checkLogRows(int rounds)
{
    QByteArray out;
    if (!mariadb(
            QStringLiteral("SELECT COUNT(*), COALESCE(SUM(bigo = '차단'), 0), COALESCE(SUM(bigo = '해제'), 0)"
                           " FROM cs_admin_log WHERE user_id LIKE 'soak%' AND logtype = 9;"),
            &out))
        return false;
    const QList<QByteArray> counts = out.trimmed().split('\t');
    const int rows = counts.value(0).toInt(), blocks = counts.value(1).toInt(),
              unblocks = counts.value(2).toInt();
    const bool ok = rows == 2 * rounds && blocks == rounds && unblocks == rounds;
    std::printf("log rows: %d (%d 차단, %d 해제), expected %d: %s\n", rows, blocks, unblocks, 2 * rounds,
                ok ? "ok" : "WRONG");
    return ok;
}

// Prints the growth from SteadyFrom on; false when memory, files or threads grew.
bool judge(const std::vector<Sample>& samples, bool judgeMemory)
{
    std::vector<Sample> steady;
    for (const Sample& s : samples)
        if (s.round >= SteadyFrom)
            steady.push_back(s);
    if (steady.size() < 2) {
        std::printf("growth: too few samples from round %d on (run %d rounds or more)\n", SteadyFrom,
                    SteadyFrom + SampleEvery);
        return true;
    }
    bool ok = true;
    const double growth = growthPer1000(steady);
    const bool memoryOk = growth < MaxGrowthMiBPer1000;
    std::printf("RSS from round %d: %+.2f MiB per 1,000 rounds (%zu samples, %.1f -> %.1f MiB)%s\n",
                SteadyFrom, growth, steady.size(), steady.front().rssMiB, steady.back().rssMiB,
                !judgeMemory ? " (sanitizer build: not judged)"
                : memoryOk   ? ""
                             : ": GROWS");
    ok = ok && (memoryOk || !judgeMemory);
    const auto flat = [&](const char* what, int Sample::*value) {
        int most = steady.front().*value;
        for (const Sample& s : steady)
            most = std::max(most, s.*value);
        const bool stayed = most <= steady.front().*value;
        std::printf("%s from round %d: %d -> %d (most %d): %s\n", what, SteadyFrom, steady.front().*value,
                    steady.back().*value, most, stayed ? "flat" : "GREW");
        return stayed;
    };
    ok = flat("open files", &Sample::files) && ok;
    ok = flat("threads", &Sample::threads) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DeskDriver::quietOffscreenNotes();
    int rounds = 2000;
    bool keep = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--rounds" && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == "--keep")
            keep = true;
        else if (args[i] == "--without" && i + 1 < args.size())
            g_without = args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    for (const QString& step : std::as_const(g_without)) {
        if (!Steps.contains(step)) {
            std::fprintf(stderr, "--without: no step %s (steps: %s)\n", qPrintable(step),
                         qPrintable(Steps.join(QLatin1Char(','))));
            return 2;
        }
    }
#ifdef BENCH_SANITIZE
    const bool judgeMemory = false;
#else
    const bool judgeMemory = true;
#endif

    std::printf("seeding %d accounts...\n", Accounts);
    std::fflush(stdout);
    if (!mariadb(seedSql(Accounts)))
        return 1;

    QTemporaryDir folder, settings, files;
    ProgramFolder::setOverride(folder.path());
    SettingsStore::setRoot(settings.path());
    AppTitle = QStringLiteral("bench");
    FrmMain::setProcessEnd([] {});
    cMySQL::SetTransportSecurity(cMySQL::Tls::Verify, DeskDriver::sandboxCa(BENCH_SOURCE_DIR));
    // Waits on the server run as the program's do: on a thread of their own.
    cMySQL::SetCallRunner(ResponsiveWait::run);
    ResponsiveWait::setCaption(AppTitle);
    DeskDialogs dialogs;

    bool ok = true;
    std::vector<Sample> samples;
    int done = 0;
    QElapsedTimer clock;
    {
        FrmMain window;
        window.show();
        QApplication::setActiveWindow(&window);
        settle();
        Desk desk(window, dialogs, files.filePath(QStringLiteral("grid.csv")));
        if (!desk.ready() || !dialogs.others().isEmpty()) {
            std::fprintf(stderr, "the window did not come up: %s\n",
                         qPrintable(dialogs.others().value(0, QStringLiteral("controls missing"))));
            ok = false;
        }
        std::printf("%6s %9s %6s %8s %9s %9s\n", "round", "RSS MiB", "files", "threads", "seconds",
                    "heap MiB");
        clock.start();
        if (ok)
            samples.push_back(takeSample(0, clock));
        while (ok && done < rounds) {
            ++done;
            if (!runRound(desk, done)) {
                std::fprintf(stderr, "round %d: %s\n", done, qPrintable(desk.failure()));
                ok = false;
                break;
            }
            if (done % SampleEvery == 0)
                samples.push_back(takeSample(done, clock));
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        std::printf("%d rounds in %.1f s, %.0f ms a round\n", done, seconds,
                    1000 * seconds / std::max(done, 1));
        window.close();
    }
    if (FrmFloatMsg* msg = FrmFloatMsg::loaded())
        msg->unload();
    settle();
    cMySQL::SetCallRunner({});

    const bool steady = judge(samples, judgeMemory);
    // A round that broke off leaves its account half changed: the rows are not worth counting then.
    const bool logged = ok && checkLogRows(with("block") ? done : 0);
    ok = ok && steady && logged;
    std::printf("questions answered: %d; other boxes: %d\n", dialogs.questions(),
                int(dialogs.others().size()));
    if (!keep)
        mariadb(QString::fromLatin1(CleanSql));
    std::printf("%s\n", ok ? "soak: ok" : "soak: FAILED");
    return ok ? 0 : 1;
}
