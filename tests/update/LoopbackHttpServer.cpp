#include "LoopbackHttpServer.h"

#include <QFile>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <future>

namespace {

constexpr int SlowPieces = 20;

QByteArray statusLine(int status)
{
    switch (status) {
    case 200: return "HTTP/1.1 200 OK\r\n";
    case 302: return "HTTP/1.1 302 Found\r\n";
    default: return "HTTP/1.1 404 Not Found\r\n";
    }
}

} // namespace

class LoopbackHttpServer::Thread : public QThread
{
public:
    Thread(LoopbackHttpServer* owner, QString certificateFile, QString keyFile)
        : m_owner(owner), m_certificateFile(std::move(certificateFile)), m_keyFile(std::move(keyFile))
    {
    }
    std::promise<quint16> port;

protected:
    void run() override
    {
        std::unique_ptr<QTcpServer> server;
        if (m_certificateFile.isEmpty()) {
            server = std::make_unique<QTcpServer>();
        } else {
            auto tls = std::make_unique<QSslServer>();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            QFile certificate(m_certificateFile);
            QFile key(m_keyFile);
            if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
                port.set_value(0);
                return;
            }
            configuration.setLocalCertificate(QSslCertificate(certificate.readAll()));
            configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->setSslConfiguration(configuration);
            server = std::move(tls);
        }
        if (!server->listen(QHostAddress::LocalHost, 0)) {
            port.set_value(0);
            return;
        }
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [&] {
            while (QTcpSocket* socket = server->nextPendingConnection())
                serve(socket);
        });
        port.set_value(server->serverPort());
        exec();
    }

private:
    void serve(QTcpSocket* socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray& buffer = m_buffers[socket];
            buffer += socket->readAll();
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            m_buffers.remove(socket);
            Request request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            answer(socket, m_owner->respond(request));
        });
    }

    static void answer(QTcpSocket* socket, const Response& response)
    {
        QByteArray head = statusLine(response.status);
        if (!response.location.isEmpty())
            head += "Location: " + response.location + "\r\n";
        if (!response.withoutLength)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        const QByteArray body = response.cut ? response.body.left(response.body.size() / 2) : response.body;
        if (response.slowMs <= 0) {
            socket->write(body);
            socket->disconnectFromHost();
            return;
        }
        auto* timer = new QTimer(socket);
        const qsizetype piece = qMax<qsizetype>(1, (body.size() + SlowPieces - 1) / SlowPieces);
        timer->setInterval(response.slowMs / SlowPieces);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, piece, sent = qsizetype(0)]() mutable {
            socket->write(body.mid(sent, piece));
            sent += piece;
            if (sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start();
    }

    LoopbackHttpServer* m_owner;
    QString m_certificateFile;
    QString m_keyFile;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

LoopbackHttpServer::LoopbackHttpServer() : LoopbackHttpServer(QString(), QString()) {}

LoopbackHttpServer::LoopbackHttpServer(const QString& certificateFile, const QString& keyFile)
    : m_thread(std::make_unique<Thread>(this, certificateFile, keyFile)), m_tls(!certificateFile.isEmpty())
{
    auto port = m_thread->port.get_future();
    m_thread->start();
    m_port = port.get();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_thread->quit();
    m_thread->wait();
}

QString LoopbackHttpServer::address() const
{
    const QString scheme = m_tls ? QStringLiteral("https") : QStringLiteral("http");
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(m_port);
}

QString LoopbackHttpServer::updatePath(const QString& name)
{
    return QStringLiteral("/download/자동업데이트_v1/") + name;
}

void LoopbackHttpServer::put(const QString& path, const QByteArray& body)
{
    QMutexLocker lock(&m_mutex);
    m_files.insert(path, body);
}

void LoopbackHttpServer::remove(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_files.remove(path);
}

void LoopbackHttpServer::cutShort(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_cut.append(path);
}

void LoopbackHttpServer::slow(const QString& path, int milliseconds)
{
    QMutexLocker lock(&m_mutex);
    m_slow.insert(path, milliseconds);
}

void LoopbackHttpServer::withoutLength(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_withoutLength.append(path);
}

void LoopbackHttpServer::redirect(const QString& path, const QByteArray& location)
{
    QMutexLocker lock(&m_mutex);
    m_redirects.insert(path, location);
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

LoopbackHttpServer::Response LoopbackHttpServer::respond(const Request& request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
    const QString path = QUrl::fromPercentEncoding(request.target);
    Response response;
    if (m_redirects.contains(path)) {
        response.status = 302;
        response.location = m_redirects.value(path);
        response.body = "<html><body>moved</body></html>";
    } else if (m_files.contains(path)) {
        response.status = 200;
        response.body = m_files.value(path);
        response.cut = m_cut.contains(path);
        response.withoutLength = m_withoutLength.contains(path);
        response.slowMs = m_slow.value(path);
    }
    return response;
}
