/*
 * Looks up the local host name and its first IPv4 address through the Sockets backend, showing a
 * message box for each failure and answering an empty string. Every public lookup starts the layer
 * with SocketsInitialize and calls SocketsCleanup on each return path after a successful start,
 * including the refusals inside SocketsInitialize itself, so starts and cleanups stay paired.
 * readHostName and dottedAddress are the shared steps: the first reads the name from a fixed
 * buffer up to its NUL, the second writes raw address bytes as dotted decimal.
 */
#include "modHostInfo.h"

#include "platform/Sockets.h"
#include "util/ErrorBox.h"

#include <QStringList>
#include <algorithm>
#include <new>

namespace modHostInfo {
namespace {

// The version asked of the layer, built from major 1 and minor 1; the check after start-up holds
// the granted version to the same 1.1 floor.
constexpr std::uint16_t VersionRequired = Sockets::versionWord(1, 1);
constexpr int MinSocketsRequired = 1;
constexpr int HostNameBufferSize = 256;

// The name up to its terminating NUL, or "" with lastError set.
bool readHostName(QString& name)
{
    // Zero-filled, so a name shorter than the buffer always has a NUL after it.
    char buffer[HostNameBufferSize] = {};
    if (Sockets::backend().hostName(buffer, HostNameBufferSize) != 0)
        return false;
    // If the backend fills all 256 bytes with no NUL, find answers the buffer end and the whole
    // buffer is taken, never reading past it.
    const char* end = std::find(buffer, buffer + HostNameBufferSize, '\0');
    // Decoded with the local 8-bit codec, the same one GetIPAddress uses when it hands a name back
    // to the backend.
    name = QString::fromLocal8Bit(buffer, end - buffer);
    return true;
}

QString dottedAddress(const QByteArray& bytes)
{
    QStringList parts;
    for (const char byte : bytes)
        parts << QString::number(static_cast<unsigned char>(byte));
    return parts.join(QLatin1Char('.'));
}

} // namespace

std::uint8_t LoByte(std::uint16_t value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

std::uint8_t HiByte(std::uint16_t value)
{
    return static_cast<std::uint8_t>(value >> 8);
}

bool SocketsInitialize()
{
    Sockets::StartupInfo info;
    if (Sockets::backend().startup(VersionRequired, info) != 0) {
        ShowPlainBox(QStringLiteral("The 32-bit Windows Socket is not responding."));
        return false;
    }
    // From here on the layer is started: a refusal must still shut it down,
    // or every later start-up would be counted against it.
    if (info.maxSockets < MinSocketsRequired) {
        ShowPlainBox(QStringLiteral("This application requires a minimum of %1 supported sockets.")
                         .arg(MinSocketsRequired));
        SocketsCleanup();
        return false;
    }
    // The low byte holds the major version and the high byte the minor: a version word of 0x0201
    // reads as 1.2.
    const int major = LoByte(info.version);
    const int minor = HiByte(info.version);
    // 1.1 and anything above pass: 1.0 is refused, 1.2 and 2.0 are accepted.
    if (major < 1 || (major == 1 && minor < 1)) {
        ShowPlainBox(QStringLiteral("Sockets version %1.%2 is not supported by 32-bit Windows Sockets.")
                         .arg(major)
                         .arg(minor));
        SocketsCleanup();
        return false;
    }
    return true;
}

void SocketsCleanup()
{
    // A failing cleanup only shows its box; the callers return their result regardless.
    if (Sockets::backend().cleanup() != 0)
        ShowPlainBox(QStringLiteral("Socket error occurred in Cleanup."));
}

QString GetIPHostName()
{
    // Set only once the layer has started, so the handler below shuts down only a layer that was
    // started.
    bool started = false;
    try {
        if (!SocketsInitialize())
            return QString();
        started = true;
        QString name;
        if (!readHostName(name)) {
            ShowPlainBox(QStringLiteral(
                             "Windows Sockets error %1 has occurred.  Unable to successfully get Host Name.")
                             .arg(Sockets::backend().lastError()));
            SocketsCleanup();
            return QString();
        }
        SocketsCleanup();
        return name;
    } catch (const std::bad_alloc&) {
        ReportProcError(7, QStringLiteral("Out of memory"), QStringLiteral("GetIPHostName"),
                        QStringLiteral("modHostInfo"));
        if (started)
            SocketsCleanup();
        return QString();
    }
}

QString GetIPAddress(const QString& hostName)
{
    if (!SocketsInitialize())
        return QString();
    QString name = hostName;
    // A given name skips the local lookup; only an empty one is replaced by the local host name.
    if (name.isEmpty() && !readHostName(name)) {
        ShowPlainBox(
            QStringLiteral("Windows Sockets error %1 has occurred. Unable to successfully get Host Name.")
                .arg(Sockets::backend().lastError()));
        SocketsCleanup();
        return QString();
    }
    QString result;
    // The name is passed in the local 8-bit encoding, and only the first address the backend
    // answers is used.
    const std::optional<QByteArray> address = Sockets::backend().firstAddress(name.toLocal8Bit());
    if (!address)
        ShowPlainBox(
            QStringLiteral("Windows Sockets are not responding. Unable to successfully get Host Name."));
    else
        result = dottedAddress(*address);
    // Reached on success and on a failed lookup alike, so the one start is matched either way.
    SocketsCleanup();
    return result;
}

} // namespace modHostInfo
