#include "HttpFetch.h"

#include <QDeadlineTimer>
#include <QUrl>

#include <windows.h>
#include <wininet.h>

#include <algorithm>

// WinINet with the system's proxy settings and certificate store. Every request
// asks the server itself (no cached copy is read or kept); redirects are
// followed here, not by WinINet, so that each one is checked.

namespace HttpFetch {
namespace {

constexpr int DefaultTimeLimitMs = 60000;
constexpr int MaxRedirects = 5;
int g_timeLimitMs = DefaultTimeLimitMs;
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

void setTimeouts(HINTERNET handle, const QDeadlineTimer& deadline)
{
    DWORD remaining = static_cast<DWORD>(std::max<qint64>(1, deadline.remainingTime()));
    ::InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &remaining, sizeof remaining);
    ::InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &remaining, sizeof remaining);
    ::InternetSetOptionW(handle, INTERNET_OPTION_SEND_TIMEOUT, &remaining, sizeof remaining);
}

// Reads a resource: the whole of it (failing when it is larger than `limit`),
// or with `prefixOnly` its first `limit` bytes.
std::optional<QByteArray> read(const QString& address, qint64 limit, bool prefixOnly, const QByteArray& agent,
                               const Progress& progress)
{
    if (limit < 0)
        return std::nullopt;
    const QDeadlineTimer deadline(g_timeLimitMs);
    Handle root(::InternetOpenW(QString::fromUtf8(agent).toStdWString().c_str(), INTERNET_OPEN_TYPE_PRECONFIG,
                                nullptr, nullptr, 0));
    if (!root)
        return std::nullopt;
    QUrl url(QString::fromLatin1(encodedUrl(address)), QUrl::StrictMode);
    const QString firstHost = url.host().toLower();
    Handle request;
    for (int redirects = 0;; ++redirects) {
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return std::nullopt;
        setTimeouts(root.get(), deadline);
        const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                            INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTO_REDIRECT;
        request.reset(::InternetOpenUrlW(root.get(),
                                         QString::fromLatin1(url.toEncoded()).toStdWString().c_str(),
                                         L"Cache-Control: no-cache\r\nPragma: no-cache\r\n", static_cast<DWORD>(-1L),
                                         flags, 0));
        if (!request || deadline.hasExpired())
            return std::nullopt;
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
    const DWORD status = queryNumber(request.get(), HTTP_QUERY_STATUS_CODE, 0);
    if (status < 200 || status >= 300)
        return std::nullopt;
    const qint64 announced = static_cast<qint64>(queryNumber(request.get(), HTTP_QUERY_CONTENT_LENGTH, 0));
    const bool known = announced > 0 || queryText(request.get(), HTTP_QUERY_CONTENT_LENGTH) == QLatin1String("0");
    if (!prefixOnly && known && announced > limit)
        return std::nullopt;

    QByteArray data;
    char buffer[64 * 1024];
    for (;;) {
        // Asked between reads: each read returns as soon as some bytes are
        // there, so a server that sends a byte at a time cannot hold it off.
        if (progress && !progress(data.size(), known ? announced : 0))
            return std::nullopt;
        if (prefixOnly && data.size() >= limit)
            return data.left(static_cast<qsizetype>(limit));
        if (deadline.hasExpired())
            return std::nullopt;
        setTimeouts(request.get(), deadline);
        DWORD available = 0;
        if (!::InternetQueryDataAvailable(request.get(), &available, 0, 0))
            return std::nullopt;
        DWORD wanted =
            prefixOnly ? static_cast<DWORD>(std::min<qint64>(sizeof buffer, limit - data.size())) : sizeof buffer;
        // Nothing available is the end of the body; the read below confirms it.
        if (available > 0)
            wanted = std::min(wanted, available);
        DWORD got = 0;
        if (!::InternetReadFile(request.get(), buffer, wanted, &got))
            return std::nullopt;
        if (got == 0)
            break;
        data.append(buffer, static_cast<qsizetype>(got));
        if (!prefixOnly && data.size() > limit)
            return std::nullopt;
    }
    // A body shorter than announced was cut off on the way.
    if (known && data.size() < announced && !(prefixOnly && data.size() >= limit))
        return std::nullopt;
    return data;
}

} // namespace

QByteArray encodedUrl(const QString& url)
{
    return QUrl(url, QUrl::TolerantMode).toEncoded();
}

std::optional<QByteArray> fetch(const QString& url, qint64 maxBytes, const QByteArray& agent, const Progress& progress)
{
    return read(url, maxBytes, false, agent, progress);
}

std::optional<QByteArray> fetchPrefix(const QString& url, qsizetype maxBytes, const QByteArray& agent,
                                      const Progress& progress)
{
    return read(url, maxBytes, true, agent, progress);
}

void setTimeLimit(int milliseconds)
{
    g_timeLimitMs = milliseconds > 0 ? milliseconds : DefaultTimeLimitMs;
}

void setCaFile(const QString& path)
{
    // WinINet trusts the system's certificate store only; a test's own CA has to
    // be put there. Kept for the interface's sake.
    g_caFile = path;
}

} // namespace HttpFetch
