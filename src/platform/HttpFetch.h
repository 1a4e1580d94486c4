#pragma once
// HTTP reads through libcurl. URLs may hold non-ASCII text (the update folder
// has a Korean name); it is percent-encoded as UTF-8 for the request.
// Proxies come from the usual environment settings; loopback never goes
// through a proxy. An HTTP error status counts as a failed request.

#include <QByteArray>
#include <QString>

#include <optional>

namespace HttpFetch {

// The request form of a URL: non-ASCII characters percent-encoded.
QByteArray encodedUrl(const QString& url);

// The first bytes of a resource, at most maxBytes, always fetched from the
// server itself (no cached copy). Nothing on any failure.
std::optional<QByteArray> fetchPrefix(const QString& url, qsizetype maxBytes, const QByteArray& agent);

// Downloads a resource into `path`. The data goes to a temporary file beside
// it, which replaces `path` only when the whole resource has arrived; a failed
// download leaves `path` as it was. An existing file keeps its permissions.
bool downloadToFile(const QString& url, const QString& path, const QByteArray& agent);

} // namespace HttpFetch
