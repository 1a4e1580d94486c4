#pragma once
// How LoopbackHttpServer meets its clients: plain HTTP over the system's
// sockets on every platform, HTTPS through Qt Network where the build has it.

#include "LoopbackHttpServer.h"

#include <QString>

#include <memory>

class LoopbackHttpServer::Transport
{
public:
    virtual ~Transport() = default;
    // The port it listens on, 0 when it could not.
    virtual quint16 port() const = 0;
};

namespace LoopbackHttp {

// The response's pieces are sent this many times, spread over its slowness.
constexpr int SlowPieces = 20;
// The longest a crawling response goes on before the connection is closed.
constexpr int CrawlLimitMs = 60000;
// How long a stalling response sends nothing.
constexpr int StallMs = 20000;

// The request head up to its blank line: target and headers.
LoopbackHttpServer::Request parseRequest(const QByteArray& head);
// Status line and headers of a response, blank line included.
QByteArray responseHead(const LoopbackHttpServer::Response& response);
// The body as it goes out: half of it for a response that is cut short.
QByteArray responseBody(const LoopbackHttpServer::Response& response);

std::unique_ptr<LoopbackHttpServer::Transport> startPlain(LoopbackHttpServer* owner);
#ifndef _WIN32
std::unique_ptr<LoopbackHttpServer::Transport> startTls(LoopbackHttpServer* owner, const QString& certificateFile,
                                                        const QString& keyFile);
#endif

} // namespace LoopbackHttp
