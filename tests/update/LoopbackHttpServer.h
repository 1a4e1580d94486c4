#pragma once
// A small HTTP server on 127.0.0.1 and a free port, for the update tests. It
// runs in threads of its own, so code under test may block while it fetches.
// GET answers 200 with a stored body, a redirect, or 404; every request is
// recorded. With a certificate and key it speaks HTTPS instead.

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
#ifndef _WIN32
    // HTTPS with this PEM certificate and key.
    LoopbackHttpServer(const QString& certificateFile, const QString& keyFile);
#endif
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port>" (or https)
    QString address() const;
    quint16 port() const { return m_port; }

    // Paths as the server sees them after decoding: "/download/.../name".
    void put(const QString& path, const QByteArray& body);
    void remove(const QString& path);
    // The response announces the whole body but the connection ends halfway.
    void cutShort(const QString& path);
    // The body is sent in pieces spread over `milliseconds`.
    void slow(const QString& path, int milliseconds);
    // The body is sent one byte at a time, a byte every `milliseconds`, as a
    // server that has all but stalled. The crawl ends when the client goes
    // away, when the server stops, or after LoopbackHttp::CrawlLimitMs with the
    // body cut short. 0 sends it at once again.
    void crawl(const QString& path, int milliseconds);
    // The head and the first `sentFirst` bytes of the body go out (with a
    // negative `sentFirst` not even the head), then nothing for
    // LoopbackHttp::StallMs, as from a server that has hung; then the rest,
    // unless the client has gone or the server stops. A client that waits out
    // the stall gets the whole response.
    void stall(const QString& path, qsizetype sentFirst);
    // No Content-Length: the end of the connection ends the body.
    void withoutLength(const QString& path);
    // Answers 302 with this Location, and a short page or the one given.
    void redirect(const QString& path, const QByteArray& location, const QByteArray& page = {});

    // The same, for a file of the update folder.
    static QString updatePath(const QString& name);
    void putUpdateFile(const QString& name, const QByteArray& body) { put(updatePath(name), body); }

    QList<Request> requests() const;

    struct Response
    {
        int status = 404;
        QByteArray body;
        QByteArray location;
        bool cut = false;
        bool withoutLength = false;
        int slowMs = 0;
        int crawlMs = 0;
        bool stalls = false;
        qsizetype stallAfter = 0; // negative: before the head
    };
    // Called from the server thread.
    Response respond(const Request& request);

    class Transport;

private:
    std::unique_ptr<Transport> m_transport;
    quint16 m_port = 0;
    bool m_tls = false;
    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_files;
    QHash<QString, QByteArray> m_redirectPages;
    QHash<QString, QByteArray> m_redirects;
    QHash<QString, int> m_slow;
    QHash<QString, int> m_crawl;
    QHash<QString, qsizetype> m_stall;
    QList<QString> m_cut;
    QList<QString> m_withoutLength;
    QList<Request> m_requests;
};
