#pragma once
// A temporary program folder, a recording dialogs port, a program title, and a
// clock and tick counter the test sets; module state is reset after each test.

#include "RecordingDialogs.h"
#include "TestEnv.h"
#include "db/modMySQL_Func.h"

#include <QDateTime>
#include <deque>

class DbFixture : public TempProgramFolder
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // The next statements take these durations in milliseconds, one per statement.
    void durations(std::initializer_list<std::uint32_t> ms);
    void setNow(const QDateTime& when) { m_now = when; }

    // Opens the connections on the sandbox as the desk login, as the program does; as root for a
    // test of the statement runner itself on a table of its own (`asAdmin`).
    bool initSandbox(short level = 0, const QString& host2 = QString(), const QString& charset = "euckr");
    bool asAdmin = false;
    QString logFolder() const;
    // Lines of a file in the log folder, without their CR LF; empty when it does not exist.
    QStringList logLines(const QString& name) const;
    QStringList logFiles() const;

    RecordingDialogs dialogs;

  private:
    std::deque<std::uint32_t> m_ticks;
    std::uint32_t m_lastTick = 100000;
    QDateTime m_now;
};
