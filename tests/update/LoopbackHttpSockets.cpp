// Plain HTTP for LoopbackHttpServer on the system's sockets: one thread
// accepts, one thread per connection answers.

#include "LoopbackHttpTransport.h"
#include "TestSockets.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Each plain-HTTP server owns one listening socket, one accepting thread and one thread per
// connection. Every loop polls in 50 ms steps and checks the shared m_stopping flag between steps,
// so shutdown reaches an idle loop within about 50 ms.
class SocketTransport : public LoopbackHttpServer::Transport
{
public:
    // Port 0 in the bind lets the system pick a free port, and getsockname reads it back. If
    // socket, bind, listen or getsockname fails, the constructor returns with m_port still 0 and
    // no accepting thread, and port() reports that 0.
    explicit SocketTransport(LoopbackHttpServer* owner) : m_owner(owner)
    {
        m_listener = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
        if (m_listener < 0)
            return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    // The order matters. The flag is set first so every loop ends. The acceptor is joined before
    // the list is taken, so no thread is added after the swap. The connection threads are joined
    // next, and the listener is closed last.
    ~SocketTransport() override
    {
        m_stopping = true;
        if (m_acceptor.joinable())
            m_acceptor.join();
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(m_mutex);
            connections.swap(m_connections);
        }
        for (std::thread& t : connections)
            t.join();
        if (m_listener >= 0)
            TestSockets::closeSocket(m_listener);
    }

    quint16 port() const override { return m_port; }

private:
    void acceptLoop()
    {
        // The poll timeout stands in for a blocking accept, so the loop can see m_stopping between
        // connections.
        while (!m_stopping) {
            pollfd p{};
            p.fd = static_cast<decltype(p.fd)>(m_listener);
            p.events = POLLIN;
            if (TestSockets::pollSockets(&p, 1, 50) <= 0)
                continue;
            const int client = static_cast<int>(::accept(m_listener, nullptr, nullptr));
            if (client < 0)
                continue;
            std::lock_guard lock(m_mutex);
            m_connections.emplace_back([this, client] { serve(client); });
        }
    }

    void serve(int client)
    {
        QByteArray request;
        char buffer[4096];
        qsizetype end = -1;
        // The loop condition stores the position of the blank line in `end`. If the client closes
        // or errors, or the server stops first, `end` stays -1 and the connection is closed with
        // no answer. Any request body after the head is never read.
        while ((end = request.indexOf("\r\n\r\n")) < 0 && !m_stopping) {
            pollfd p{};
            p.fd = static_cast<decltype(p.fd)>(client);
            p.events = POLLIN;
            if (TestSockets::pollSockets(&p, 1, 50) <= 0)
                continue;
            const int n = static_cast<int>(::recv(client, buffer, sizeof buffer, 0));
            if (n <= 0)
                break;
            request.append(buffer, n);
        }
        if (end >= 0) {
            const LoopbackHttpServer::Response response = m_owner->respond(LoopbackHttp::parseRequest(request.left(end)));
            const QByteArray body = LoopbackHttp::responseBody(response);
            // With stallAfter 10, the head and body bytes 0 to 9 go out, then after the stall body
            // bytes from 10 onward. With stallAfter -1, `first` is 0 and nothing goes out before
            // the stall; afterwards the head and the whole body go out together.
            if (response.stalls) {
                const QByteArray head = LoopbackHttp::responseHead(response);
                const qsizetype first = qMax<qsizetype>(0, response.stallAfter);
                if (response.stallAfter >= 0)
                    sendAll(client, head + body.left(first));
                // The remainder goes out only if the client is still connected and the server has
                // not stopped after StallMs.
                if (!goneWithin(client, LoopbackHttp::StallMs))
                    sendAll(client, (response.stallAfter < 0 ? head : QByteArray()) + body.mid(first));
            } else {
                sendAll(client, LoopbackHttp::responseHead(response));
                sendBody(client, response, body);
            }
        }
        ::shutdown(client, SHUT_RDWR);
        TestSockets::closeSocket(client);
    }

    void sendBody(int client, const LoopbackHttpServer::Response& response, const QByteArray& body)
    {
        // Crawl takes precedence when both crawl and slow are set.
        if (response.crawlMs > 0) {
            crawl(client, body, response.crawlMs);
        } else if (response.slowMs <= 0) {
            sendAll(client, body);
        } else {
            // The piece size is the body size divided by SlowPieces, rounded up, and at least 1. A
            // 1000-byte body with slowMs 100 goes out as 20 pieces of 50 bytes, each after a 5 ms
            // sleep. Integer division means slowMs below 20 gives no sleep at all.
            const qsizetype piece =
                qMax<qsizetype>(1, (body.size() + LoopbackHttp::SlowPieces - 1) / LoopbackHttp::SlowPieces);
            for (qsizetype sent = 0; sent < body.size() && !m_stopping; sent += piece) {
                QThread::msleep(static_cast<unsigned long>(response.slowMs / LoopbackHttp::SlowPieces));
                if (!sendAll(client, body.mid(sent, piece)))
                    break;
            }
        }
    }

    void crawl(int client, const QByteArray& body, int milliseconds)
    {
        // The limit starts when the body starts. When it runs out, serve closes the connection
        // with the body only partly sent.
        const QDeadlineTimer limit(LoopbackHttp::CrawlLimitMs);
        for (qsizetype sent = 0; sent < body.size() && !m_stopping && !limit.hasExpired(); ++sent) {
            QThread::msleep(static_cast<unsigned long>(milliseconds));
            // A client that has gone fails the send (at the latest the second one).
            if (!sendAll(client, body.mid(sent, 1)))
                break;
        }
    }

    // Whether the client closed its end (or the server stopped) within the time.
    bool goneWithin(int client, int milliseconds)
    {
        const QDeadlineTimer deadline(milliseconds);
        char buffer[512];
        while (!m_stopping && !deadline.hasExpired()) {
            pollfd p{};
            p.fd = static_cast<decltype(p.fd)>(client);
            p.events = POLLIN;
            if (TestSockets::pollSockets(&p, 1, 50) <= 0)
                continue;
            // Data the client sends is read and discarded. Only an orderly close (0) or an error
            // counts as the client having gone.
            if (::recv(client, buffer, sizeof buffer, 0) <= 0)
                return true;
        }
        // The loop ended either because the deadline passed or because the server is stopping;
        // only the second counts as gone.
        return m_stopping;
    }

    // send may accept only part of the bytes, so the loop continues from the offset it reached.
    // With MSG_NOSIGNAL, a write to a closed peer returns an error instead of raising SIGPIPE, and
    // that error becomes false here.
    static bool sendAll(int client, const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const int n = static_cast<int>(::send(client, bytes.constData() + sent,
                                                  static_cast<int>(bytes.size() - sent), MSG_NOSIGNAL));
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    LoopbackHttpServer* m_owner;
    int m_listener = -1;
    quint16 m_port = 0;
    // This flag is written by the destructor's thread and read by the acceptor and connection
    // threads.
    std::atomic<bool> m_stopping{false};
    // This mutex guards m_connections between the acceptor, which appends, and the destructor,
    // which takes the list.
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

} // namespace

std::unique_ptr<LoopbackHttpServer::Transport> LoopbackHttp::startPlain(LoopbackHttpServer* owner)
{
    return std::make_unique<SocketTransport>(owner);
}
