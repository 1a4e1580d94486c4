// Opening and closing the account database, and the once-a-day log housekeeping.
#include "modMySQL_Func.h"

#include "Deployment.h"
#include "Recordset.h"
#include "ReplicaReads.h"
#include "forms/Dialogs.h"
#include "forms/ErrorBox.h"
#include "os/Clock.h"
#include "os/ProgramFolder.h"
#include "os/ProgramStart.h"
#include "os/Registry.h"
#include "os/SettingsStore.h"
#include "os/UserFolders.h"
#include "util/AppTitle.h"
#include "util/Val.h"

#include <QDir>
#include <QMap>
#include <QFile>
#include <QProcess>

namespace modMySQL_Func {
namespace {

std::function<QString()> g_mdacVersionSource;
bool g_refusedOnCluster = false;
std::function<void(const QString&)> g_urlOpener;

// A runtime error inside DBInit, reported in the program's error form.
struct InitError
{
    int number;
    QString description;
};

void removeIfExists(const QString& path)
{
    if (QFile::exists(path) && !QFile::remove(path))
        throw InitError{75, QStringLiteral("Path/File access error: ") + path};
}

void saveConfig(const QString& key, const QString& value)
{
    if (!SaveSetting(AppTitle, QStringLiteral("Config"), key, value))
        throw InitError{75, QStringLiteral("Path/File access error: ") + SettingsStore::filePath(AppTitle)};
}

bool askForComponents(const QString& version)
{
    Dialogs::Box box;
    box.icon = Dialogs::Icon::Question;
    box.buttons = Dialogs::Buttons::YesNo;
    box.defaultButton = Dialogs::Answer::Yes;
    box.caption = QStringLiteral("MDAC누락");
    box.text =
        QStringLiteral(
            "MDAC(Microsoft Data Access Components)가 설치 되어 있지 않거나 버전이 낮습니다.(현재Ver:") +
        version +
        QStringLiteral(")\r\n당사 홈페이지에서 다운로드하여 설치하세요.\r\n지금 다운로드 하시겠습니까?");
    return Dialogs::show(box) == Dialogs::Answer::Yes;
}

void cleanLogFolder(const QString& folder, const QString& today)
{
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder))
            throw InitError{75, QStringLiteral("Path/File access error: ") + folder};
        saveConfig(QStringLiteral("SQLLogLast"), today);
        return;
    }
    if (GetSetting(AppTitle, QStringLiteral("Config"), QStringLiteral("SQLLogLast")) == today)
        return;
    // Log names carry only month and day: the first start of a day clears that day of an earlier year.
    removeIfExists(g_SQLLogFile);
    removeIfExists(g_SQLSlowLogFile);
    const QString prefix = QFileInfo(g_SQLFullLogPrefix).fileName();
    const QStringList full = QDir(folder).entryList({prefix + QStringLiteral("*.dat")}, QDir::Files);
    for (const QString& name : full)
        removeIfExists(ProgramFolder::join(folder, name));
    saveConfig(QStringLiteral("SQLLogLast"), today);
}

// The account tables by engine, as the server has them; empty when it could not tell. Asked once,
// at start-up: what a stopped change left behind depends on it, and a stop sends nothing more.
QMap<QString, QString> accountTableEngines(cMySQL& conn, const QString& db)
{
    QMap<QString, QString> engines;
    RecordsetPtr rs = conn.query(
        QStringLiteral("SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = '") +
            SQLQuoted(db) +
            QStringLiteral("' AND TABLE_NAME IN ('app', 'app_user', 'app_priv', 'cs_admin_log') ORDER BY TABLE_NAME"),
        true);
    for (; rs && !rs->Eof(); rs->MoveNext())
        engines.insert(rs->Value(0), rs->Value(1));
    CloseRecordset(rs);
    conn.free_result();
    return engines;
}

bool keepsTransactions(const QString& engine)
{
    return engine.compare(QLatin1String("InnoDB"), Qt::CaseInsensitive) == 0;
}

// On a cluster only tables with transactions are replicated from node to node: an account table
// without them would hold other rows on every node, and a change and its log row could not be
// one unit. The names of those that keep no transactions.
QStringList tablesWithoutTransactions(const QMap<QString, QString>& engines)
{
    QStringList found;
    for (auto it = engines.cbegin(); it != engines.cend(); ++it)
        if (!keepsTransactions(it.value()))
            found.append(it.key() + QStringLiteral(" (") + it.value() + QStringLiteral(")"));
    return found;
}

} // namespace

namespace {
// Whether the account tables keep transactions, as the server said at start-up; false when it
// could not tell.
bool g_keepsUnits = false;
} // namespace

bool DBKeepsUnits()
{
    return g_keepsUnits;
}

const QString ClusterTablesText =
    QStringLiteral("계정 데이터베이스가 Galera 클러스터에 있으나 다음 테이블은 트랜잭션이 없어 "
                   "노드 사이에 복제되지 않습니다:");
const QString ClusterTablesAdvice =
    QStringLiteral("데이터베이스 관리자가 InnoDB로 바꾼 뒤에 다시 실행하세요. 프로그램을 종료합니다.");

void setMDACVersionSource(std::function<QString()> source)
{
    g_mdacVersionSource = std::move(source);
}

void setUrlOpener(std::function<void(const QString&)> opener)
{
    g_urlOpener = std::move(opener);
}

QString GetMDACVersion()
{
    if (g_mdacVersionSource)
        return g_mdacVersionSource();
    // Where the components' registry entry is absent (always on Linux), the in-memory
    // recordset stands in for them and answers its own version.
    return Registry::machineString(QStringLiteral("Software\\Microsoft\\DataAccess"), QStringLiteral("Version"))
        .value_or(Recordset::Version());
}

bool DBInit(const QString& host, const QString& user, const QString& passwd, const QString& db,
            const QString& host2, short level, const QString& sCharSet)
{
    g_ConnIndex = 0;
    g_SQLLogLevel = level;
    g_refusedOnCluster = false;
    g_keepsUnits = false;
    ReplicaReads::Reset();
    bool result = false;
    try {
        const QString version = GetMDACVersion();
        if (Val(version.left(3)) < 2) {
            if (askForComponents(version)) {
                const QString url = QString::fromUtf8(Deployment::MdacDownloadUrl);
                if (g_urlOpener)
                    g_urlOpener(url);
                else
                    ProgramStart::openWithShell(url);
            }
            return false;
        }

        g_Conn[0] = std::make_unique<cMySQL>();
        result = g_Conn[0]->real_connect(host, user, passwd, db, 3306, QString(), 0, false, sCharSet);
        const QMap<QString, QString> engines = result ? accountTableEngines(*g_Conn[0], db) : QMap<QString, QString>();
        g_keepsUnits = keepsTransactions(engines.value(QStringLiteral("app_priv"))) &&
                       keepsTransactions(engines.value(QStringLiteral("cs_admin_log")));
        if (result && g_Conn[0]->onCluster()) {
            const QStringList unreplicated = tablesWithoutTransactions(engines);
            if (!unreplicated.isEmpty()) {
                DBClose();
                g_refusedOnCluster = true;
                ReportProcError(1031,
                                ClusterTablesText + QStringLiteral("\r\n\r\n") +
                                    unreplicated.join(QStringLiteral(", ")) + QStringLiteral("\r\n\r\n") +
                                    ClusterTablesAdvice,
                                QStringLiteral("DBInit"), QStringLiteral("modMySQL_Func"));
                return false;
            }
        }

        const QString logFolder =
            ProgramFolder::join(UserFolders::path(UserFolders::Kind::State), QStringLiteral("log"));
        const QString stem = ProgramFolder::join(logFolder, QStringLiteral("SQLLog_")) +
                             Clock::now().toString(QStringLiteral("MMdd"));
        g_SQLLogFile = stem + QStringLiteral(".dat");
        g_SQLFullLogPrefix = stem + QStringLiteral("_full_");
        g_SQLSlowLogFile = stem + QStringLiteral("_slow.dat");

        g_SQLSlowTime = Val(GetSetting(AppTitle, QStringLiteral("Config"), QStringLiteral("SQLSlowTime"),
                                       QStringLiteral("3")));
        cleanLogFolder(logFolder, Clock::now().toString(QStringLiteral("yyyy-MM-dd")));

        if (!host2.isEmpty() && host2 != host) {
            g_ConnIndex = 1;
            g_Conn[1] = std::make_unique<cMySQL>();
            // With the same character set as the first: a 5.x server answers a connection that asks
            // for none in its own (often latin1), and the Korean of the searches would not survive it.
            result = g_Conn[1]->real_connect(host2, user, passwd, db, 3306, QString(), 0, false, sCharSet);
            // Its connect box has named it; the searches are read from the primary instead.
            if (!result)
                ReplicaReads::FallBackToPrimary();
        }
    } catch (const InitError& e) {
        ReportProcError(e.number, e.description, QStringLiteral("DBInit"), QStringLiteral("modMySQL_Func"));
    } catch (const MySQLError& e) {
        ReportProcError(e.number, e.description, QStringLiteral("DBInit"), QStringLiteral("modMySQL_Func"));
    }
    return result;
}

bool DBRefusedOnCluster()
{
    return g_refusedOnCluster;
}

void DBClose()
{
    g_Conn[0].reset();
    g_Conn[1].reset();
    ReplicaReads::Reset();
}

void DBSetMemFree(bool flag)
{
    if (cMySQL* conn = g_Conn[g_ConnIndex].get())
        conn->setDoMemFree(flag);
}

} // namespace modMySQL_Func
