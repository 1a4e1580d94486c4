#pragma once
// HTTP and HTTPS reads through libcurl. URLs may hold non-ASCII text (the
// update folder has a Korean name); it is percent-encoded as UTF-8 for the
// request. Proxies come from the usual environment settings; loopback never
// goes through a proxy. HTTPS peers are verified against the system's CA store.
//
// Every read is bounded: it gives up when no byte has come for the idle limit
// (a slow but live link is waited for as long as it delivers; the operator
// stops it through the progress callback), a connect gets ConnectLimitMs, a
// resource larger than its size limit is refused, and redirects are followed
// only to the host of the address asked for (never from HTTPS down to HTTP).
// An HTTP error status, a body shorter than the length the server announced,
// and a redirect that is not followed all count as failures.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace HttpFetch {

// How long a read waits for its next byte before it gives up.
constexpr int DefaultIdleLimitMs = 30 * 1000;
// How long a connection to the server may take to come up.
constexpr int ConnectLimitMs = 15 * 1000;

// Told the bytes received so far and the total the server announced (0 while
// unknown); called often while a read runs, also when nothing arrives (about
// once a second at least), always on the thread that asked for the read.
// Returns whether the read goes on: false stops it at once, and the read fails.
using Progress = std::function<bool(qint64 received, qint64 total)>;

// The request form of a URL: non-ASCII characters percent-encoded.
QByteArray encodedUrl(const QString& url);

// A whole resource of at most maxBytes, always fetched from the server itself
// (no cached copy). Nothing on any failure.
std::optional<QByteArray> fetch(const QString& url, qint64 maxBytes, const QByteArray& agent,
                                const Progress& progress = {});

// The first bytes of a resource, at most maxBytes; the rest is not fetched.
std::optional<QByteArray> fetchPrefix(const QString& url, qsizetype maxBytes, const QByteArray& agent,
                                      const Progress& progress = {});

// The idle limit of every read from now on; tests shorten it. 0 restores
// DefaultIdleLimitMs.
void setIdleLimit(int milliseconds);
// Tests trust a CA of their own instead of the system's; empty restores it.
void setCaFile(const QString& path);

} // namespace HttpFetch
