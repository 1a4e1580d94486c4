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
#include "spread/SpreadGrid.h"
#include "util/AppTitle.h"

#include "Deployment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    QProcess p;
    if (toNull)
        p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("mariadb"), clientArgs(charset, asDesk) + args);
    if (!input.isEmpty()) {
        p.write(charset == QLatin1String("euckr") ? AnsiCodec(AnsiCodec::Kind::Cp949).encode(input)
                                                  : input.toUtf8());
        p.closeWriteChannel();
    }
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "mariadb failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = p.readAllStandardOutput();
    return true;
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

} // namespace

int benchSearch(int accounts, int runs, bool keep, bool ascii);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int accounts = 200000, runs = 3;
    bool keep = false, ascii = false, signInOnly = false, noSignIn = false;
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
    }
    if (!signInOnly) {
        const int status = benchSearch(accounts, runs, keep, ascii);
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

int benchSearch(int accounts, int runs, bool keep, bool ascii)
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
    if (!mariadb({"--batch"}, statement, false, g_clientCharset, &text, true))
        return 1;
    const long long resultRows = std::max<long long>(0, text.count('\n') - 1);

    // (a) the command-line client, to /dev/null, and (b) the program's own search, offscreen,
    // run by turns, so that a change in the machine's load falls on both alike.
    std::vector<double> client;
    QTemporaryDir folder, settings;
    ProgramFolder::setOverride(folder.path());
    SettingsStore::setRoot(settings.path());
    AppTitle = QStringLiteral("bench");
    const long rssBefore = peakRssKiB();
    long rssWindow = 0;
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
        window.close();
    }
    const long rssPeak = peakRssKiB();

    if (!keep)
        mariadb({"-e", QString::fromLatin1(CleanSql)});

    const double a = median(client), b = median(program);
    std::printf("result: %lld rows, %.1f MB as text; rows in the grid: %d\n", resultRows, text.size() / 1e6,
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
    const double textMiB = text.size() / 1048576.0;
    const auto mib = [](long kib) { return kib / 1024.0; };
    std::printf("peak RSS: %.1f MiB; %.1f MiB before the window was built, %.1f MiB with it shown;\n"
                "          the searches added %.1f MiB, %.1f x the result as text (%.1f MiB);\n"
                "          with building the window %.1f MiB, %.1f x; the whole process %.1f x\n",
                mib(rssPeak), mib(rssBefore), mib(rssWindow), mib(rssPeak - rssWindow),
                mib(rssPeak - rssWindow) / textMiB, textMiB, mib(rssPeak - rssBefore),
                mib(rssPeak - rssBefore) / textMiB, mib(rssPeak) / textMiB);
    return 0;
}
