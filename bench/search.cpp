// Times the account search against the sandbox: the mariadb command-line
// client fetching the search statement to /dev/null (the floor), and the
// program's own search from the Enter key in txtUser to the grid filled and
// painted once. Prints both, their ratio and the peak resident memory.
// Then, on an X display (DISPLAY set; Xvfb will do), times the program's start:
// from starting the program to its sign-in dialog mapped on screen, with the
// update server on loopback offering nothing newer.
//
//   bench_search [--accounts N] [--runs N] [--keep] [--legacy] [--ascii]
//                [--signin-only] [--no-signin]
//   bench_search --scale [--sizes 10000,200000,1000000] [--plot FILE.png] [--runs N]
//                [--keep] [--legacy] [--ascii]
//
// --scale measures the search at each size in turn, each in a process of its own (this program
// again, with --accounts N --row, and --grid-ops for the largest), so that the peak memory of
// one size says nothing about the next. On the largest it also times the grid's own work on the
// filled grid: a header click's sort, the find dialog's search and paging through the rows. It
// prints a table and writes it to FILE.dat beside the plot (default bench-scale.png in the
// working folder), which gnuplot draws (bench/plot-scale.gnuplot) when it is installed.
//
// --legacy expects the sandbox in its legacy mode (scripts/sandbox-db start --tls
// --legacy): the program's session is then euckr and every Korean cell goes
// through the CP949 codec; the client fetches in euckr too.
//
// Seeds N accounts (default 200000) into the sandbox started by
// scripts/sandbox-db, and removes them afterwards unless --keep is given. The
// names are mostly Hangul, some ASCII, a few mixed, the memos Korean; about half
// the rows match the search "상사". --ascii seeds the older, ASCII names instead
// (about half match "bmatch").
#include "app/AccountSearch.h"
#include "app/FrmMain.h"
#include "db/cMySQL.h"
#include "forms/Dialogs.h"
#include "os/AnsiCodec.h"
#include "os/ProgramFolder.h"
#include "os/SettingsStore.h"
#include "spread/FrmFindInSpread.h"
#include "spread/SpreadGrid.h"
#include "util/AppTitle.h"

#include "Deployment.h"
#include "MariadbClient.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/resource.h>
#include <xcb/xcb.h>

namespace {

// The search: "상사" on the Korean data, "bmatch" on the old ASCII data (--ascii).
QString g_searchText = QStringLiteral("상사");

// The character set the client fetches in: the one the program's session ends up in.
QString g_clientCharset = QStringLiteral("utf8mb4");

// The sandbox's CA (scripts/sandbox-db start --tls): the program and the timed client reach the
// server as a desk does, over checked TLS.
QString sandboxCa()
{
    const QString dir = qEnvironmentVariableIsEmpty("ACCT_SANDBOX_DIR")
                            ? QStringLiteral(BENCH_SOURCE_DIR "/.sandbox")
                            : qEnvironmentVariable("ACCT_SANDBOX_DIR");
    return dir + QStringLiteral("/tls/ca.pem");
}

// The client as the administrator seeds and cleans up; as the desk login for the timed search.
QStringList clientArgs(const QString& charset, bool asDesk)
{
    QStringList args = {"--no-defaults", "-h127.0.0.1", "-P3306", "--default-character-set=" + charset};
    if (asDesk)
        args << "-ucsdesk"
             << "-psandbox-desk-4417"
             << "--ssl-ca=" + sandboxCa() << "--ssl-verify-server-cert";
    else
        args << "-uroot"
             << "-pvqrtnzbkp4..";
    return args << "app_admin";
}

// Runs the client with the given arguments and input, the input in the bytes of the charset.
bool mariadb(const QStringList& args, const QString& input = QString(), bool toNull = false,
             const QString& charset = QStringLiteral("utf8mb4"), QByteArray* output = nullptr,
             bool asDesk = false)
{
    const QByteArray bytes = charset == QLatin1String("euckr") ? AnsiCodec(AnsiCodec::Kind::Cp949).encode(input)
                                                               : input.toUtf8();
    return runMariadb(clientArgs(charset, asDesk) + args, bytes, toNull, output);
}

// The account rows every seed shares: user IDs, dates and figures; the names and memos come
// from the data set.
QString privSql(int accounts, const QString& memo)
{
    return QStringLiteral(
               "INSERT INTO app_priv (app_id, user_id, limitdate, limituser, use_demo, app_dbsize, "
               "eorderlimit,"
               "  regdate, extlmtuser, pgoptions, app_active, bigo, monfee, smartapp1_users, smartapp2_users,"
               "  pda_r_use, bigo2)"
               " SELECT ELT(1 + seq % 3, 1, 2, 12), CONCAT('bench', seq),"
               "  DATE_FORMAT(CURDATE() + INTERVAL CAST(seq % 400 AS SIGNED) - 30 DAY, '%Y-%m-%d'), 1 + seq "
               "% 10, seq % 5 = 0,"
               "  seq * 37 % 200000, seq % 50, NOW() - INTERVAL seq % 3000 DAY, seq % 4,"
               "  LPAD(seq * 7919 % 100000000000000, 14, '0'), seq % 9 <> 0, %2,"
               "  11000 * (1 + seq % 5), seq % 3, seq % 2, seq % 2,"
               "  IF(seq % 25 = 0, '일반정산', '로벤지사후불정산') FROM seq_1_to_%1;")
        .arg(accounts)
        .arg(memo);
}

const char* const CleanSql = "DELETE FROM app_priv WHERE user_id LIKE 'bench%';"
                             "DELETE FROM app_user WHERE user_id LIKE 'bench%';";

// The old data: ASCII names but for one Korean word, memos "메모 N"; the even rows match "bmatch".
QString asciiSeedSql(int accounts)
{
    return QString::fromLatin1(CleanSql) +
           QStringLiteral(
               "INSERT INTO app_user (user_id, user_name) SELECT CONCAT('bench', seq), "
               "  IF(seq % 2 = 0, CONCAT('bmatch 상사 ', seq), CONCAT('다른 회사 ', seq)) FROM seq_1_to_%1;")
               .arg(accounts) +
           privSql(accounts, QStringLiteral("CONCAT('메모 ', seq)"));
}

// Names as an account table holds them: of every 20 accounts 16 have a Hangul name (companies
// and people), 2 an ASCII one and 2 a mixed one. Every even account is a trading company whose
// name holds "상사" (Hangul or mixed); the odd ones are people and other companies. So "상사"
// selects the even rows but for the ASCII names: about half of all rows. Memos are Korean
// sentences of varying length.
QString koreanSeedSql(int accounts)
{
    const QString stem = QStringLiteral(
        "ELT(1 + (seq DIV 2) % 12, '한빛', '대한', '서울', '미래', '우리', '새한', '동양', '태평', '금강', "
        "'신성', '청솔', '다온')");
    const QString family = QStringLiteral(
        "ELT(1 + (seq DIV 7) % 10, '김', '이', '박', '최', '정', '강', '조', '윤', '장', '임')");
    const QString given = QStringLiteral(
        "ELT(1 + (seq DIV 3) % 10, '민준', '서연', '도윤', '지우', '하준', '서윤', '주원', '하은', '지호', "
        "'수아')");
    const QString kind = QStringLiteral("(seq DIV 2) % 10");
    const QString name =
        QStringLiteral(
            "CASE WHEN %1 = 8 THEN CONCAT(ELT(1 + seq % 4, 'Hanbit Trading', 'Seoul Foods', 'Mirae Tech', "
            "'Daehan Logis'), ' ', seq % 1000)"
            " WHEN %1 = 9 THEN CONCAT('(주)', %2, IF(seq % 2 = 0, ' ABC상사', ' Korea'), ' ', seq % 100, "
            "'호점')"
            " WHEN seq % 2 = 0 THEN CONCAT(IF(seq % 3 = 0, '(주)', ''), %2, '상사', IF(seq % 5 = 0, ' 본점', "
            "''))"
            " WHEN seq % 4 = 1 THEN CONCAT(%3, %4)"
            " ELSE CONCAT(%2, ELT(1 + seq % 5, '식품', '유통', '상회', '물산', '전자'))"
            " END")
            .arg(kind, stem, family, given);
    const QString memo = QStringLiteral(
        "ELT(1 + seq % 8, '결제 확인 필요', '담당자 변경 요청 (전화 상담)', '재계약 예정, 단가 협의 중', "
        "'미수금 정리 완료', '지사 이관 요청', '사용자 추가 문의: 스마트앱 2대', "
        "'세금계산서 재발행 요청함', '')");
    return QString::fromLatin1(CleanSql) +
           QStringLiteral("INSERT INTO app_user (user_id, user_name) SELECT CONCAT('bench', seq), %2 "
                          "FROM seq_1_to_%1;")
               .arg(accounts)
               .arg(name) +
           privSql(accounts, memo);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Watches an X display for top-level windows being mapped.
class MapWatch
{
  public:
    MapWatch()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_netWmName = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
        xcb_aux_sync();
    }
    ~MapWatch() { xcb_disconnect(m_c); }
    bool ok() const { return m_root != 0; }

    // Milliseconds on `clock` when a window titled `title` (or a window manager's frame
    // holding it) was mapped, or a negative number after timeoutMs or when the process ends.
    double waitFor(const QString& title, const QElapsedTimer& clock, int timeoutMs, QProcess& process)
    {
        const int fd = xcb_get_file_descriptor(m_c);
        while (xcb_generic_event_t* stale = xcb_poll_for_event(m_c))
            std::free(stale);
        while (clock.elapsed() < timeoutMs) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                const double at = clock.nsecsElapsed() / 1e6;
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                std::free(event);
                if (mapped && (titleOf(window) == title || childTitled(window, title)))
                    return at;
            }
            if (process.state() == QProcess::NotRunning)
                return -1;
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 20);
            if (xcb_connection_has_error(m_c))
                return -1;
        }
        return -1;
    }

  private:
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    QString titleOf(xcb_window_t w)
    {
        for (const auto& [property, type] :
             {std::pair{m_netWmName, m_utf8},
              std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_ANY)}}) {
            xcb_get_property_reply_t* r =
                xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, property, type, 0, 256), nullptr);
            QString text;
            if (r && xcb_get_property_value_length(r) > 0)
                text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r)),
                                         xcb_get_property_value_length(r));
            std::free(r);
            if (!text.isEmpty())
                return text;
        }
        return QString();
    }
    bool childTitled(xcb_window_t w, const QString& title)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr);
        bool found = false;
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
                found = titleOf(children[i]) == title;
        }
        std::free(tree);
        return found;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_netWmName = 0, m_utf8 = 0;
};

// Starts the program from a folder of its own, as a desk has it (the program and its two
// companions), with the update server on loopback serving the same files, and times each
// start up to the sign-in dialog on screen. Answers the times, or nothing when it cannot.
std::vector<double> signInTimes(int runs)
{
    std::vector<double> times;
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("csadmin"));
    QDir().mkpath(folder);
    const std::pair<const char*, const char*> files[] = {{BENCH_PROGRAM, "csadmin"},
                                                         {BENCH_UPDATER, "AutoUpdateV1.exe"},
                                                         {BENCH_FILE_CHANGER, "filechanger.exe"}};
    for (const auto& [from, name] : files) {
        if (!QFile::copy(QString::fromUtf8(from), folder + QLatin1Char('/') + QLatin1String(name))) {
            std::fprintf(stderr, "sign-in: cannot copy %s\n", from);
            return times;
        }
    }
    const QString serve = QStringLiteral(BENCH_SOURCE_DIR "/scripts/serve-updates");
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(serve, {"start", folder, "--signer", BENCH_UPDATE_SIGN, "--server",
                         QString::fromUtf8(Deployment::UpdateServer)});
    server.waitForFinished(-1);
    if (server.exitCode() != 0) {
        std::fprintf(stderr, "sign-in: the update server did not start\n");
        return times;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    const QString runtime = home.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    MapWatch watch;
    for (int i = 0; i < runs && watch.ok(); ++i) {
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(folder);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        program.start(folder + QStringLiteral("/csadmin"), {});
        const double ms = watch.waitFor(QStringLiteral("로그인"), clock, 20000, program);
        program.kill();
        program.waitForFinished(-1);
        if (ms < 0) {
            std::fprintf(stderr, "sign-in: no sign-in dialog came up\n");
            break;
        }
        times.push_back(ms);
    }
    if (!watch.ok())
        std::fprintf(stderr, "sign-in: cannot watch the X display\n");
    QProcess::execute(serve, {"stop"});
    return times;
}

// How a run of the search reports. A child of --scale adds one "row:" line for its parent, and
// holds the result's text only in a file, so that its peak memory is the window's and the
// searches'; the child of the largest size then times the grid's own work (--grid-ops).
struct SearchMode
{
    bool row = false;
    bool gridOps = false;
};

// The bytes of the client's input in the charset it reads.
QByteArray clientInput(const QString& input, const QString& charset)
{
    return charset == QLatin1String("euckr") ? AnsiCodec(AnsiCodec::Kind::Cp949).encode(input)
                                             : input.toUtf8();
}

// The search's result as text, written by the desk's client to a file and counted there in pieces.
bool resultSize(const QString& statement, long long* rows, qint64* bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("result.txt"));
    QProcess p;
    p.setStandardOutputFile(path);
    p.start(QStringLiteral("mariadb"), clientArgs(g_clientCharset, true) << QStringLiteral("--batch"));
    p.write(clientInput(statement, g_clientCharset));
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "mariadb failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    long long lines = 0;
    while (!file.atEnd())
        lines += file.read(1 << 20).count('\n');
    *rows = std::max<long long>(0, lines - 1);
    *bytes = file.size();
    return true;
}

// The grid's own work on the grid the search filled, each step up to the grid painted: the find
// dialog's search for a user ID near the end from the first row (along the rows, then down the
// columns), paging through the rows and the jumps to either end, and header clicks that
// sort by the user name and by a number column. Every line starts with "(d)", which the parent
// of --scale repeats after its table.
void gridOperations(FrmMain& window)
{
    SpreadGrid* grid = window.grid();
    const int rows = grid->MaxRows();
    if (rows < 2) {
        std::printf("(d) grid operations: skipped, the grid has %d rows\n", rows);
        return;
    }
    QElapsedTimer t;
    const auto painted = [&] {
        grid->repaint();
        return t.nsecsElapsed() / 1e6;
    };
    std::printf("(d) on the filled grid of %d rows, each step up to the grid painted:\n", rows);

    QString target;
    grid->GetText(3, rows - 1, target);
    FrmFindInSpread find;
    find.SetFormInit(*grid, -1, -1);
    find.findChild<QLineEdit*>(QStringLiteral("txtFindWd"))->setText(target);
    find.findChild<QCheckBox*>(QStringLiteral("chkSameAll"))->setChecked(false);
    auto* direction = find.findChild<QComboBox*>(QStringLiteral("cboFindDir"));
    auto* cmdFind = find.findChild<QPushButton*>(QStringLiteral("cmdFind"));
    for (int along : {0, 1}) {
        direction->setCurrentIndex(along);
        grid->SetActiveCell(1, 1);
        grid->repaint();
        t.start();
        cmdFind->click();
        const double ms = painted();
        std::printf("(d)   find \"%s\" %s from row 1: %.1f ms (found in row %d of %d)\n",
                    target.toUtf8().constData(), along == 0 ? "along the rows" : "down the columns", ms,
                    grid->ActiveRow(), rows);
    }

    // Paging, each page painted: down from the first row to the last, or on a grid of more than
    // PagesEachEnd pages that many down from the first row and that many up from the last, which
    // shows whether a page costs more far down a large grid without paging through all of it.
    constexpr int PagesEachEnd = 1000;
    const auto pageFrom = [&](Qt::Key end, Qt::Key step, int stopRow, const char* what) {
        grid->SetFocus();
        QTest::keyClick(grid, end, Qt::ControlModifier);
        grid->repaint();
        const int from = grid->ActiveRow();
        std::vector<double> pages;
        QElapsedTimer all;
        all.start();
        for (int before = 0; grid->ActiveRow() != stopRow && grid->ActiveRow() != before &&
                             int(pages.size()) < PagesEachEnd;) {
            before = grid->ActiveRow();
            t.start();
            QTest::keyClick(grid, step);
            pages.push_back(painted());
        }
        const double allMs = all.nsecsElapsed() / 1e6;
        if (pages.empty())
            return true;
        std::printf("(d)   %s from row %d to row %d: %zu pages of %d rows, %.0f ms in all; a page %.2f ms "
                    "(median), %.2f ms at most\n",
                    what, from, grid->ActiveRow(), pages.size(),
                    std::abs(grid->ActiveRow() - from) / int(pages.size()), allMs, median(pages),
                    *std::max_element(pages.begin(), pages.end()));
        return grid->ActiveRow() == stopRow;
    };
    if (!pageFrom(Qt::Key_Home, Qt::Key_PageDown, rows, "PageDown"))
        pageFrom(Qt::Key_End, Qt::Key_PageUp, 1, "PageUp");
    for (const auto& [key, name] : {std::pair{Qt::Key_Home, "Ctrl+Home to the first row"},
                                    std::pair{Qt::Key_End, "Ctrl+End to the last row"}}) {
        t.start();
        QTest::keyClick(grid, key, Qt::ControlModifier);
        const double ms = painted();
        std::printf("(d)   %s: %.1f ms (row %d)\n", name, ms, grid->ActiveRow());
    }

    // The header the operator sees: the frozen columns' own over the columns that stay in view.
    const auto clickHeader = [grid](int col) {
        auto* frozen = grid->findChild<QTableView*>(QStringLiteral("frozenColumns"));
        QHeaderView* header = col <= grid->ColsFrozen() && frozen && frozen->isVisible()
                                  ? frozen->horizontalHeader()
                                  : grid->horizontalHeader();
        const int section = col - 1;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                                 header->height() / 2));
    };
    const int nameCol = 4, sizeCol = 14;
    for (const auto& [col, name] :
         {std::pair{nameCol, "유저명, ascending"}, std::pair{nameCol, "유저명, descending"},
          std::pair{sizeCol, "용량 (numbers), ascending"}}) {
        QString first;
        t.start();
        clickHeader(col);
        const double ms = painted();
        grid->GetText(col, 1, first);
        std::printf("(d)   header click, sort by %s: %.1f ms (row 1 now \"%s\")\n", name, ms,
                    first.toUtf8().constData());
    }
}

// One row of the scale curve, from the "row:" line of a child.
struct ScaleRow
{
    int accounts = 0;
    long long rows = 0;
    double textMiB = 0, clientMs = 0, programMs = 0, ratio = 0, addedMiB = 0;
    double memoryX() const { return textMiB > 0 ? addedMiB / textMiB : 0; }
};

bool parseRow(const QByteArray& line, ScaleRow& row)
{
    std::map<QByteArray, QByteArray> values;
    for (const QByteArray& item : line.mid(4).simplified().split(' ')) {
        const qsizetype eq = item.indexOf('=');
        if (eq > 0)
            values[item.left(eq)] = item.mid(eq + 1);
    }
    for (const char* key :
         {"accounts", "rows", "text_bytes", "client_ms", "program_ms", "ratio", "added_kib"})
        if (!values.count(key))
            return false;
    row.accounts = values["accounts"].toInt();
    row.rows = values["rows"].toLongLong();
    row.textMiB = values["text_bytes"].toDouble() / 1048576.0;
    row.clientMs = values["client_ms"].toDouble();
    row.programMs = values["program_ms"].toDouble();
    row.ratio = values["ratio"].toDouble();
    row.addedMiB = values["added_kib"].toDouble() / 1024.0;
    return true;
}

// Runs this program once per size (--row, and --grid-ops for the largest), passing its output on,
// and gathers the rows; then the table, the data file and its plot.
int benchScale(std::vector<int> sizes, int runs, const QStringList& passOn, const QString& plot)
{
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    std::vector<ScaleRow> table;
    QList<QByteArray> gridLines;
    int status = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        QStringList args = {QStringLiteral("--accounts"),  QString::number(sizes[i]),
                            QStringLiteral("--runs"),      QString::number(runs),
                            QStringLiteral("--no-signin"), QStringLiteral("--row")};
        if (i + 1 == sizes.size())
            args << QStringLiteral("--grid-ops");
        args += passOn;
        std::printf("== %d accounts ==\n", sizes[i]);
        std::fflush(stdout);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), args);
        ScaleRow row;
        bool gotRow = false;
        QByteArray pending;
        const auto take = [&](bool end) {
            pending += child.readAllStandardOutput();
            for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0 || (end && !pending.isEmpty());) {
                const QByteArray line = nl >= 0 ? pending.left(nl) : pending;
                pending.remove(0, nl >= 0 ? nl + 1 : pending.size());
                if (line.startsWith("row: ")) {
                    gotRow = parseRow(line, row);
                    continue;
                }
                if (line.startsWith("(d)"))
                    gridLines << line;
                std::printf("  %s\n", line.constData());
                std::fflush(stdout);
            }
        };
        while (child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(500);
            take(false);
        }
        child.waitForFinished(-1);
        take(true);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !gotRow) {
            std::fprintf(stderr, "scale: the run of %d accounts failed\n", sizes[i]);
            status = 1;
            break;
        }
        table.push_back(row);
    }
    if (table.empty())
        return 1;

    std::printf(
        "\nscale: the search \"%s\", each size in a process of its own; times are medians of %d turns,\n"
        "the ratio the median of the turns' ratios, memory the searches added over the result as text\n",
        g_searchText.toUtf8().constData(), runs);
    std::printf("%9s %9s %9s %10s %11s %6s %10s %9s\n", "accounts", "rows", "text MiB", "client ms",
                "program ms", "ratio", "added MiB", "memory x");
    for (const ScaleRow& r : table)
        std::printf("%9d %9lld %9.1f %10.0f %11.0f %6.2f %10.1f %9.2f\n", r.accounts, r.rows, r.textMiB,
                    r.clientMs, r.programMs, r.ratio, r.addedMiB, r.memoryX());
    for (const QByteArray& line : gridLines)
        std::printf("%s\n", line.constData());

    const QFileInfo png(plot);
    const QString dat = png.dir().filePath(png.completeBaseName() + QStringLiteral(".dat"));
    QFile out(dat);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "scale: cannot write %s\n", qPrintable(dat));
        return 1;
    }
    QByteArray data = "# bench_search --scale: the search \"" + g_searchText.toUtf8() + "\", medians of " +
                      QByteArray::number(runs) +
                      " turns\n# accounts rows text_mib client_ms program_ms ratio added_mib memory_x\n";
    for (const ScaleRow& r : table)
        data += QString::asprintf("%d %lld %.3f %.1f %.1f %.3f %.2f %.3f\n", r.accounts, r.rows, r.textMiB,
                                  r.clientMs, r.programMs, r.ratio, r.addedMiB, r.memoryX())
                    .toUtf8();
    for (const QByteArray& line : gridLines)
        data += "# " + line + '\n';
    out.write(data);
    out.close();

    const QString gnuplot = QStandardPaths::findExecutable(QStringLiteral("gnuplot"));
    if (gnuplot.isEmpty()) {
        std::printf("plot: skipped, gnuplot is not installed (gnuplot-nox); the figures are in %s\n",
                    qPrintable(dat));
        return status;
    }
    const auto quoted = [](QString text) {
        return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    };
    QProcess draw;
    draw.setProcessChannelMode(QProcess::ForwardedChannels);
    draw.start(gnuplot, {QStringLiteral("-e"),
                         QStringLiteral("datafile=%1; outfile=%2; searchtext=%3")
                             .arg(quoted(dat), quoted(png.filePath()), quoted(g_searchText)),
                         QStringLiteral(BENCH_SOURCE_DIR "/bench/plot-scale.gnuplot")});
    draw.waitForFinished(-1);
    if (draw.exitStatus() != QProcess::NormalExit || draw.exitCode() != 0) {
        std::fprintf(stderr, "plot: gnuplot failed; the figures are in %s\n", qPrintable(dat));
        return 1;
    }
    std::printf("plot: %s (the figures in %s)\n", qPrintable(png.filePath()), qPrintable(dat));
    return status;
}

// "10000,200000,1000000"; nothing when an item is not a positive number.
std::vector<int> parseSizes(const QString& text)
{
    std::vector<int> sizes;
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        if (!ok || n <= 0)
            return {};
        sizes.push_back(n);
    }
    return sizes;
}

} // namespace

int benchSearch(int accounts, int runs, bool keep, bool ascii, const SearchMode& mode);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int accounts = 200000, runs = 3;
    bool keep = false, ascii = false, signInOnly = false, noSignIn = false, scale = false;
    std::vector<int> sizes = {10000, 200000, 1000000};
    QString plot = QStringLiteral("bench-scale.png");
    QStringList passOn; // what the children of --scale are given as well
    SearchMode mode;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--accounts" && i + 1 < args.size())
            accounts = args[++i].toInt();
        else if (args[i] == "--runs" && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == "--keep")
            keep = true;
        else if (args[i] == "--legacy")
            g_clientCharset = QStringLiteral("euckr");
        else if (args[i] == "--ascii")
            ascii = true;
        else if (args[i] == "--signin-only")
            signInOnly = true;
        else if (args[i] == "--no-signin")
            noSignIn = true;
        else if (args[i] == "--scale")
            scale = true;
        else if (args[i] == "--sizes" && i + 1 < args.size()) {
            sizes = parseSizes(args[++i]);
            if (sizes.empty()) {
                std::fprintf(stderr, "--sizes: a list of account counts, such as 10000,200000,1000000\n");
                return 2;
            }
        } else if (args[i] == "--plot" && i + 1 < args.size())
            plot = args[++i];
        else if (args[i] == "--row")
            mode.row = true;
        else if (args[i] == "--grid-ops")
            mode.gridOps = true;
        if (args[i] == "--keep" || args[i] == "--legacy" || args[i] == "--ascii")
            passOn << args[i];
    }
    if (scale) {
        if (ascii)
            g_searchText = QStringLiteral("bmatch");
        return benchScale(sizes, runs, passOn, plot);
    }
    if (!signInOnly) {
        const int status = benchSearch(accounts, runs, keep, ascii, mode);
        if (status != 0)
            return status;
    }
    if (noSignIn)
        return 0;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("(c) start -> sign-in on screen: skipped, no X display (DISPLAY is not set)\n");
        return 0;
    }
    const std::vector<double> starts = signInTimes(runs);
    if (starts.empty())
        return 1;
    std::printf("(c) start -> sign-in on screen: %.0f ms (median of %d; the first %.0f ms)\n", median(starts),
                int(starts.size()), starts.front());
    return 0;
}

int benchSearch(int accounts, int runs, bool keep, bool ascii, const SearchMode& mode)
{
    if (ascii)
        g_searchText = QStringLiteral("bmatch");
    if (g_clientCharset == QLatin1String("euckr")) {
        QByteArray version;
        if (!mariadb({"-N", "-e", "SELECT VERSION()"}, QString(), false, "utf8mb4", &version) ||
            !version.startsWith("5.")) {
            std::fprintf(stderr,
                         "--legacy: start the sandbox with scripts/sandbox-db start --legacy --tls first\n");
            return 2;
        }
    }

    std::printf("seeding %d accounts...\n", accounts);
    std::fflush(stdout);
    if (!mariadb({}, ascii ? asciiSeedSql(accounts) : koreanSeedSql(accounts)))
        return 1;
    const QString statement = AccountSearch::Statement(g_searchText);

    // One untimed run gives the size of the result as text (and warms the server's caches).
    QByteArray text;
    long long resultRows = 0;
    qint64 textBytes = 0;
    if (mode.row) {
        if (!resultSize(statement, &resultRows, &textBytes))
            return 1;
    } else {
        if (!mariadb({"--batch"}, statement, false, g_clientCharset, &text, true))
            return 1;
        resultRows = std::max<long long>(0, text.count('\n') - 1);
        textBytes = text.size();
    }

    // (a) the command-line client, to /dev/null, and (b) the program's own search, offscreen,
    // run by turns, so that a change in the machine's load falls on both alike.
    std::vector<double> client;
    QTemporaryDir folder, settings;
    ProgramFolder::setOverride(folder.path());
    SettingsStore::setRoot(settings.path());
    AppTitle = QStringLiteral("bench");
    const long rssBefore = peakRssKiB();
    long rssWindow = 0, rssSearched = 0;
    FrmMain::setProcessEnd([] {});
    cMySQL::SetTransportSecurity(cMySQL::Tls::Verify, sandboxCa());
    std::vector<double> program;
    int rows = 0;
    {
        FrmMain window;
        window.show();
        QApplication::processEvents();
        rssWindow = peakRssKiB();
        auto* txtUser = window.findChild<QLineEdit*>("txtUser");
        txtUser->setFocus();
        txtUser->setText(g_searchText);
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            if (!mariadb({"--batch"}, statement, true, g_clientCharset, nullptr, true))
                return 1;
            client.push_back(t.elapsed());
            t.start();
            QTest::keyClick(txtUser, Qt::Key_Return);
            window.grid()->viewport()->repaint();
            program.push_back(t.elapsed());
            rows = window.grid()->MaxRows();
            txtUser->setFocus();
        }
        // The grid's own work allocates too: the searches' peak is taken before it.
        rssSearched = peakRssKiB();
        if (mode.gridOps)
            gridOperations(window);
        window.close();
    }
    const long rssPeak = mode.row ? rssSearched : peakRssKiB();

    if (!keep)
        mariadb({"-e", QString::fromLatin1(CleanSql)});

    const double a = median(client), b = median(program);
    std::printf("result: %lld rows, %.1f MB as text; rows in the grid: %d\n", resultRows, textBytes / 1e6,
                rows);
    std::printf("(a) mariadb --batch > null:   %.0f ms (median of %d)\n", a, runs);
    std::printf("(b) Enter -> grid painted:    %.0f ms (median of %d)\n", b, runs);
    std::vector<double> ratios;
    for (size_t i = 0; i < client.size(); ++i)
        ratios.push_back(program[i] / client[i]);
    std::printf("ratio b/a:                    %.2f (the median of the ratios of each turn: %.2f)\n", b / a,
                median(ratios));
    auto list = [](const std::vector<double>& v) {
        QStringList items;
        for (double x : v)
            items << QString::number(x, 'f', 0);
        return items.join(QLatin1Char(' ')).toStdString();
    };
    std::printf("  runs (a): %s\n  runs (b): %s\n", list(client).c_str(), list(program).c_str());
    const double textMiB = textBytes / 1048576.0;
    const auto mib = [](long kib) { return kib / 1024.0; };
    std::printf("peak RSS: %.1f MiB; %.1f MiB before the window was built, %.1f MiB with it shown;\n"
                "          the searches added %.1f MiB, %.1f x the result as text (%.1f MiB);\n"
                "          with building the window %.1f MiB, %.1f x; the whole process %.1f x\n",
                mib(rssPeak), mib(rssBefore), mib(rssWindow), mib(rssPeak - rssWindow),
                mib(rssPeak - rssWindow) / textMiB, textMiB, mib(rssPeak - rssBefore),
                mib(rssPeak - rssBefore) / textMiB, mib(rssPeak) / textMiB);
    if (mode.row)
        std::printf("row: accounts=%d rows=%lld text_bytes=%lld client_ms=%.1f program_ms=%.1f ratio=%.4f "
                    "added_kib=%ld\n",
                    accounts, resultRows, static_cast<long long>(textBytes), a, b, median(ratios),
                    rssPeak - rssWindow);
    return 0;
}
