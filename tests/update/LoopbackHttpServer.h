#pragma once
// A small HTTP server on 127.0.0.1 and a free port, for the update tests. It
// runs in a thread of its own, so code under test may block while it fetches.
// GET answers 200 with a stored body or 404; every request is recorded.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>

class LoopbackHttpServer
{
public:
    struct Request
    {
        QByteArray target; // as sent, percent-encoding and all
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port>"
    QString address() const;

    // Paths as the server sees them after decoding: "/download/.../name".
    void put(const QString& path, const QByteArray& body);
    void remove(const QString& path);
    // The response announces the whole body but the connection ends halfway.
    void cutShort(const QString& path);

    // The same, for a file of the update folder.
    static QString updatePath(const QString& name);
    void putUpdateFile(const QString& name, const QByteArray& body) { put(updatePath(name), body); }

    QList<Request> requests() const;

    struct Response
    {
        int status = 404;
        QByteArray body;
        bool cut = false;
    };
    // Called from the server thread.
    Response respond(const Request& request);

private:
    class Thread;
    std::unique_ptr<Thread> m_thread;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_files;
    QList<QString> m_cut;
    QList<Request> m_requests;
};
