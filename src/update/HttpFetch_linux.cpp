#include "HttpFetch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace HttpFetch {
namespace {

constexpr int MaxRedirects = 5;

int g_idleLimitMs = DefaultIdleLimitMs;
QByteArray g_caFile;

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray noProxyList()
{
    QByteArray list = qgetenv("no_proxy");
    if (list.isEmpty())
        list = qgetenv("NO_PROXY");
    if (!list.isEmpty())
        list += ',';
    return list + "localhost,127.0.0.1,::1";
}

bool isRedirect(long status)
{
    return status >= 300 && status < 400;
}

// Where a read may be sent on: the host it was asked of, over HTTP or HTTPS,
// and never from HTTPS back to plain HTTP.
bool mayFollow(const QUrl& asked, const QUrl& current, const QUrl& next)
{
    const QString scheme = next.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    if (current.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && scheme != QLatin1String("https"))
        return false;
    return !next.host().isEmpty() && next.host().compare(asked.host(), Qt::CaseInsensitive) == 0;
}

// What the transfer delivers to. Bodies of redirect responses are not kept.
struct Sink
{
    CURL* handle = nullptr;
    QByteArray data;
    qint64 limit = 0;
    bool prefixOnly = false; // stop quietly when full instead of failing
    bool full = false;
    const Progress* progress = nullptr;
    // Restarted by every byte that arrives, of a header or of a body.
    QElapsedTimer sinceByte;

    long status() const
    {
        long code = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
};

size_t takeHeader(char*, size_t size, size_t count, void* user)
{
    static_cast<Sink*>(user)->sinceByte.restart();
    return size * count;
}

size_t take(char* bytes, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t offered = size * count;
    sink->sinceByte.restart();
    if (isRedirect(sink->status()))
        return offered;
    if (!sink->prefixOnly && sink->data.isEmpty()) {
        // Only the final body counts against the limit: a larger one that is
        // announced is refused before any of it is taken.
        curl_off_t announced = -1;
        curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > sink->limit)
            return 0;
    }
    const auto room = static_cast<size_t>(sink->limit - sink->data.size());
    if (offered > room && !sink->prefixOnly)
        return 0; // larger than allowed: fails the read
    const size_t taken = offered < room ? offered : room;
    sink->data.append(bytes, static_cast<qsizetype>(taken));
    sink->full = sink->data.size() == sink->limit;
    // Returning less than offered stops the transfer: the rest is not wanted.
    return taken;
}

// Called often while bytes come and about once a second while none do; a
// non-zero answer aborts the transfer. A redirect's own body counts for
// nothing, but the read may be stopped while it comes in all the same.
int watch(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    const auto* sink = static_cast<Sink*>(user);
    if (sink->sinceByte.hasExpired(g_idleLimitMs))
        return 1;
    if (!sink->progress || !*sink->progress)
        return 0;
    const bool redirect = isRedirect(sink->status());
    return (*sink->progress)(redirect ? 0 : received, redirect ? 0 : total) ? 0 : 1;
}

class Easy
{
public:
    Easy(const QByteArray& agent) : m_agent(agent), m_noProxy(noProxyList())
    {
        globalInit();
        m_handle = curl_easy_init();
        if (!m_handle)
            return;
        // Always from the server: ask every cache on the way to revalidate.
        m_headers = curl_slist_append(m_headers, "Cache-Control: no-cache");
        m_headers = curl_slist_append(m_headers, "Pragma: no-cache");
        curl_easy_setopt(m_handle, CURLOPT_USERAGENT, m_agent.constData());
        curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are followed here, one at a time, where their target can be checked.
        curl_easy_setopt(m_handle, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(m_handle, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_handle, CURLOPT_NOPROXY, m_noProxy.constData());
        curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectLimitMs));
        curl_easy_setopt(m_handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_handle, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!g_caFile.isEmpty())
            curl_easy_setopt(m_handle, CURLOPT_CAINFO, g_caFile.constData());
    }
    ~Easy()
    {
        if (m_handle)
            curl_easy_cleanup(m_handle);
        curl_slist_free_all(m_headers);
    }
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;

    // Runs the read into `sink`, following allowed redirects, until it ends or
    // no byte has come for the idle limit.
    bool run(const QString& address, Sink& sink)
    {
        if (!m_handle || sink.limit < 0)
            return false;
        sink.handle = m_handle;
        curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, take);
        curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(m_handle, CURLOPT_HEADERFUNCTION, takeHeader);
        curl_easy_setopt(m_handle, CURLOPT_HEADERDATA, &sink);
        curl_easy_setopt(m_handle, CURLOPT_XFERINFOFUNCTION, watch);
        curl_easy_setopt(m_handle, CURLOPT_XFERINFODATA, &sink);
        curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 0L);

        const QUrl asked(address, QUrl::TolerantMode);
        QUrl current = asked;
        for (int hop = 0; hop <= MaxRedirects; ++hop) {
            const QByteArray url = current.toEncoded();
            sink.data.clear();
            sink.full = false;
            sink.sinceByte.start();
            curl_easy_setopt(m_handle, CURLOPT_URL, url.constData());
            const CURLcode rc = curl_easy_perform(m_handle);
            if (rc == CURLE_WRITE_ERROR && sink.prefixOnly && sink.full)
                return true;
            if (rc != CURLE_OK)
                return false;
            if (!isRedirect(sink.status()))
                return true;
            const char* location = nullptr;
            curl_easy_getinfo(m_handle, CURLINFO_REDIRECT_URL, &location);
            const QUrl next = location ? QUrl::fromEncoded(location) : QUrl();
            if (!mayFollow(asked, current, next))
                return false;
            current = next;
        }
        return false;
    }

private:
    CURL* m_handle = nullptr;
    curl_slist* m_headers = nullptr;
    QByteArray m_agent;
    QByteArray m_noProxy;
};

} // namespace

QByteArray encodedUrl(const QString& url)
{
    return QUrl(url, QUrl::TolerantMode).toEncoded();
}

std::optional<QByteArray> fetch(const QString& url, qint64 maxBytes, const QByteArray& agent, const Progress& progress)
{
    Easy easy(agent);
    Sink sink;
    sink.limit = maxBytes;
    sink.progress = &progress;
    if (!easy.run(url, sink))
        return std::nullopt;
    return sink.data;
}

std::optional<QByteArray> fetchPrefix(const QString& url, qsizetype maxBytes, const QByteArray& agent,
                                      const Progress& progress)
{
    Easy easy(agent);
    Sink sink;
    sink.limit = maxBytes;
    sink.prefixOnly = true;
    sink.progress = &progress;
    if (!easy.run(url, sink))
        return std::nullopt;
    return sink.data;
}

void setIdleLimit(int milliseconds)
{
    g_idleLimitMs = milliseconds > 0 ? milliseconds : DefaultIdleLimitMs;
}

void setCaFile(const QString& path)
{
    g_caFile = path.isEmpty() ? QByteArray() : QFile::encodeName(path);
}

} // namespace HttpFetch
