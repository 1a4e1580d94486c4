#include "HttpFetch.h"

#include <QElapsedTimer>
#include <QUrl>

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

// WinINet with the system's proxy settings and certificate store. Every request
// asks the server itself (no cached copy is read or kept); redirects are
// followed here, not by WinINet, so that each one is checked.
//
// WinINet's calls block until bytes come or its own timeouts run out, so a read
// runs on a thread of its own while the asking thread reports progress, keeps
// its windows going and watches for idleness and the operator's cancel. A read
// given up returns at once; its thread lets go of the connection as soon as
// WinINet returns, at the latest after the idle limit.

namespace HttpFetch {
namespace {

constexpr int MaxRedirects = 5;
// How often the asking thread looks at a running read.
constexpr auto WatchEvery = std::chrono::milliseconds(100);
int g_idleLimitMs = DefaultIdleLimitMs;
QString g_caFile;

class Handle
{
  public:
    explicit Handle(HINTERNET handle = nullptr) : m_handle(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HINTERNET get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void reset(HINTERNET handle = nullptr)
    {
        if (m_handle)
            ::InternetCloseHandle(m_handle);
        m_handle = handle;
    }

  private:
    HINTERNET m_handle;
};

bool isRedirect(DWORD status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

DWORD queryNumber(HINTERNET request, DWORD what, DWORD fallback)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (!::HttpQueryInfoW(request, what | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr))
        return fallback;
    return value;
}

QString queryText(HINTERNET request, DWORD what)
{
    wchar_t buffer[4096];
    DWORD size = sizeof buffer;
    if (!::HttpQueryInfoW(request, what, buffer, &size, nullptr))
        return QString();
    return QString::fromWCharArray(buffer, static_cast<qsizetype>(size / sizeof(wchar_t)));
}

// Each blocking call ends after the idle limit without a byte; a connect gets
// its own limit.
void setTimeouts(HINTERNET handle, int idleLimitMs)
{
    DWORD connect = ConnectLimitMs;
    DWORD idle = static_cast<DWORD>(idleLimitMs);
    ::InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
    ::InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &idle, sizeof idle);
    ::InternetSetOptionW(handle, INTERNET_OPTION_SEND_TIMEOUT, &idle, sizeof idle);
}

// One read, shared by its thread and the thread that asked for it; whichever
// lets go last frees it.
struct Transfer
{
    QString address;
    qint64 limit = 0;
    bool prefixOnly = false;
    QByteArray agent;
    int idleLimitMs = DefaultIdleLimitMs;

    // Moves on with every response head and every piece of a body.
    std::atomic<quint64> activity{0};
    std::atomic<qint64> received{0};
    std::atomic<qint64> total{0};
    // The asker has given up: the thread stops at its next chance.
    std::atomic<bool> abandoned{false};

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::optional<QByteArray> result;
};

// Reads a resource: the whole of it (failing when it is larger than `limit`),
// or with `prefixOnly` its first `limit` bytes. Runs on the read's own thread.
std::optional<QByteArray> read(Transfer& t)
{
    if (t.limit < 0)
        return std::nullopt;
    Handle root(::InternetOpenW(QString::fromUtf8(t.agent).toStdWString().c_str(), INTERNET_OPEN_TYPE_PRECONFIG,
                                nullptr, nullptr, 0));
    if (!root)
        return std::nullopt;
    setTimeouts(root.get(), t.idleLimitMs);
    QUrl url(QString::fromLatin1(encodedUrl(t.address)), QUrl::StrictMode);
    const QString firstHost = url.host().toLower();
    Handle request;
    for (int redirects = 0;; ++redirects) {
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return std::nullopt;
        const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                            INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTO_REDIRECT;
        request.reset(::InternetOpenUrlW(root.get(),
                                         QString::fromLatin1(url.toEncoded()).toStdWString().c_str(),
                                         L"Cache-Control: no-cache\r\nPragma: no-cache\r\n", static_cast<DWORD>(-1L),
                                         flags, 0));
        if (!request || t.abandoned)
            return std::nullopt;
        ++t.activity;
        const DWORD status = queryNumber(request.get(), HTTP_QUERY_STATUS_CODE, 0);
        if (!isRedirect(status))
            break;
        if (redirects == MaxRedirects)
            return std::nullopt;
        // Only to the host asked for, and never from HTTPS down to HTTP.
        const QUrl next = url.resolved(QUrl(queryText(request.get(), HTTP_QUERY_LOCATION), QUrl::TolerantMode));
        if (next.host().toLower() != firstHost ||
            (scheme == QLatin1String("https") && next.scheme().toLower() != QLatin1String("https")))
            return std::nullopt;
        url = next;
    }
    setTimeouts(request.get(), t.idleLimitMs);
    const DWORD status = queryNumber(request.get(), HTTP_QUERY_STATUS_CODE, 0);
    if (status < 200 || status >= 300)
        return std::nullopt;
    const qint64 announced = static_cast<qint64>(queryNumber(request.get(), HTTP_QUERY_CONTENT_LENGTH, 0));
    const bool known = announced > 0 || queryText(request.get(), HTTP_QUERY_CONTENT_LENGTH) == QLatin1String("0");
    const qint64 limit = t.limit;
    if (!t.prefixOnly && known && announced > limit)
        return std::nullopt;
    t.total = known ? announced : 0;

    QByteArray data;
    char buffer[64 * 1024];
    for (;;) {
        if (t.abandoned)
            return std::nullopt;
        if (t.prefixOnly && data.size() >= limit)
            return data.left(static_cast<qsizetype>(limit));
        DWORD available = 0;
        if (!::InternetQueryDataAvailable(request.get(), &available, 0, 0))
            return std::nullopt;
        DWORD wanted = t.prefixOnly ? static_cast<DWORD>(std::min<qint64>(sizeof buffer, limit - data.size()))
                                    : sizeof buffer;
        // Nothing available is the end of the body; the read below confirms it.
        if (available > 0)
            wanted = std::min(wanted, available);
        DWORD got = 0;
        if (!::InternetReadFile(request.get(), buffer, wanted, &got))
            return std::nullopt;
        if (got == 0)
            break;
        data.append(buffer, static_cast<qsizetype>(got));
        t.received = data.size();
        ++t.activity;
        if (!t.prefixOnly && data.size() > limit)
            return std::nullopt;
    }
    // A body shorter than announced was cut off on the way.
    if (known && data.size() < announced && !(t.prefixOnly && data.size() >= limit))
        return std::nullopt;
    return data;
}

// Runs the read on its own thread and watches it from this one.
std::optional<QByteArray> run(const QString& address, qint64 limit, bool prefixOnly, const QByteArray& agent,
                              const Progress& progress)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->address = address;
    transfer->limit = limit;
    transfer->prefixOnly = prefixOnly;
    transfer->agent = agent;
    transfer->idleLimitMs = g_idleLimitMs;
    try {
        std::thread([transfer] {
            auto result = read(*transfer);
            std::lock_guard lock(transfer->mutex);
            transfer->result = std::move(result);
            transfer->done = true;
            transfer->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }

    const int idleLimitMs = transfer->idleLimitMs;
    quint64 seen = 0;
    QElapsedTimer sinceByte;
    sinceByte.start();
    for (;;) {
        bool done = false;
        {
            std::unique_lock lock(transfer->mutex);
            done = transfer->ended.wait_for(lock, WatchEvery, [&] { return transfer->done; });
        }
        const quint64 activity = transfer->activity;
        if (activity != seen) {
            seen = activity;
            sinceByte.restart();
        }
        const bool goesOn = !progress || progress(transfer->received, transfer->total);
        if (!goesOn || (!done && sinceByte.hasExpired(idleLimitMs))) {
            transfer->abandoned = true;
            return std::nullopt;
        }
        if (done) {
            std::lock_guard lock(transfer->mutex);
            return std::move(transfer->result);
        }
    }
}

} // namespace

QByteArray encodedUrl(const QString& url)
{
    return QUrl(url, QUrl::TolerantMode).toEncoded();
}

std::optional<QByteArray> fetch(const QString& url, qint64 maxBytes, const QByteArray& agent, const Progress& progress)
{
    return run(url, maxBytes, false, agent, progress);
}

std::optional<QByteArray> fetchPrefix(const QString& url, qsizetype maxBytes, const QByteArray& agent,
                                      const Progress& progress)
{
    return run(url, maxBytes, true, agent, progress);
}

void setIdleLimit(int milliseconds)
{
    g_idleLimitMs = milliseconds > 0 ? milliseconds : DefaultIdleLimitMs;
}

void setCaFile(const QString& path)
{
    // WinINet trusts the system's certificate store only; a test's own CA has to
    // be put there. Kept for the interface's sake.
    g_caFile = path;
}

} // namespace HttpFetch
