// HTTPS for LoopbackHttpServer through Qt Network's TLS server, in a thread
// with an event loop of its own.

#include "LoopbackHttpTransport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <future>

namespace {

// The class is privately a QThread. run() creates the server and its sockets in that thread, and
// its event loop drives every connection through signals and timers. Because of that, m_buffers
// and the sockets are touched only from that one thread and need no lock.
class TlsTransport : public LoopbackHttpServer::Transport, private QThread
{
public:
    TlsTransport(LoopbackHttpServer* owner, QString certificateFile, QString keyFile)
        : m_owner(owner), m_certificateFile(std::move(certificateFile)), m_keyFile(std::move(keyFile))
    {
        // The constructor blocks until run() fulfils the promise. Every return path of run sets it
        // exactly once, to 0 on failure or to the listening port, so port() is settled when
        // construction ends.
        auto port = m_portPromise.get_future();
        start();
        m_port = port.get();
    }

    ~TlsTransport() override
    {
        // quit ends exec(), and wait joins the thread. When run() returned early through a failure
        // path, the thread has already finished.
        quit();
        wait();
    }

    quint16 port() const override { return m_port; }

protected:
    void run() override
    {
        QSslServer server;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        QFile certificate(m_certificateFile);
        QFile key(m_keyFile);
        if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
            m_portPromise.set_value(0);
            return;
        }
        configuration.setLocalCertificate(QSslCertificate(certificate.readAll()));
        // The key is read as an elliptic-curve key in Qt's default PEM format.
        configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
        // No certificate is requested from clients.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(configuration);
        // Port 0 lets the system choose; serverPort() then reports the choice.
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            m_portPromise.set_value(0);
            return;
        }
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&] {
            // QSslServer queues a connection here once its handshake has finished.
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
        m_portPromise.set_value(server.serverPort());
        exec();
    }

private:
    void serve(QTcpSocket* socket)
    {
        // Bytes are gathered per socket until the blank line. The buffer is dropped before
        // answering, and the socket deletes itself once the client disconnects.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray& buffer = m_buffers[socket];
            buffer += socket->readAll();
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const LoopbackHttpServer::Request request = LoopbackHttp::parseRequest(buffer.left(end));
            m_buffers.remove(socket);
            answer(socket, m_owner->respond(request));
        });
    }

    // This mirrors the plain transport's sending, but uses timers instead of sleeps, because one
    // thread's event loop serves every connection and must never block.
    static void answer(QTcpSocket* socket, const LoopbackHttpServer::Response& response)
    {
        const QByteArray body = LoopbackHttp::responseBody(response);
        if (response.stalls) {
            const QByteArray head = LoopbackHttp::responseHead(response);
            const qsizetype first = qMax<qsizetype>(0, response.stallAfter);
            if (response.stallAfter >= 0)
                socket->write(head + body.left(first));
            // A client that has gone took the socket with it, and the rest with it.
            const QByteArray rest = (response.stallAfter < 0 ? head : QByteArray()) + body.mid(first);
            // The timer's context is the socket, so a socket deleted after a disconnect takes the
            // pending send with it.
            QTimer::singleShot(LoopbackHttp::StallMs, socket, [socket, rest] {
                socket->write(rest);
                socket->disconnectFromHost();
            });
            return;
        }
        socket->write(LoopbackHttp::responseHead(response));
        if (response.slowMs <= 0 && response.crawlMs <= 0) {
            // disconnectFromHost closes only after the pending written bytes have gone out.
            socket->write(body);
            socket->disconnectFromHost();
            return;
        }
        // The timer is parented to the socket, so it ends with the connection.
        auto* timer = new QTimer(socket);
        const bool crawl = response.crawlMs > 0;
        // A crawl sends 1 byte per tick. A slow response sends the same rounded-up twentieth as
        // the plain transport, at slowMs / SlowPieces intervals; for example, slowMs 100 gives a 5
        // ms interval.
        const qsizetype piece =
            crawl ? 1 : qMax<qsizetype>(1, (body.size() + LoopbackHttp::SlowPieces - 1) / LoopbackHttp::SlowPieces);
        timer->setInterval(crawl ? response.crawlMs : response.slowMs / LoopbackHttp::SlowPieces);
        const QDeadlineTimer limit =
            crawl ? QDeadlineTimer(LoopbackHttp::CrawlLimitMs) : QDeadlineTimer(QDeadlineTimer::Forever);
        QObject::connect(timer, &QTimer::timeout, socket,
                         [socket, timer, body, piece, limit, sent = qsizetype(0)]() mutable {
                             socket->write(body.mid(sent, piece));
                             sent += piece;
                             if (sent >= body.size() || limit.hasExpired()) {
                                 timer->stop();
                                 socket->disconnectFromHost();
                             }
                         });
        timer->start();
    }

    LoopbackHttpServer* m_owner;
    QString m_certificateFile;
    QString m_keyFile;
    std::promise<quint16> m_portPromise;
    quint16 m_port = 0;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace

std::unique_ptr<LoopbackHttpServer::Transport> LoopbackHttp::startTls(LoopbackHttpServer* owner,
                                                                      const QString& certificateFile,
                                                                      const QString& keyFile)
{
    // This blocks until the TLS server listens or has failed.
    return std::make_unique<TlsTransport>(owner, certificateFile, keyFile);
}
