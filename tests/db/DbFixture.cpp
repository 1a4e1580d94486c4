/*
 * Prepares each database test: a temporary program folder, a fixed program title, a clock
 * reporting a time the test sets, and a tick counter fed from a queue. It also opens the sandbox
 * connections and reads the log folder. TearDown closes the connections and clears the module's
 * hooks and connection index, so the next test starts from defaults.
 */
#include "DbFixture.h"

#include "os/Clock.h"
#include "os/ProgramFolder.h"
#include "util/AppTitle.h"

#include <QDir>
#include <QFile>

void DbFixture::SetUp()
{
    TempProgramFolder::SetUp();
    AppTitle = QStringLiteral("C/S 관리자 테스트");
    m_now = QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0));
    Clock::setNowSource([this] { return m_now; });
    // Queued ticks come out in order; once the queue is empty the last tick repeats, so further
    // statements seem to take no time.
    Clock::setTickSource([this] {
        if (!m_ticks.empty()) {
            m_lastTick = m_ticks.front();
            m_ticks.pop_front();
        }
        return m_lastTick;
    });
}

void DbFixture::TearDown()
{
    modMySQL_Func::DBClose();
    modMySQL_Func::setMDACVersionSource({});
    modMySQL_Func::setUrlOpener({});
    modMySQL_Func::g_ConnIndex = 0;
    Clock::setNowSource({});
    Clock::setTickSource({});
    TempProgramFolder::TearDown();
}

void DbFixture::durations(std::initializer_list<std::uint32_t> ms)
{
    for (std::uint32_t d : ms) {
        // Each duration queues a start and an end tick: from 100000, durations({30}) queues 100007
        // and 100037 and leaves 100037 as the base for the next.
        m_ticks.push_back(m_lastTick + 7);
        m_ticks.push_back(m_lastTick + 7 + d);
        m_lastTick += 7 + d;
    }
}

bool DbFixture::initSandbox(short level, const QString& host2, const QString& charset)
{
    return modMySQL_Func::DBInit(TestEnv::sandboxHost(), asAdmin ? "root" : TestEnv::DeskUser,
                                 asAdmin ? TestEnv::RootPassword : TestEnv::DeskPassword,
                                 QStringLiteral("app_admin"), host2, level, charset);
}

QString DbFixture::logFolder() const
{
    return ProgramFolder::join(folder(), QStringLiteral("log"));
}

QStringList DbFixture::logLines(const QString& name) const
{
    QFile file(ProgramFolder::join(logFolder(), name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLatin1(file.readAll());
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // A file ending in CR LF splits into a last empty piece, dropped here.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList DbFixture::logFiles() const
{
    return QDir(logFolder()).entryList(QDir::Files, QDir::Name);
}
