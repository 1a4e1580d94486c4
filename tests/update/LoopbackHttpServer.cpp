/*
 * Serves files to update tests over HTTP on the loopback. Transport threads parse each request
 * head with parseRequest and call respond(). respond() records the request and builds a Response
 * from the maps that put, redirect, cutShort, slow, crawl, stall and withoutLength fill.
 * responseHead and responseBody turn that Response into bytes. One mutex guards all the maps and
 * the request list, so a test may change them while requests are served.
 */
#include "LoopbackHttpServer.h"

#include "LoopbackHttpTransport.h"

#include <QUrl>

LoopbackHttpServer::Request LoopbackHttp::parseRequest(const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    LoopbackHttpServer::Request request;
    // The target is the second space-separated token: "GET /a HTTP/1.1" gives "/a"; a short line
    // gives an empty target.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Header names are lowercased and values trimmed; lines without a colon, or starting with
        // one, are skipped.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    return request;
}

QByteArray LoopbackHttp::responseHead(const LoopbackHttpServer::Response& response)
{
    QByteArray head;
    // Any status other than 200 or 302 is written as 404.
    switch (response.status) {
    case 200: head = "HTTP/1.1 200 OK\r\n"; break;
    case 302: head = "HTTP/1.1 302 Found\r\n"; break;
    default: head = "HTTP/1.1 404 Not Found\r\n"; break;
    }
    if (!response.location.isEmpty())
        head += "Location: " + response.location + "\r\n";
    if (!response.withoutLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    return head + "Connection: close\r\n\r\n";
}

QByteArray LoopbackHttp::responseBody(const LoopbackHttpServer::Response& response)
{
    // Odd sizes round down: 7 bytes send 3.
    return response.cut ? response.body.left(response.body.size() / 2) : response.body;
}

LoopbackHttpServer::LoopbackHttpServer() : m_transport(LoopbackHttp::startPlain(this))
{
    // Read after the transport has started listening.
    m_port = m_transport->port();
}

#ifndef _WIN32
// Built only off Windows; address() then gives https.
LoopbackHttpServer::LoopbackHttpServer(const QString& certificateFile, const QString& keyFile)
    : m_transport(LoopbackHttp::startTls(this, certificateFile, keyFile)), m_tls(true)
{
    m_port = m_transport->port();
}
#endif

// The transport goes first: its threads call respond() until they end.
LoopbackHttpServer::~LoopbackHttpServer()
{
    m_transport.reset();
}

QString LoopbackHttpServer::address() const
{
    const QString scheme = m_tls ? QStringLiteral("https") : QStringLiteral("http");
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(m_port);
}

QString LoopbackHttpServer::updatePath(const QString& name)
{
    // Paths are matched after percent-decoding, so this non-ASCII folder matches the encoded
    // targets clients send.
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

void LoopbackHttpServer::slow(const QString& path, int milliseconds)
{
    QMutexLocker lock(&m_mutex);
    m_slow.insert(path, milliseconds);
}

void LoopbackHttpServer::crawl(const QString& path, int milliseconds)
{
    QMutexLocker lock(&m_mutex);
    // Zero or less stops the crawl for that path.
    if (milliseconds > 0)
        m_crawl.insert(path, milliseconds);
    else
        m_crawl.remove(path);
}

void LoopbackHttpServer::stall(const QString& path, qsizetype sentFirst)
{
    QMutexLocker lock(&m_mutex);
    m_stall.insert(path, sentFirst);
}

void LoopbackHttpServer::withoutLength(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_withoutLength.append(path);
}

void LoopbackHttpServer::redirect(const QString& path, const QByteArray& location, const QByteArray& page)
{
    QMutexLocker lock(&m_mutex);
    m_redirects.insert(path, location);
    // An empty page drops the custom page, so respond() falls back to its default body.
    if (page.isEmpty())
        m_redirectPages.remove(path);
    else
        m_redirectPages.insert(path, page);
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy, taken under the lock.
    return m_requests;
}

LoopbackHttpServer::Response LoopbackHttpServer::respond(const Request& request)
{
    QMutexLocker lock(&m_mutex);
    // Every request is recorded before matching, including those that end in 404.
    m_requests.append(request);
    const QString path = QUrl::fromPercentEncoding(request.target);
    Response response;
    // A redirect wins over a file put on the same path.
    if (m_redirects.contains(path)) {
        response.status = 302;
        response.location = m_redirects.value(path);
        response.body = m_redirectPages.value(path, "<html><body>moved</body></html>");
    } else if (m_files.contains(path)) {
        response.status = 200;
        response.body = m_files.value(path);
        response.cut = m_cut.contains(path);
        response.withoutLength = m_withoutLength.contains(path);
        response.slowMs = m_slow.value(path);
        response.crawlMs = m_crawl.value(path);
        response.stalls = m_stall.contains(path);
        // For a path that was never stalled, stalls is false and stallAfter is 0.
        response.stallAfter = m_stall.value(path);
    }
    // A path with neither a redirect nor a file is returned as the Response's defaults.
    return response;
}
