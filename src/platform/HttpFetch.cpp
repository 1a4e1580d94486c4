/*
 * Fetches HTTP and HTTPS resources with libcurl, either the first bytes of one or the whole of it
 * into a file. Each call builds an Easy, which sets the options both share: no-cache headers,
 * allowed protocols, redirects, proxy exceptions and timeouts. The call then installs its own
 * write callback. takePrefix fills a bounded buffer and cuts the transfer off once it is full.
 * writeToFile streams into a QSaveFile, which is committed only after a transfer that succeeded.
 */
#include "HttpFetch.h"

#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace HttpFetch {
namespace {

constexpr long ConnectTimeoutSeconds = 15;
// A transfer that delivers nothing for this long is given up.
constexpr long StalledSeconds = 60;

void globalInit()
{
    // call_once runs curl_global_init once, however many threads build an Easy at the same time;
    // nothing here undoes it.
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

struct Easy
{
    CURL* handle = nullptr;
    curl_slist* headers = nullptr;
    QByteArray url;
    QByteArray agent;
    QByteArray noProxy;

    Easy(const QString& address, const QByteArray& agentName)
        : url(encodedUrl(address)), agent(agentName), noProxy(noProxyList())
    {
        globalInit();
        handle = curl_easy_init();
        // When curl_easy_init fails, handle stays null and no options are set; both callers check
        // handle before use.
        if (!handle)
            return;
        // Always from the server: ask every cache on the way to revalidate.
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
        headers = curl_slist_append(headers, "Pragma: no-cache");
        curl_easy_setopt(handle, CURLOPT_URL, url.constData());
        curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.constData());
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        // Only http and https are allowed, for the first request and for every redirect.
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
        // A status of 400 or more makes curl_easy_perform fail, so an error page is never taken
        // for the resource.
        curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
        // Timeouts use no signals, so a transfer may run on any thread.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_NOPROXY, noProxy.constData());
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
        // Less than 1 byte per second for StalledSeconds aborts the transfer.
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, StalledSeconds);
    }
    ~Easy()
    {
        if (handle)
            curl_easy_cleanup(handle);
        curl_slist_free_all(headers);
    }
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;
};

struct Prefix
{
    QByteArray data;
    qsizetype limit = 0;
};

size_t takePrefix(char* bytes, size_t size, size_t count, void* user)
{
    auto* prefix = static_cast<Prefix*>(user);
    const size_t offered = size * count;
    // data never grows past limit, so room cannot go negative. With limit 10, 6 bytes held and 8
    // offered, room is 4 and 4 are taken.
    const auto room = static_cast<size_t>(prefix->limit - prefix->data.size());
    const size_t taken = offered < room ? offered : room;
    prefix->data.append(bytes, static_cast<qsizetype>(taken));
    // Returning less than offered stops the transfer: the rest is not wanted.
    return taken;
}

size_t writeToFile(char* bytes, size_t size, size_t count, void* user)
{
    auto* file = static_cast<QSaveFile*>(user);
    const qint64 written = file->write(bytes, static_cast<qint64>(size * count));
    // A failed write returns 0, which curl takes as a write error, and the transfer ends.
    return written < 0 ? 0 : static_cast<size_t>(written);
}

} // namespace

QByteArray encodedUrl(const QString& url)
{
    return QUrl(url, QUrl::TolerantMode).toEncoded();
}

std::optional<QByteArray> fetchPrefix(const QString& url, qsizetype maxBytes, const QByteArray& agent)
{
    Easy easy(url, agent);
    if (!easy.handle || maxBytes < 0)
        return std::nullopt;
    Prefix prefix;
    prefix.limit = maxBytes;
    curl_easy_setopt(easy.handle, CURLOPT_WRITEFUNCTION, takePrefix);
    curl_easy_setopt(easy.handle, CURLOPT_WRITEDATA, &prefix);
    const CURLcode rc = curl_easy_perform(easy.handle);
    // The cut-off in takePrefix shows up as CURLE_WRITE_ERROR and counts as success only when the
    // buffer is exactly full. With maxBytes 0 the first chunk finds room 0, so the result is
    // empty.
    const bool stoppedWhenFull = rc == CURLE_WRITE_ERROR && prefix.data.size() == maxBytes;
    if (rc != CURLE_OK && !stoppedWhenFull)
        return std::nullopt;
    return prefix.data;
}

bool downloadToFile(const QString& url, const QString& path, const QByteArray& agent)
{
    Easy easy(url, agent);
    if (!easy.handle)
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    curl_easy_setopt(easy.handle, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(easy.handle, CURLOPT_WRITEDATA, &file);
    if (curl_easy_perform(easy.handle) != CURLE_OK) {
        // cancelWriting drops the temporary file, and path stays as it was.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace HttpFetch
