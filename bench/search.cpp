// Times the account search against the sandbox: the mariadb command-line
// client fetching the search statement to /dev/null (the floor), and the
// program's own search from the Enter key in txtUser to the grid filled and
// painted once. Prints both, their ratio and the peak resident memory.
//
//   bench_search [--accounts N] [--runs N] [--keep] [--legacy]
//
// --legacy expects the sandbox in its legacy mode (scripts/sandbox-db start
// --legacy): the program's session is then euckr and every Korean cell goes
// through the CP949 codec; the client fetches in euckr too.
//
// Seeds N app_priv rows (default 200000; about half match the search "bmatch")
// into the sandbox started by scripts/sandbox-db, and removes them afterwards
// unless --keep is given.
#include "app/AccountSearch.h"
#include "app/FrmMain.h"
#include "platform/AnsiCodec.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsStore.h"
#include "platform/SpreadGrid.h"
#include "util/AppTitle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

const char* const SearchText = "bmatch";

// The character set the client fetches in: the one the program's session ends up in.
QString g_clientCharset = QStringLiteral("utf8mb4");

QStringList clientArgs(const QString& charset)
{
    return {"--no-defaults", "-h127.0.0.1",    "-P3306",
            "-uroot",        "-pvqrtnzbkp4..", "--default-character-set=" + charset,
            "app_admin"};
}

// Runs the client with the given arguments and input, the input in the bytes of the charset.
bool mariadb(const QStringList& args, const QString& input = QString(), bool toNull = false,
             const QString& charset = QStringLiteral("utf8mb4"), QByteArray* output = nullptr)
{
    QProcess p;
    if (toNull)
        p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("mariadb"), clientArgs(charset) + args);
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

QString seedSql(int accounts)
{
    return QStringLiteral(
               "DELETE FROM app_priv WHERE user_id LIKE 'bench%';"
               "DELETE FROM app_user WHERE user_id LIKE 'bench%';"
               "INSERT INTO app_user (user_id, user_name) SELECT CONCAT('bench', seq), "
               "  IF(seq % 2 = 0, CONCAT('bmatch 상사 ', seq), CONCAT('다른 회사 ', seq)) FROM seq_1_to_%1;"
               "INSERT INTO app_priv (app_id, user_id, limitdate, limituser, use_demo, app_dbsize, "
               "eorderlimit,"
               "  regdate, extlmtuser, pgoptions, app_active, bigo, monfee, smartapp1_users, smartapp2_users,"
               "  pda_r_use, bigo2)"
               " SELECT ELT(1 + seq % 3, 1, 2, 12), CONCAT('bench', seq),"
               "  DATE_FORMAT(CURDATE() + INTERVAL CAST(seq % 400 AS SIGNED) - 30 DAY, '%Y-%m-%d'), 1 + seq "
               "% 10, seq % 5 = 0,"
               "  seq * 37 % 200000, seq % 50, NOW() - INTERVAL seq % 3000 DAY, seq % 4,"
               "  LPAD(seq * 7919 % 100000000000000, 14, '0'), seq % 9 <> 0, CONCAT('메모 ', seq),"
               "  11000 * (1 + seq % 5), seq % 3, seq % 2, seq % 2,"
               "  IF(seq % 25 = 0, '일반정산', '로벤지사후불정산') FROM seq_1_to_%1;")
        .arg(accounts);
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int accounts = 200000, runs = 3;
    bool keep = false;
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
    }
    if (g_clientCharset == QLatin1String("euckr")) {
        QByteArray version;
        if (!mariadb({"-N", "-e", "SELECT VERSION()"}, QString(), false, "utf8mb4", &version) ||
            !version.startsWith("5.")) {
            std::fprintf(stderr,
                         "--legacy: start the sandbox with scripts/sandbox-db start --legacy first\n");
            return 2;
        }
    }

    std::printf("seeding %d accounts...\n", accounts);
    std::fflush(stdout);
    if (!mariadb({}, seedSql(accounts)))
        return 1;
    const QString statement = AccountSearch::Statement(QString::fromLatin1(SearchText));

    // One untimed run gives the size of the result as text (and warms the server's caches).
    QByteArray text;
    if (!mariadb({"--batch"}, statement, false, g_clientCharset, &text))
        return 1;
    const long long resultRows = std::max<long long>(0, text.count('\n') - 1);

    // (a) the command-line client, to /dev/null.
    std::vector<double> client;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        if (!mariadb({"--batch"}, statement, true, g_clientCharset))
            return 1;
        client.push_back(t.elapsed());
    }

    // (b) the program's own search, offscreen.
    QTemporaryDir folder, settings;
    ProgramFolder::setOverride(folder.path());
    SettingsStore::setRoot(settings.path());
    AppTitle = QStringLiteral("bench");
    const long rssBefore = peakRssKiB();
    FrmMain::setProcessEnd([] {});
    std::vector<double> program;
    int rows = 0;
    {
        FrmMain window;
        window.show();
        QApplication::processEvents();
        auto* txtUser = window.findChild<QLineEdit*>("txtUser");
        txtUser->setFocus();
        txtUser->setText(QString::fromLatin1(SearchText));
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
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
        mariadb({"-e", "DELETE FROM app_priv WHERE user_id LIKE 'bench%'; DELETE FROM app_user WHERE user_id "
                       "LIKE 'bench%';"});

    const double a = median(client), b = median(program);
    std::printf("result: %lld rows, %.1f MB as text; rows in the grid: %d\n", resultRows, text.size() / 1e6,
                rows);
    std::printf("(a) mariadb --batch > null:   %.0f ms (median of %d)\n", a, runs);
    std::printf("(b) Enter -> grid painted:    %.0f ms (median of %d)\n", b, runs);
    std::printf("ratio b/a:                    %.2f\n", b / a);
    const double text_mib = text.size() / 1048576.0;
    std::printf("peak RSS: %.1f MiB; %.1f MiB before the window was built; the search added %.1f MiB,\n"
                "          %.1f x the result as text (%.1f MiB); the whole process %.1f x\n",
                rssPeak / 1024.0, rssBefore / 1024.0, (rssPeak - rssBefore) / 1024.0,
                (rssPeak - rssBefore) / 1024.0 / text_mib, text_mib, rssPeak / 1024.0 / text_mib);
    return 0;
}
