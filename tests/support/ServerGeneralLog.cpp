#include "ServerGeneralLog.h"

#include "TestEnv.h"

#include <QFile>
#include <QRegularExpression>

ServerGeneralLog::ServerGeneralLog(const QString& file, const QString& host)
    : m_file(file), m_host(host.isEmpty() ? TestEnv::sandboxHost() : host)
{
    TestEnv::adminRowsOn(m_host, QStringLiteral("SET GLOBAL log_output = 'FILE'"));
    TestEnv::adminRowsOn(m_host, QStringLiteral("SET GLOBAL general_log_file = '%1'").arg(TestEnv::serverPath(file)));
    TestEnv::adminRowsOn(m_host, QStringLiteral("SET GLOBAL general_log = 1"));
}

ServerGeneralLog::~ServerGeneralLog()
{
    TestEnv::adminRowsOn(m_host, QStringLiteral("SET GLOBAL general_log = 0"));
}

// A line is "<date> <time>\t<id> <Command>\t<argument>", or "\t\t<id> <Command>\t<argument>"
// on the next lines of the same second; the id is padded with blanks.
QList<ServerGeneralLog::Entry> ServerGeneralLog::entries() const
{
    QList<Entry> found;
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    static const QRegularExpression head(
        QStringLiteral("^(?:\\d{6} +\\d+:\\d\\d:\\d\\d)?\\t+ *(\\d+) (\\w+)\\t"));
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Latin-1 keeps every byte as one character, so the argument comes back byte for byte.
        const QString text = QString::fromLatin1(line);
        const QRegularExpressionMatch m = head.match(text);
        if (m.hasMatch())
            found.append({m.captured(1).toInt(), m.captured(2).toLatin1(), line.mid(m.capturedEnd())});
    }
    return found;
}

QList<QByteArray> ServerGeneralLog::statements(int threadId) const
{
    QList<QByteArray> found;
    for (const Entry& e : entries())
        if (e.thread == threadId && e.command == "Query")
            found << e.argument;
    return found;
}
