#pragma once
// The sandbox server's general log, switched on into a file of the test's own for
// the life of this object: what the server received, byte for byte.

#include <QByteArray>
#include <QList>
#include <QString>

class ServerGeneralLog
{
  public:
    // On the sandbox server, or on another server of the sandbox (its replica) when host is given.
    explicit ServerGeneralLog(const QString& file, const QString& host = QString());
    ~ServerGeneralLog();
    ServerGeneralLog(const ServerGeneralLog&) = delete;
    ServerGeneralLog& operator=(const ServerGeneralLog&) = delete;

    struct Entry
    {
        int thread = 0;
        QByteArray command; // "Query", "Connect", "Kill", ...
        QByteArray argument;
    };
    QList<Entry> entries() const;
    // The statements the server received on one connection, as received.
    QList<QByteArray> statements(int threadId) const;

  private:
    QString m_file;
    QString m_host;
};
