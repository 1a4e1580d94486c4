#include "modAutoUpdateV1_Download.h"

#include "Deployment.h"
#include "platform/HttpFetch.h"
#include "util/Val.h"
#include "util/modFile.h"

#include <cmath>
#include <limits>

namespace modAutoUpdateV1_Download {
namespace {

const QByteArray Agent = QByteArrayLiteral("AutoUpdateV1");
constexpr qsizetype VersionTextBytes = 20;

QString g_server;

} // namespace

QString UpdateBaseAddress()
{
    QString server = g_server.isEmpty() ? QString::fromUtf8(Deployment::UpdateServer) : g_server;
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    return server + QStringLiteral("/download/자동업데이트_v1/");
}

void setUpdateServer(const QString& server)
{
    g_server = server;
}

QString VersionFileName(const QString& fileName)
{
    const qsizetype point = fileName.lastIndexOf(QLatin1Char('.'));
    return (point < 0 ? fileName : fileName.left(point)) + QStringLiteral("_lastver.txt");
}

std::optional<qint32> RevisionFromText(const QString& text)
{
    // nearbyint rounds in the default mode: to nearest, halves to even.
    const double rounded = std::nearbyint(Val(text));
    if (!(rounded >= std::numeric_limits<qint32>::min() && rounded <= std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return static_cast<qint32>(rounded);
}

std::optional<int> ProgramFileRevision(const QString& path)
{
    const QString number = modFile::GetFileVerNum(path, true, true);
    const qsizetype point = number.lastIndexOf(QLatin1Char('.'));
    bool ok = false;
    const int revision = number.mid(point + 1).toInt(&ok);
    if (point < 0 || !ok)
        return std::nullopt;
    return revision;
}

QString ReadUrlText(const QString& url)
{
    const auto bytes = HttpFetch::fetchPrefix(url, VersionTextBytes, Agent);
    return bytes ? QString::fromLocal8Bit(*bytes) : QString();
}

bool DownloadFile(const QString& url, const QString& localPath)
{
    return HttpFetch::downloadToFile(url, localPath, Agent);
}

} // namespace modAutoUpdateV1_Download
