#pragma once
// A TCP forwarder in front of the sandbox server that fails the link the ways a
// network does: once told to, it drops every connection at its next statement (a
// server that accepts connections but loses every query), or it cuts the clients
// off while their sessions live on in the server.

#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class FaultProxy
{
  public:
    FaultProxy(const QString& serverHost, int serverPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    // The loopback port the proxy listens on, 0 when it could not listen.
    int port() const { return m_port; }
    void setDropStatements(bool drop) { m_drop = drop; }
    // Cuts the client side of every open connection and keeps the server side open: the
    // client has lost its connection while its session lives on in the server.
    void abandonClients();
    // Statements that reached the proxy since it started, whether forwarded or dropped.
    int statementsSeen() const { return m_seen; }

  private:
    struct Link;
    void acceptLoop();
    void forwardClient(std::shared_ptr<Link> link);

    QString m_serverHost;
    int m_serverPort;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_drop{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_seen{0};
    std::thread m_acceptor;
    std::vector<std::thread> m_threads;
    std::vector<std::shared_ptr<Link>> m_links;
};
