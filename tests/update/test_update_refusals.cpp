// Whatever the update address answers instead of a good file, neither the
// launcher (replacing the updater) nor the updater (fetching the new program)
// writes anything into the program folder, and start-up goes on.
#include "update/modAutoUpdateV1_Download.h"
#include "update/modAutoUpdateV1_Launcher.h"

#include "LoopbackHttpServer.h"
#include "RecordingDialogs.h"
#include "TestEnv.h"
#include "UpdateSigning.h"
#include "UpdateTestFiles.h"
#include "os/ProgramFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

namespace Files = UpdateTestFiles;
namespace Signing = UpdateSigning;

namespace {

// Every file of a folder, hidden ones too: name, size, permissions and a hash
// of the bytes.
QStringList snapshot(const QString& folder)
{
    // Each entry carries the name, byte count, the Qt permission flags printed in base 16 and a
    // SHA-256 of the bytes, so a rewrite of the same length, a gained or lost execute bit, or any
    // added or removed file makes two snapshots differ.
    QStringList files;
    // System files are listed too and the list is sorted by name, so an untouched folder gives the
    // same list line for line on both calls.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QString path = QDir(folder).filePath(name);
        const QByteArray bytes = Files::read(path);
        files << QStringLiteral("%1 %2 bytes, mode %3, sha256 %4")
                     .arg(name)
                     .arg(bytes.size())
                     .arg(int(QFile::permissions(path)), 0, 16)
                     .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    }
    return files;
}

// What the server should offer for one file, and what it offers instead.
struct Offer
{
    // Used both as the name served under the update path and as the file name in the program
    // folder.
    QString name;
    QByteArray good;  // a signed program of the announced revision
    QByteArray other; // a signed program of the publisher's, but another one
    QByteArray older; // the same program, older than announced
};

using Fault = std::function<void(LoopbackHttpServer& server, LoopbackHttpServer& otherHost, const Offer& offer)>;

// Flips the 0x20 bit of the middle byte, which keeps the length but changes the contents; for a
// 10-byte body, byte 5 changes. The callers pass the non-empty good program.
QByteArray flipped(QByteArray bytes)
{
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
    return bytes;
}

// Each row prepares one way the served file is wrong. Several first serve the good file signed and
// then replace only the body, so the signature left beside it is the genuine one for the good
// bytes.
const struct
{
    const char* what;
    Fault fault;
} Faults[] = {
    {"tampered file",
     [](auto& server, auto&, const Offer& o) {
         Signing::serveSigned(server, o.name, o.good);
         // The signature still matches the unflipped bytes, so only a check over the exact body
         // received can refuse this.
         server.putUpdateFile(o.name, flipped(o.good));
     }},
    {"signed with a wrong key",
     [](auto& server, auto&, const Offer& o) { Signing::serveSigned(server, o.name, o.good, Signing::newKey()); }},
    {"missing signature", [](auto& server, auto&, const Offer& o) { server.putUpdateFile(o.name, o.good); }},
    {"HTML page with status 200",
     [](auto& server, auto&, const Offer& o) {
         Signing::serveSigned(server, o.name, o.good);
         // A success status with a page in place of the program; its signature belongs to the good
         // program.
         server.putUpdateFile(o.name, "<html><body><h1>502 Bad Gateway</h1></body></html>\r\n");
     }},
    {"empty body",
     [](auto& server, auto&, const Offer& o) {
         Signing::serveSigned(server, o.name, o.good);
         server.putUpdateFile(o.name, QByteArray());
     }},
    {"body cut short",
     [](auto& server, auto&, const Offer& o) {
         Signing::serveSigned(server, o.name, o.good);
         server.cutShort(LoopbackHttpServer::updatePath(o.name));
     }},
    {"another signed program under this name",
     [](auto& server, auto&, const Offer& o) { Signing::serveSigned(server, o.name, o.other); }},
    {"older signed program than announced",
     [](auto& server, auto&, const Offer& o) { Signing::serveSigned(server, o.name, o.older); }},
    {"redirect to another host",
     [](auto& server, auto& otherHost, const Offer& o) {
         // Only the other host has a good signed copy, and both the file and its signature
         // redirect there, so following the redirect would yield a pair that checks out; each
         // helper ends by asserting the other host got no request.
         Signing::serveSigned(otherHost, o.name, o.good);
         const QString path = LoopbackHttpServer::updatePath(o.name);
         const QString there = QStringLiteral("http://localhost:%1").arg(otherHost.port());
         server.redirect(path, QUrl(there + path).toEncoded());
         server.redirect(path + ".sig", QUrl(there + path + ".sig").toEncoded());
     }},
};

class Refusals : public TempProgramFolder
{
protected:
    void SetUp() override
    {
        TempProgramFolder::SetUp();
        ASSERT_TRUE(Signing::buildUsesDemoKey()) << "configure the build as scripts/test does";
        // Counts requests to end the program; both helpers expect it to stay at zero.
        modAutoUpdateV1_Launcher::setEndProgram([this] { ++ended; });
    }
    void TearDown() override
    {
        // Cleared so a later test does not inherit this test's server address.
        modAutoUpdateV1_Download::setUpdateServer(QString());
        modAutoUpdateV1_Launcher::setEndProgram({});
        TempProgramFolder::TearDown();
    }

    // The launcher finds its updater outdated (revision 5 of 6) and fetches
    // both companions; the updater is the file at fault.
    void launcherFetchesTheUpdater(const Fault* fault)
    {
        // Fresh servers on every call, so each fault row starts from a server with no files or
        // redirects from the row before.
        LoopbackHttpServer server;
        LoopbackHttpServer otherHost;
        const QString folder = this->folder();
        const QString program = QFileInfo(ProgramFolder::executablePath()).fileName();
        ASSERT_TRUE(Files::write(ProgramFolder::join(folder, program), "this program", Files::executable()));
        ASSERT_TRUE(Files::write(ProgramFolder::join(folder, "AutoUpdateV1.exe"), Files::read(STUB_UPDATER_R5),
                                 Files::executable()));
        // Revision 6 announced against the installed stub of revision 5 makes the launcher fetch;
        // the file changer is served good so only the updater can be at fault.
        Signing::serveSigned(server, "AutoUpdateV1_lastver.txt", "6");
        Signing::serveSigned(server, "filechanger.exe", Files::read(STUB_FILECHANGER_R6));
        const Offer offer{"AutoUpdateV1.exe", Files::read(STUB_UPDATER_R6), Files::read(STUB_FILECHANGER_R6),
                          Files::read(STUB_UPDATER_R5)};
        // A null fault is the control run that serves the good file signed.
        if (fault)
            (*fault)(server, otherHost, offer);
        else
            Signing::serveSigned(server, offer.name, offer.good);
        modAutoUpdateV1_Download::setUpdateServer(server.address());
        // Taken after every installed file is written, so any change the run makes shows.
        const auto before = snapshot(folder);

        modAutoUpdateV1_Launcher::RunAutoUpdate(false);

        EXPECT_EQ(ended, 0);
        EXPECT_EQ(dialogs.count(), 0);
        // With a fault the snapshot must match exactly, which also means no calls.log appeared, so
        // the updater did not run; a good run logs one call.
        if (fault) {
            EXPECT_EQ(snapshot(folder), before);
        } else {
            EXPECT_EQ(Files::read(ProgramFolder::join(folder, "AutoUpdateV1.exe")), offer.good);
            EXPECT_EQ(Files::lines(ProgramFolder::join(folder, "calls.log")).size(), 1);
        }
        EXPECT_TRUE(otherHost.requests().isEmpty());
    }

    // The real updater, told it runs revision 3 of "prog", finds revision 4
    // announced; the program is the file at fault.
    void updaterFetchesTheProgram(const Fault* fault)
    {
        LoopbackHttpServer server;
        LoopbackHttpServer otherHost;
        // A folder of its own, apart from the fixture's, holding the real updater built for this
        // test.
        QTemporaryDir dir;
        ASSERT_TRUE(QFile::copy(UPDATER, dir.filePath("AutoUpdateV1.exe")));
        ASSERT_TRUE(Files::write(dir.filePath("AutoUpdateV1.ini"),
                                 "[AutoUpdate]\nServer=" + server.address().toUtf8() + "\n"));
        ASSERT_TRUE(Files::write(dir.filePath(PROG), Files::read(STUB_PROG_R3), Files::executable()));
        Signing::serveSigned(server, "prog_lastver.txt", "4");
        // The other program offered is the updater's revision 6, and the older one is revision 3,
        // the one installed.
        const Offer offer{PROG, Files::read(STUB_PROG_R4), Files::read(STUB_UPDATER_R6), Files::read(STUB_PROG_R3)};
        if (fault)
            (*fault)(server, otherHost, offer);
        else
            Signing::serveSigned(server, offer.name, offer.good);
        const auto before = snapshot(dir.path());

        QProcess updater;
        // The adjacent literals join into the single argument "3;" followed by the program name,
        // the revision;name form the launcher passes; the run must end within 60000 ms.
        ASSERT_TRUE(Files::runToEnd(updater, dir.filePath("AutoUpdateV1.exe"), {"3;" PROG}, 60000))
            << updater.errorString().toStdString();

        if (fault) {
            // A refusal ends with exit code 1 and leaves no New_ copy or signature file behind.
            EXPECT_EQ(updater.exitCode(), 1);
            EXPECT_EQ(snapshot(dir.path()), before);
        } else {
            EXPECT_EQ(updater.exitCode(), 0);
            EXPECT_EQ(Files::read(dir.filePath("New_" PROG)), offer.good);
            EXPECT_TRUE(QFileInfo(dir.filePath("New_" PROG)).isExecutable());
            // A good fetch keeps the signature beside the new copy, equal to signing the good
            // bytes again.
            EXPECT_EQ(Files::read(dir.filePath("New_" PROG ".sig")), Signing::sign(offer.good));
        }
        EXPECT_TRUE(otherHost.requests().isEmpty());
    }

    RecordingDialogs dialogs;
    int ended = 0;
};

TEST_F(Refusals, GoodFilesAreTaken)
{
    launcherFetchesTheUpdater(nullptr);
    updaterFetchesTheProgram(nullptr);
}

TEST_F(Refusals, NothingElseIsWrittenOrRun)
{
    for (const auto& row : Faults) {
        SCOPED_TRACE(row.what);
        launcherFetchesTheUpdater(&row.fault);
        updaterFetchesTheProgram(&row.fault);
        // The launcher helper writes into the fixture folder on every row, so it is emptied and
        // recreated before the next row takes its own snapshot.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
    }
}

} // namespace
