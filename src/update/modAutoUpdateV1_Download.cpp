/*
 * Fetches update files from the update server through HttpFetch, showing a progress window for
 * slow reads, and passes downloads through UpdateVerify before returning or writing them. Version
 * files are read as short text, whole and signature-checked when a key is configured, otherwise
 * only their first bytes; programs are fetched whole with their signature and checked against the
 * expected name, revision and version. The server address is a process-wide setting with the
 * deployment's address as default. Each fetch owns one ShownProgress whose callback ties the read
 * to ProgressPort's cancel state.
 */
#include "modAutoUpdateV1_Download.h"

#include "Deployment.h"
#include "os/Clock.h"
#include "HttpFetch.h"
#include "os/ProgramFiles.h"
#include "forms/ProgressPort.h"
#include "VersionBlock.h"
#include "util/AppTitle.h"
#include "util/Val.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace modAutoUpdateV1_Download {
namespace {

const QByteArray Agent = QByteArrayLiteral("AutoUpdateV1");
// Only this many bytes of a version file's text are ever used.
constexpr qsizetype VersionTextBytes = 20;
// Size limits: a version file is a number, a signature 64 bytes.
constexpr qint64 VersionFileBytes = 4 * 1024;
constexpr qint64 SignatureBytes = 1024;
// The limit passed to HttpFetch for a program download.
constexpr qint64 ProgramBytes = 256 * 1024 * 1024;

// A read that is still running after this long shows the progress window.
constexpr std::uint32_t ShowAfterMs = 500;
constexpr std::uint32_t RepaintEveryMs = 100;

QString g_server;

// The progress window of one read: shown once the read has taken longer than
// ShowAfterMs, closed when the read ends. The read stops as soon as the
// operator cancels.
class ShownProgress
{
public:
    // The shown name is the last path part of the URL: ".../app.exe" shows "app.exe".
    explicit ShownProgress(const QString& url)
        : m_name(url.mid(url.lastIndexOf(QLatin1Char('/')) + 1)), m_started(Clock::GetTickCount())
    {
    }
    // The window is closed only if this read opened it, so a quick read never touches the window.
    ~ShownProgress()
    {
        if (m_shown)
            ProgressPort::close();
    }
    ShownProgress(const ShownProgress&) = delete;
    ShownProgress& operator=(const ShownProgress&) = delete;

    HttpFetch::Progress callback()
    {
        return [this](qint64 received, qint64 total) {
            report(received, total);
            // The callback's result is the negation of ProgressPort's cancel flag, checked on
            // every report, even before the window is shown.
            return !ProgressPort::cancelled();
        };
    }

private:
    void report(qint64 received, qint64 total)
    {
        const std::uint32_t now = Clock::GetTickCount();
        // Timed from construction, so nothing shows during the first ShowAfterMs of a read.
        if (Clock::tickDiff(m_started, now) < ShowAfterMs)
            return;
        // Repaints are limited to one per RepaintEveryMs, except the report where received equals
        // total, so a shown window draws the final count.
        if (m_shown && Clock::tickDiff(m_lastShown, now) < RepaintEveryMs && received != total)
            return;
        m_shown = true;
        m_lastShown = now;
        const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
        ProgressPort::State state;
        state.caption = UpdateCaption();
        // Counts are grouped with the Korean locale's separators; the total is left out when it is
        // 0 or less.
        state.text = m_name + QStringLiteral(" 파일을 받고 있습니다.\n") + korean.toString(received)
                     + (total > 0 ? QStringLiteral(" / ") + korean.toString(total) : QString())
                     + QStringLiteral(" 바이트");
        state.value = received;
        // maximum takes total as given, including 0 or less when the size is unknown.
        state.maximum = total;
        ProgressPort::show(state);
    }

    QString m_name;
    std::uint32_t m_started;
    std::uint32_t m_lastShown = 0;
    bool m_shown = false;
};

std::optional<QByteArray> fetchShown(const QString& url, qint64 maxBytes)
{
    ShownProgress progress(url);
    return HttpFetch::fetch(url, maxBytes, Agent, progress.callback());
}

// The signature beside a server file; only asked for when it is checked.
std::optional<QByteArray> fetchSignature(const QString& url)
{
    // Without a key no signature is fetched, and checkFile and checkProgram then ignore the
    // missing one.
    if (!UpdateVerify::keyConfigured())
        return std::nullopt;
    return fetchShown(UpdateVerify::SignatureName(url), SignatureBytes);
}

} // namespace

QString UpdateBaseAddress()
{
    // A server set by setUpdateServer wins over the deployment's; all trailing slashes are removed
    // so exactly one joins the fixed download path.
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
    // Only the last extension is replaced: "app.exe" gives "app_lastver.txt", and "name" gives
    // "name_lastver.txt".
    return (point < 0 ? fileName : fileName.left(point)) + QStringLiteral("_lastver.txt");
}

std::optional<qint32> RevisionFromText(const QString& text)
{
    // nearbyint rounds in the default mode: to nearest, halves to even.
    const double rounded = std::nearbyint(Val(text));
    // The negated range test also refuses NaN, which fails every comparison; 2.5 rounds to 2 and
    // 3.5 to 4.
    if (!(rounded >= std::numeric_limits<qint32>::min() && rounded <= std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return static_cast<qint32>(rounded);
}

std::optional<int> ProgramFileRevision(const QString& path)
{
    return UpdateVerify::BlockRevision(VersionBlock::read(path));
}

std::optional<UpdateVerify::Version> ProgramFileVersion(const QString& path)
{
    return UpdateVerify::BlockVersion(VersionBlock::read(path));
}

QString ReadUrlText(const QString& url)
{
    std::optional<QByteArray> bytes;
    // With a key the whole file, up to VersionFileBytes, must be signed; a refused file reads as
    // empty text, the same as a failed fetch.
    if (UpdateVerify::keyConfigured()) {
        // A signature covers the whole file, so the whole file is read.
        bytes = fetchShown(url, VersionFileBytes);
        if (bytes && UpdateVerify::checkFile(*bytes, fetchSignature(url)) != UpdateVerify::Refusal::None)
            bytes.reset();
    } else {
        ShownProgress progress(url);
        // Without a key only the first VersionTextBytes bytes are asked for.
        bytes = HttpFetch::fetchPrefix(url, VersionTextBytes, Agent, progress.callback());
    }
    // Either way only the first VersionTextBytes bytes become text, decoded in the local 8-bit
    // encoding.
    return bytes ? QString::fromLocal8Bit(bytes->left(VersionTextBytes)) : QString();
}

std::optional<CheckedProgram> FetchProgram(const QString& url, const UpdateVerify::Program& expected,
                                           QString* failure)
{
    const auto bytes = fetchShown(url, ProgramBytes);
    // The signature is fetched only after the program arrived, and only when a key is configured.
    const auto signature = bytes ? fetchSignature(url) : std::nullopt;
    // Cancellation is checked first, so a read the operator stopped reports "cancelled" rather
    // than a failed download.
    if (ProgressPort::cancelled()) {
        if (failure)
            *failure = QStringLiteral("cancelled");
        return std::nullopt;
    }
    if (!bytes) {
        if (failure)
            *failure = QStringLiteral("download failed");
        return std::nullopt;
    }
    const UpdateVerify::Refusal refusal = UpdateVerify::checkProgram(*bytes, signature, expected);
    if (refusal != UpdateVerify::Refusal::None) {
        if (failure)
            *failure = UpdateVerify::describe(refusal);
        return std::nullopt;
    }
    // The signature is empty when none was fetched.
    return CheckedProgram{*bytes, signature.value_or(QByteArray())};
}

bool DownloadFile(const QString& url, const QString& localPath, const UpdateVerify::Program& expected)
{
    const auto program = FetchProgram(url, expected);
    // Nothing is written when the fetch or any check fails.
    return program && ProgramFiles::write(localPath, program->bytes, true);
}

QString UpdateCaption()
{
    // The application title when one is set, else the deployment's title.
    return AppTitle.isEmpty() ? QString::fromUtf8(Deployment::ProgramTitle) : AppTitle;
}

} // namespace modAutoUpdateV1_Download
