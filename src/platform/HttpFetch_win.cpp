/*
 * Does the same fetches with WinINet. A Request opens a session with the system's proxy settings
 * and the two timeouts, then opens the URL with caching and cookies off. It drops the URL handle
 * again when the scheme is not HTTP(S) or the status is 400 or more, and both callers treat a null
 * url as failure. fetchPrefix and downloadToFile then pull bytes through Request::read until the
 * limit or the end of the resource.
 */
#include "HttpFetch.h"

#include <QSaveFile>
#include <QUrl>

#include <windows.h>
#include <wininet.h>

// WinINet with the system's proxy settings. Every request asks the server
// itself (no cached copy is read or kept).

namespace HttpFetch {
namespace {

constexpr DWORD ConnectTimeoutMs = 15000;
// A transfer that delivers nothing for this long is given up.
constexpr DWORD StalledMs = 60000;

// Owns one WinINet handle and closes it when destroyed or when reset to another handle.
class Handle
{
  public:
    explicit Handle(HINTERNET handle = nullptr) : m_handle(handle) {}
    ~Handle()
    {
        if (m_handle)
            ::InternetCloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HINTERNET get() const { return m_handle; }
    void reset(HINTERNET handle = nullptr)
    {
        if (m_handle)
            ::InternetCloseHandle(m_handle);
        m_handle = handle;
    }
    explicit operator bool() const { return m_handle != nullptr; }

  private:
    HINTERNET m_handle;
};

struct Request
{
    // root is declared before url, so url, which is opened from root, is closed first when a
    // Request is destroyed.
    Handle root;
    Handle url;

    Request(const QString& address, const QByteArray& agent)
        : root(::InternetOpenW(QString::fromUtf8(agent).toStdWString().c_str(), INTERNET_OPEN_TYPE_PRECONFIG,
                               nullptr, nullptr, 0))
    {
        if (!root)
            return;
        DWORD connect = ConnectTimeoutMs;
        // The receive timeout limits how long each read waits for data.
        DWORD stalled = StalledMs;
        ::InternetSetOptionW(root.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
        ::InternetSetOptionW(root.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &stalled, sizeof stalled);
        const QByteArray encoded = encodedUrl(address);
        // The encoded form is ASCII, so reading it as Latin-1 loses nothing.
        const QUrl parsed(QString::fromLatin1(encoded));
        const QString scheme = parsed.scheme().toLower();
        // Any other scheme leaves url null, which the callers report as a failure.
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return;
        const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                            INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES;
        // A status of 400 or more closes the URL handle again. A status that cannot be read comes
        // back as 0 and passes.
        url.reset(::InternetOpenUrlW(root.get(), QString::fromLatin1(encoded).toStdWString().c_str(), nullptr, 0,
                                     flags, 0));
        // An HTTP error status counts as a failed request.
        if (url && statusCode() >= 400)
            url.reset();
    }

    DWORD statusCode() const
    {
        DWORD status = 0;
        DWORD size = sizeof status;
        // HTTP_QUERY_FLAG_NUMBER returns the status as a DWORD rather than as text.
        if (!::HttpQueryInfoW(url.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
            return 0;
        return status;
    }

    // Reads up to `size` bytes; the count read, 0 at the end, -1 on failure.
    qint64 read(char* buffer, DWORD size)
    {
        DWORD got = 0;
        // A read that succeeds with 0 bytes marks the end of the resource.
        if (!::InternetReadFile(url.get(), buffer, size, &got))
            return -1;
        return got;
    }
};

} // namespace

QByteArray encodedUrl(const QString& url)
{
    return QUrl(url, QUrl::TolerantMode).toEncoded();
}

std::optional<QByteArray> fetchPrefix(const QString& url, qsizetype maxBytes, const QByteArray& agent)
{
    if (maxBytes < 0)
        return std::nullopt;
    Request request(url, agent);
    if (!request.url)
        return std::nullopt;
    // The buffer is filled in place and then cut back to what arrived: maxBytes 10, with 6 bytes
    // and then the end, gives 6. Reading stops once the buffer is full without draining the rest,
    // and the handles close with request.
    QByteArray data(maxBytes, '\0');
    qsizetype filled = 0;
    while (filled < maxBytes) {
        const qint64 got = request.read(data.data() + filled, static_cast<DWORD>(maxBytes - filled));
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += static_cast<qsizetype>(got);
    }
    data.truncate(filled);
    return data;
}

bool downloadToFile(const QString& url, const QString& path, const QByteArray& agent)
{
    Request request(url, agent);
    if (!request.url)
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Reads go 64 KiB at a time into a buffer on the stack. A failed read or a short write to the
    // file cancels, so path stays as it was; a read of 0 ends the loop, and the file is committed.
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = request.read(buffer, sizeof buffer);
        if (got < 0 || (got > 0 && file.write(buffer, got) != got)) {
            file.cancelWriting();
            return false;
        }
        if (got == 0)
            break;
    }
    return file.commit();
}

} // namespace HttpFetch
