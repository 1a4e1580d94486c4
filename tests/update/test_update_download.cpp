#include "update/modAutoUpdateV1_Download.h"
#include "update/modWaitProc.h"

#include "Deployment.h"
#include "LoopbackHttpServer.h"
#include "QtPrinters.h"
#include "UpdateSigning.h"
#include "UpdateTestFiles.h"
#include "os/Clock.h"
#include "update/HttpFetch.h"
#include "forms/ProgressPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace modAutoUpdateV1_Download;
namespace Files = UpdateTestFiles;
namespace Signing = UpdateSigning;

namespace {

const QString Folder = QStringLiteral("/download/자동업데이트_v1/");
const QByteArray Agent = "test";

TEST(UpdateBaseAddress, ServerWithTheUpdateFolder)
{
    EXPECT_EQ(UpdateBaseAddress(), QString::fromUtf8(Deployment::UpdateServer) + Folder);
    setUpdateServer("http://10.0.0.1:80/");
    EXPECT_EQ(UpdateBaseAddress(), "http://10.0.0.1:80" + Folder);
    setUpdateServer(QString());
    EXPECT_EQ(UpdateBaseAddress(), QString::fromUtf8(Deployment::UpdateServer) + Folder);
}

TEST(VersionFile, NameAndRevision)
{
    EXPECT_EQ(VersionFileName("AutoUpdateV1.exe"), "AutoUpdateV1_lastver.txt");
    EXPECT_EQ(VersionFileName("csadmin"), "csadmin_lastver.txt");

    const struct
    {
        const char* text;
        qint32 revision;
    } cases[] = {
        {"5.5", 6}, {"4.5", 4}, {"6.5", 6}, {"  12", 12}, {"12abc", 12}, {"3\r\n", 3},
        {"abc", 0}, {"\r\n", 0}, {"", 0},   {"-2.5", -2}, {"1e2", 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RevisionFromText(c.text), c.revision) << c.text;
    EXPECT_EQ(RevisionFromText("99999999999"), std::nullopt);
}

class ReadUrlTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Signing::buildUsesDemoKey()) << "configure the build as scripts/test does";
        setUpdateServer(server.address());
    }
    void TearDown() override
    {
        setUpdateServer(QString());
        UpdateVerify::setPublicKey(std::nullopt);
    }
    QString url() const { return UpdateBaseAddress() + "AutoUpdateV1_lastver.txt"; }

    LoopbackHttpServer server;
};

TEST_F(ReadUrlTextTest, WithoutAKeyTheFirstTwentyBytesAreFetchedFresh)
{
    UpdateVerify::setPublicKey(QString());
    server.putUpdateFile("AutoUpdateV1_lastver.txt", "12345678901234567890 and more after that");
    EXPECT_EQ(ReadUrlText(url()), "12345678901234567890");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].target,
              "/download/%EC%9E%90%EB%8F%99%EC%97%85%EB%8D%B0%EC%9D%B4%ED%8A%B8_v1/AutoUpdateV1_lastver.txt");
    EXPECT_EQ(requests[0].headers.value("cache-control"), "no-cache");
    EXPECT_FALSE(requests[0].headers.value("user-agent").isEmpty());
}

TEST_F(ReadUrlTextTest, WithAKeyOnlyASignedFileIsRead)
{
    const QByteArray text = "12345678901234567890 and more that the signature covers";
    Signing::serveSigned(server, "AutoUpdateV1_lastver.txt", text);
    EXPECT_EQ(ReadUrlText(url()), "12345678901234567890");

    // Anything else counts as an unreadable version file.
    server.putUpdateFile("AutoUpdateV1_lastver.txt", "99");
    EXPECT_EQ(ReadUrlText(url()), "");
    Signing::serveSigned(server, "AutoUpdateV1_lastver.txt", "99", Signing::newKey());
    EXPECT_EQ(ReadUrlText(url()), "");
    server.remove(LoopbackHttpServer::updatePath("AutoUpdateV1_lastver.txt.sig"));
    EXPECT_EQ(ReadUrlText(url()), "");
}

TEST(ReadUrlText, EmptyOnAnyFailure)
{
    LoopbackHttpServer server;
    QString unreachable;
    {
        LoopbackHttpServer closed;
        ASSERT_NE(closed.port(), 0);
        unreachable = closed.address() + "/x.txt";
    }

    EXPECT_EQ(ReadUrlText(server.address() + "/missing.txt"), "");
    EXPECT_EQ(ReadUrlText(unreachable), "");
    EXPECT_EQ(ReadUrlText("not a url"), "");
}

// What a read delivers, or nothing, however the server answers.
TEST(HttpFetchBounds, FailuresTable)
{
    LoopbackHttpServer server;
    LoopbackHttpServer otherHost;
    const QByteArray body(100000, 'b');
    const QByteArray there = server.address().toUtf8();
    server.put("/file", body);
    otherHost.put("/file", body);
    server.put("/short", body);
    server.cutShort("/short");
    server.put("/unannounced", body);
    server.withoutLength("/unannounced");
    server.redirect("/moved", there + "/file");
    server.redirect("/moved-relative", "file");
    server.redirect("/moved-twice", there + "/moved");
    // Another name for the same machine is another host all the same.
    server.redirect("/elsewhere", QStringLiteral("http://localhost:%1/file").arg(otherHost.port()).toUtf8());
    server.redirect("/to-ftp", "ftp://127.0.0.1/file");
    server.redirect("/loop", there + "/loop");
    // The size limit is the final body's: a redirect's own page may be larger.
    server.redirect("/moved-big-page", there + "/file", QByteArray(3 * body.size(), 'p'));

    const struct
    {
        const char* path;
        qint64 limit;
        bool arrives;
    } cases[] = {
        {"/file", body.size(), true},
        {"/file", body.size() - 1, false},        // announced larger than allowed
        {"/unannounced", body.size(), true},
        {"/unannounced", body.size() - 1, false}, // grows past the limit
        {"/short", body.size(), false},           // cut short
        {"/missing", body.size(), false},         // 404
        {"/moved", body.size(), true},            // same host
        {"/moved-relative", body.size(), true},
        {"/moved-twice", body.size(), true},
        {"/moved-big-page", body.size(), true},
        {"/elsewhere", body.size(), false},
        {"/to-ftp", body.size(), false},
        {"/loop", body.size(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto fetched = HttpFetch::fetch(server.address() + c.path, c.limit, Agent);
        EXPECT_EQ(fetched.has_value(), c.arrives);
        if (fetched && c.arrives) {
            EXPECT_EQ(*fetched, body);
        }
    }
    EXPECT_TRUE(otherHost.requests().isEmpty());
}

// A read waits as long as bytes keep coming, however long it takes as a whole,
// and gives up once none has come for the idle limit: a read that waited out
// the hung server's stall would get the whole body.
TEST(HttpFetchIdle, ALiveLinkIsWaitedForAHungOneIsNot)
{
    LoopbackHttpServer server;
    const QByteArray body(30, 't');
    server.put("/trickle", body);
    server.crawl("/trickle", 100); // a byte every 100 ms, 3 s in all
    server.put("/hung", body);
    server.stall("/hung", 10);
    server.put("/silent", body);
    server.stall("/silent", -1);
    server.redirect("/moved-to-hung", server.address().toUtf8() + "/hung");

    const struct
    {
        const char* path;
        bool prefix;
        std::optional<QByteArray> arrives;
    } cases[] = {
        {"/trickle", false, body},
        {"/trickle", true, body.left(20)},
        {"/hung", false, std::nullopt},       // stops after the head and a few bytes
        {"/hung", true, std::nullopt},
        {"/silent", false, std::nullopt},     // not even a head
        {"/moved-to-hung", false, std::nullopt},
    };
    HttpFetch::setIdleLimit(1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.prefix ? ", prefix" : ""));
        const QString url = server.address() + c.path;
        const auto fetched = c.prefix ? HttpFetch::fetchPrefix(url, 20, Agent) : HttpFetch::fetch(url, 100000, Agent);
        EXPECT_EQ(fetched, c.arrives);
    }
    HttpFetch::setIdleLimit(0);
}

// The operator's cancel stops a read on a hung server too, long before any
// limit would: without it the read would wait out the stall and get the whole
// body. The progress is asked again and again while nothing comes.
TEST(HttpFetchIdle, CancelStopsAReadOnAHungServer)
{
    LoopbackHttpServer server;
    server.put("/hung", QByteArray(1000, 'h'));
    server.stall("/hung", 10);
    HttpFetch::setIdleLimit(10 * 60 * 1000);
    for (const bool prefix : {false, true}) {
        SCOPED_TRACE(prefix ? "prefix" : "whole");
        int askedWhileHung = 0;
        const HttpFetch::Progress progress = [&](qint64 received, qint64) {
            if (received == 10)
                ++askedWhileHung;
            return askedWhileHung < 3;
        };
        const QString url = server.address() + "/hung";
        const auto fetched = prefix ? HttpFetch::fetchPrefix(url, 100, Agent, progress)
                                    : HttpFetch::fetch(url, 100000, Agent, progress);
        EXPECT_EQ(fetched, std::nullopt);
        EXPECT_EQ(askedWhileHung, 3);
    }
    HttpFetch::setIdleLimit(0);
}

// A read stops as soon as its progress callback says so, even while the
// server sends a byte now and then.
TEST(HttpFetchBounds, AReadStopsWhenItsProgressSaysSo)
{
    LoopbackHttpServer server;
    server.put("/crawl", QByteArray(1000, 'c'));
    server.crawl("/crawl", 50); // 50 s for the whole body
    const QString url = server.address() + "/crawl";
    const struct
    {
        const char* how;
        std::function<std::optional<QByteArray>(const HttpFetch::Progress&)> read;
    } reads[] = {
        {"whole", [&](const HttpFetch::Progress& p) { return HttpFetch::fetch(url, 100000, Agent, p); }},
        {"prefix", [&](const HttpFetch::Progress& p) { return HttpFetch::fetchPrefix(url, 20, Agent, p); }},
    };
    // A read that does not stop fails all the same when the crawl runs out.
    for (const auto& r : reads) {
        SCOPED_TRACE(r.how);
        QElapsedTimer stopped;
        const auto fetched = r.read([&](qint64 received, qint64) {
            if (received >= 3 && !stopped.isValid())
                stopped.start();
            return !stopped.isValid();
        });
        EXPECT_EQ(fetched, std::nullopt);
        ASSERT_TRUE(stopped.isValid());
        EXPECT_LT(stopped.elapsed(), 5000);
    }
}

#ifndef _WIN32
// Windows trusts the certificates of its own store (tests/windows).
TEST(HttpFetchBounds, HttpsPeerMustBeTrusted)
{
    LoopbackHttpServer server(TLS_CERT, TLS_KEY);
    LoopbackHttpServer plain;
    ASSERT_NE(server.port(), 0);
    server.put("/file", "over TLS");
    plain.put("/file", "in the clear");
    server.redirect("/down", plain.address().toUtf8() + "/file");

    // The test certificate is in no system store.
    EXPECT_EQ(HttpFetch::fetch(server.address() + "/file", 100, Agent), std::nullopt);

    HttpFetch::setCaFile(TLS_CERT);
    EXPECT_EQ(HttpFetch::fetch(server.address() + "/file", 100, Agent), QByteArray("over TLS"));
    // Never from HTTPS down to plain HTTP, even on the same host.
    EXPECT_EQ(HttpFetch::fetch(server.address() + "/down", 100, Agent), std::nullopt);
    HttpFetch::setCaFile(QString());
    EXPECT_TRUE(plain.requests().isEmpty());
}
#endif

class RecordingProgress : public ProgressPort::Port
{
public:
    void showProgress(const ProgressPort::State& state) override { shown << state; }
    void hideProgress() override { ++hidden; }

    QList<ProgressPort::State> shown;
    int hidden = 0;
};

// The tick counter moves a second with every look at it.
class ProgressWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Signing::buildUsesDemoKey()) << "configure the build as scripts/test does";
        ProgressPort::setPort(&progress);
        setUpdateServer(server.address());
    }
    void TearDown() override
    {
        ProgressPort::setPort(nullptr);
        Clock::setTickSource({});
        setUpdateServer(QString());
    }
    void tickSecondByLook()
    {
        Clock::setTickSource([tick = std::uint32_t(0xFFFFF000)]() mutable { return tick += 1000; });
    }

    LoopbackHttpServer server;
    RecordingProgress progress;
};

TEST_F(ProgressWindowTest, ALongDownloadShowsNameAndBytesAndCloses)
{
    const QByteArray program = Files::read(STUB_UPDATER_R6);
    Signing::serveSigned(server, "AutoUpdateV1.exe", program);
    server.slow(LoopbackHttpServer::updatePath("AutoUpdateV1.exe"), 600);
    tickSecondByLook();

    const auto fetched = FetchProgram(UpdateBaseAddress() + "AutoUpdateV1.exe", {"AutoUpdateV1.exe", 6});

    ASSERT_TRUE(fetched.has_value());
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    const QString total = korean.toString(qint64(program.size()));
    const QString complete = "AutoUpdateV1.exe 파일을 받고 있습니다.\n" + total + " / " + total + " 바이트";
    bool completeShown = false;
    for (const auto& state : progress.shown) {
        EXPECT_EQ(state.caption, QString::fromUtf8(Deployment::ProgramTitle));
        if (state.text == complete) {
            completeShown = true;
            EXPECT_EQ(state.value, program.size());
            EXPECT_EQ(state.maximum, program.size());
        }
    }
    EXPECT_TRUE(completeShown) << progress.shown.value(0).text.toStdString();
    // The program and its signature: each read closes the window it showed.
    EXPECT_EQ(progress.hidden, 2);
}

// A server that hangs halfway: the download fails as any broken one does and
// its window closes; nothing says it was cancelled.
TEST_F(ProgressWindowTest, AHungDownloadFailsAndClosesItsWindow)
{
    Signing::serveSigned(server, "AutoUpdateV1.exe", Files::read(STUB_UPDATER_R6));
    server.stall(LoopbackHttpServer::updatePath("AutoUpdateV1.exe"), 1000);
    tickSecondByLook();
    HttpFetch::setIdleLimit(1000);

    QString failure;
    const auto fetched = FetchProgram(UpdateBaseAddress() + "AutoUpdateV1.exe", {"AutoUpdateV1.exe", 6}, &failure);

    HttpFetch::setIdleLimit(0);
    EXPECT_FALSE(fetched.has_value());
    EXPECT_EQ(failure, "download failed");
    EXPECT_FALSE(progress.shown.isEmpty());
    EXPECT_EQ(progress.hidden, 1);
    EXPECT_FALSE(ProgressPort::cancelled());
}

TEST_F(ProgressWindowTest, AQuickDownloadShowsNothing)
{
    Signing::serveSigned(server, "AutoUpdateV1.exe", Files::read(STUB_UPDATER_R6));
    Clock::setTickSource([] { return std::uint32_t(42); });

    EXPECT_TRUE(FetchProgram(UpdateBaseAddress() + "AutoUpdateV1.exe", {"AutoUpdateV1.exe", 6}).has_value());
    EXPECT_TRUE(progress.shown.isEmpty());
    EXPECT_EQ(progress.hidden, 0);
}

TEST(DownloadFile, ReplacesAFileOnlyWithACompleteAcceptedProgram)
{
    ASSERT_TRUE(Signing::buildUsesDemoKey()) << "configure the build as scripts/test does";
    LoopbackHttpServer server;
    QTemporaryDir dir;
    const QString target = dir.filePath("AutoUpdateV1.exe");
    const QByteArray old = "old program";
    const QByteArray fresh = Files::read(STUB_UPDATER_R6);
    Signing::serveSigned(server, "AutoUpdateV1.exe", fresh);
    const QString url = server.address() + LoopbackHttpServer::updatePath("AutoUpdateV1.exe");

    for (const int announced : {7, 6}) {
        SCOPED_TRACE(announced);
        ASSERT_TRUE(Files::write(target, old, QFile::ReadOwner | QFile::WriteOwner));
        const bool accepted = announced == 6;
        EXPECT_EQ(DownloadFile(url, target, {"AutoUpdateV1.exe", announced}), accepted);
        EXPECT_EQ(Files::read(target), accepted ? fresh : old);
#ifndef _WIN32 // Windows has no mode bits to keep
        // The old file's own permissions, runnable from the moment it is in place.
        const QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                            | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                            | QFile::WriteOther | QFile::ExeOther;
        EXPECT_EQ(QFile::permissions(target) & modeBits,
                  QFile::ReadOwner | QFile::WriteOwner | (accepted ? QFile::ExeOwner : QFile::Permissions()));
#endif
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"AutoUpdateV1.exe"});
    }

    const QString added = dir.filePath("filechanger.exe");
    Signing::serveSigned(server, "filechanger.exe", Files::read(STUB_FILECHANGER_R6));
    EXPECT_TRUE(DownloadFile(server.address() + LoopbackHttpServer::updatePath("filechanger.exe"), added,
                             {"filechanger.exe", 6}));
    EXPECT_TRUE(QFileInfo(added).isExecutable());
}

TEST(RunAndWait, WaitsForTheProgramAndSplitsItsParameters)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("AutoUpdateV1.exe");
    ASSERT_TRUE(QFile::copy(STUB_UPDATER_R5, program));
    EXPECT_TRUE(modWaitProc::RunAndWait(program, 0, "7;csadmin \"two words\"", dir.path(), false, false));
    // The stub has written its line before it ended.
    EXPECT_EQ(Files::lines(dir.filePath("calls.log")), QStringList{"AutoUpdateV1.exe 7;csadmin two words"});

    EXPECT_FALSE(modWaitProc::RunAndWait(dir.filePath("missing.exe"), 0, "1;x", dir.path(), false, false));
    const QString notRunnable = dir.filePath("data.exe");
    ASSERT_TRUE(Files::write(notRunnable, "just data"));
    EXPECT_FALSE(modWaitProc::RunAndWait(notRunnable, 0, "1;x", dir.path(), true, false));
}

} // namespace
