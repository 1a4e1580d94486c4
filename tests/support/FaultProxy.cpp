#include "FaultProxy.h"

#include "TestSockets.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

std::mutex g_threadsMutex;

// Waits until the socket has something to read or the link ended. On Windows a shutdown from
// another thread does not wake a receive that already waits, so no receive waits unseen.
bool readable(int fd, const std::atomic<bool>& ended)
{
    while (!ended) {
        pollfd p{static_cast<decltype(pollfd::fd)>(fd), POLLIN, 0};
        if (TestSockets::pollSockets(&p, 1, 50) != 0)
            return true;
    }
    return false;
}

bool readFully(int fd, unsigned char* buffer, size_t length, const std::atomic<bool>& ended)
{
    while (length > 0) {
        if (!readable(fd, ended))
            return false;
        const ssize_t n = ::recv(fd, reinterpret_cast<char*>(buffer), static_cast<int>(length), 0);
        if (n <= 0)
            return false;
        buffer += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool writeFully(int fd, const unsigned char* buffer, size_t length)
{
    while (length > 0) {
        const ssize_t n =
            ::send(fd, reinterpret_cast<const char*>(buffer), static_cast<int>(length), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        buffer += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

int connectTo(const QString& host, int port)
{
    const int fd = TestSockets::keepToItself(static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0)));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.toLatin1().constData(), &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        TestSockets::closeSocket(fd);
        return -1;
    }
    return fd;
}

} // namespace

struct FaultProxy::Link
{
    int client = -1;
    int server = -1;
    std::atomic<bool> keepServer{false};
    std::atomic<bool> ended{false};
    // A fault for the answer now on its way: armed by the statement, carried out by the
    // server-to-client side once `budget` bytes have passed.
    std::atomic<bool> faultArmed{false};
    std::atomic<ReplyFault> fault{ReplyFault::Cut};
    std::atomic<qint64> budget{0};
    // Set by the server-to-client side once a held answer has arrived.
    std::atomic<bool> answerHeld{false};
    // The client ended its side and the proxy plays deaf: nothing more goes either way.
    std::atomic<bool> deaf{false};
    void holdUntilEnded() const
    {
        while (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Both directions end when either side goes; shutdown wakes the other thread's recv.
    void cut()
    {
        ended = true;
        ::shutdown(client, SHUT_RDWR);
        if (server >= 0 && !keepServer)
            ::shutdown(server, SHUT_RDWR);
    }
    ~Link()
    {
        TestSockets::closeSocket(client);
        if (server >= 0)
            TestSockets::closeSocket(server);
    }
};

void FaultProxy::setServer(const QString& serverHost, int serverPort)
{
    std::lock_guard lock(g_threadsMutex);
    m_serverHost = serverHost;
    m_serverPort = serverPort;
}

FaultProxy::FaultProxy(const QString& serverHost, int serverPort, const QString& listenHost, int listenPort)
    : m_serverHost(serverHost), m_serverPort(serverPort)
{
    m_listener = TestSockets::listenOn(listenHost.toLatin1().constData(), listenPort, &m_port);
    if (m_port == 0)
        return;
    m_acceptor = std::thread([this] { acceptLoop(); });
}

FaultProxy::~FaultProxy()
{
    m_stopping = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    TestSockets::closeSocket(m_listener);
    {
        std::lock_guard lock(g_threadsMutex);
        for (auto& link : m_links) {
            link->keepServer = false;
            link->cut();
        }
    }
    for (auto& t : m_threads)
        t.join();
}

void FaultProxy::failNextReply(ReplyFault fault, qint64 bytes, int pass)
{
    m_fault = fault;
    m_faultBytes = bytes;
    m_faultPass = pass;
    m_faultArmed = true;
}

void FaultProxy::onStatement(const QByteArray& prefix, Moment moment, std::function<void()> action)
{
    std::lock_guard lock(m_hookLock);
    m_hookPrefix = prefix;
    m_hookMoment = moment;
    m_hookAction = std::move(action);
}

void FaultProxy::abandonClients()
{
    std::lock_guard lock(g_threadsMutex);
    for (auto& link : m_links) {
        link->keepServer = true;
        link->cut();
    }
}

void FaultProxy::acceptLoop()
{
    while (!m_stopping) {
        pollfd p{m_listener, POLLIN, 0};
        if (TestSockets::pollSockets(&p, 1, 50) <= 0)
            continue;
        const int client = TestSockets::keepToItself(static_cast<int>(::accept(m_listener, nullptr, nullptr)));
        if (client < 0)
            continue;
        ++m_taken;
        auto link = std::make_shared<Link>();
        link->client = client;
        std::lock_guard lock(g_threadsMutex);
        m_links.push_back(link);
        // A silent server: the connection stays open and nothing is ever said on it.
        if (m_silent)
            continue;
        link->server = connectTo(m_serverHost, m_serverPort);
        if (link->server < 0) {
            link->cut();
            continue;
        }
        m_threads.emplace_back([link] { forwardServer(link); });
        m_threads.emplace_back([this, link] { forwardClient(link); });
    }
}

// Server to client: bytes as they come, until an armed fault's budget is spent.
void FaultProxy::forwardServer(std::shared_ptr<Link> link)
{
    unsigned char buffer[16384];
    for (;;) {
        if (!readable(link->server, link->ended))
            break;
        const ssize_t n = ::recv(link->server, reinterpret_cast<char*>(buffer), sizeof buffer, 0);
        if (n <= 0)
            break;
        size_t pass = static_cast<size_t>(n);
        const bool faulty = link->faultArmed && static_cast<qint64>(pass) >= link->budget;
        if (faulty)
            pass = static_cast<size_t>(link->budget.load());
        else if (link->faultArmed)
            link->budget -= static_cast<qint64>(pass);
        if (link->deaf) {
            link->holdUntilEnded();
            return;
        }
        if (pass > 0 && !writeFully(link->client, buffer, pass))
            break;
        if (!faulty)
            continue;
        if (link->fault == ReplyFault::Stall) {
            link->answerHeld = true;
            // Held until the client gives up or the proxy ends.
            link->holdUntilEnded();
            return;
        }
        link->keepServer = link->fault == ReplyFault::CutKeepSession;
        break;
    }
    link->cut();
}

// Client to server, packet by packet: a command starts a new sequence (number 0). A statement
// is a COM_QUERY (0x03) with its text, or a COM_STMT_EXECUTE (0x17) of the statement the link
// prepared last (COM_STMT_PREPARE, 0x16), whose text it is taken to have.
void FaultProxy::forwardClient(std::shared_ptr<Link> link)
{
    std::vector<unsigned char> packet;
    QByteArray prepared;
    // The client's side has ended (or the link was cut): a deaf proxy leaves the link as it is,
    // open at both ends, until the proxy itself ends.
    const auto clientEnded = [this, &link] {
        if (m_deaf && !link->ended)
            link->deaf = true;
        else
            link->cut();
    };
    for (;;) {
        unsigned char header[4];
        if (!readFully(link->client, header, sizeof header, link->ended))
            return clientEnded();
        const size_t length = header[0] | (header[1] << 8) | (header[2] << 16);
        packet.assign(header, header + 4);
        packet.resize(4 + length);
        if (!readFully(link->client, packet.data() + 4, length, link->ended))
            return clientEnded();
        std::function<void()> action;
        Moment moment = Moment::BeforeSending;
        const unsigned char command = header[3] == 0 && length > 0 ? packet[4] : 0;
        if (command == 0x16)
            prepared = QByteArray(reinterpret_cast<const char*>(packet.data() + 5),
                                  static_cast<qsizetype>(length - 1));
        if (command == 0x03 || command == 0x17) {
            ++m_seen;
            if (m_drop)
                break;
            // Armed before the statement goes out, so the whole answer meets it.
            if (m_faultArmed && m_faultPass-- <= 0 && m_faultArmed.exchange(false)) {
                if (m_dropAfterFault)
                    m_drop = true;
                if (m_fault == ReplyFault::Drop)
                    break;
                link->fault = m_fault.load();
                link->budget = m_faultBytes.load();
                link->faultArmed = true;
            }
            std::lock_guard lock(m_hookLock);
            const QByteArray text =
                command == 0x17 ? prepared
                                : QByteArray(reinterpret_cast<const char*>(packet.data() + 5),
                                             static_cast<qsizetype>(length - 1));
            if (m_hookAction && !m_hookPrefix.isEmpty() && text.startsWith(m_hookPrefix)) {
                action = std::exchange(m_hookAction, {});
                moment = m_hookMoment;
            }
        }
        if (action && moment == Moment::BeforeSending)
            action();
        if (action && moment == Moment::WithAnswerLost) {
            link->fault = ReplyFault::Stall;
            link->budget = 0;
            link->faultArmed = true;
        }
        if (!writeFully(link->server, packet.data(), packet.size()))
            break;
        if (action && moment == Moment::WithAnswerLost) {
            for (int i = 0; i < 500 && !link->answerHeld && !link->ended; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            action();
            break;
        }
    }
    link->cut();
}
