#include "LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <future>

class LoopbackHttpServer::Thread : public QThread
{
public:
    explicit Thread(LoopbackHttpServer* owner) : m_owner(owner) {}
    std::promise<quint16> port;

protected:
    void run() override
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            port.set_value(0);
            return;
        }
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
        port.set_value(server.serverPort());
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
            const Response response = m_owner->respond(request);
            QByteArray head = response.status == 200 ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
            socket->write(head);
            socket->write(response.cut ? response.body.left(response.body.size() / 2) : response.body);
            socket->disconnectFromHost();
        });
    }

    LoopbackHttpServer* m_owner;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

LoopbackHttpServer::LoopbackHttpServer() : m_thread(std::make_unique<Thread>(this))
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
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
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
    if (m_files.contains(path)) {
        response.status = 200;
        response.body = m_files.value(path);
        response.cut = m_cut.contains(path);
    }
    return response;
}
