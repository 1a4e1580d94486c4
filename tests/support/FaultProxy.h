#pragma once
// A TCP forwarder in front of the sandbox server that fails the link the ways a
// network does: once told to, it drops every connection at its next statement (a
// server that accepts connections but loses every query), it cuts the clients
// off while their sessions live on in the server, it accepts connections and says
// nothing (a server that hangs before its greeting), or it spoils the answer to the
// next statement (cut or held up after so many of its bytes). A deaf proxy never answers
// the client's end of a link, as a host that died or a link that went silent does.

#include <QString>

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class FaultProxy
{
  public:
    // Listens on listenHost:listenPort (port 0: one the system picks), for example on another
    // loopback address with the program's fixed port.
    FaultProxy(const QString& serverHost, int serverPort, const QString& listenHost = QStringLiteral("127.0.0.1"),
               int listenPort = 0);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    // The loopback port the proxy listens on, 0 when it could not listen.
    int port() const { return m_port; }
    void setDropStatements(bool drop) { m_drop = drop; }
    // Once the next fault has struck, every later statement is dropped, on every link: the
    // reconnect that follows the fault finds a server that loses all it is sent.
    void setDropAfterFault(bool drop) { m_dropAfterFault = drop; }
    // Cuts the client side of every open connection and keeps the server side open: the
    // client has lost its connection while its session lives on in the server.
    void abandonClients();
    // Statements that reached the proxy since it started, whether forwarded or dropped.
    int statementsSeen() const { return m_seen; }
    // Connections the proxy has taken from its clients since it started.
    int connectionsTaken() const { return m_taken; }

    // Connections accepted from now on go to this server instead, as after a failover to
    // another server behind the same name.
    void setServer(const QString& serverHost, int serverPort);

    // Connections accepted from now on get no greeting and never an answer.
    void setSilent(bool silent) { m_silent = silent; }
    // When a client shuts down or closes its end of a link, the proxy keeps both ends open and
    // forwards nothing more on it: the client's FIN goes unanswered and its session lives on in
    // the server, so only the client's own limits or a cut of its own end its wait.
    void setDeaf(bool deaf) { m_deaf = deaf; }

    enum class ReplyFault {
        Drop,           // the statement never reaches the server, and the link is cut
        Cut,            // the link is cut at both ends, as a network outage does
        CutKeepSession, // the client is cut off; its session lives on in the server
        Stall,          // nothing more arrives, as from a server stopped by a signal
    };
    // The next statement a client sends (after `pass` more statements that go through
    // untouched) goes to the server unless Drop; of its answer `bytes` bytes reach the client,
    // then the fault strikes that link. Once: later statements pass untouched.
    void failNextReply(ReplyFault fault, qint64 bytes, int pass = 0);

    enum class Moment {
        BeforeSending,  // the action runs, then the statement goes to the server
        WithAnswerLost, // the statement goes to the server, its answer arrives and is held, the
                        // action runs, and the link is cut: the client never hears the answer
    };
    // The next statement that starts with `prefix` runs `action` on its way (on the proxy's
    // thread, which forwards nothing of that link meanwhile). Once.
    void onStatement(const QByteArray& prefix, Moment moment, std::function<void()> action);

  private:
    struct Link;
    void acceptLoop();
    void forwardClient(std::shared_ptr<Link> link);
    static void forwardServer(std::shared_ptr<Link> link);

    QString m_serverHost;
    int m_serverPort;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_drop{false};
    std::atomic<bool> m_dropAfterFault{false};
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_deaf{false};
    std::atomic<bool> m_faultArmed{false};
    std::atomic<ReplyFault> m_fault{ReplyFault::Cut};
    std::atomic<qint64> m_faultBytes{0};
    std::atomic<int> m_faultPass{0};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_seen{0};
    std::atomic<int> m_taken{0};
    std::mutex m_hookLock;
    QByteArray m_hookPrefix;
    Moment m_hookMoment = Moment::BeforeSending;
    std::function<void()> m_hookAction;
    std::thread m_acceptor;
    std::vector<std::thread> m_threads;
    std::vector<std::shared_ptr<Link>> m_links;
};
