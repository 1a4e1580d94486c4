/*
 * Prepares each member-database test: a temporary program folder, server calls run through the
 * responsive wait, a known AppTitle, and the member server pointed at the sandbox. TearDown puts
 * the member server and login back to their defaults. The failure count behind the check function
 * is truncated both before and after each test, so no test sees another's failed checks.
 * closedPort and isConnectFailureBox serve the tests of a server that cannot be reached.
 */
#include "MemberDbFixture.h"

#include "app/modQXWebDB.h"
#include "db/cMySQL.h"
#include "forms/ResponsiveWait.h"
#include "util/AppTitle.h"

#include "TestSockets.h"

namespace {

// A port the system just handed out and nobody listens on.
int closedPort()
{
    // Binding to port 0 on loopback lets the system choose a free port; reading it back with
    // getsockname and closing the socket leaves a port nobody listens on until something else
    // happens to take it.
    const int fd = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    TestSockets::closeSocket(fd);
    // getsockname answers the port in network byte order; ntohs turns it back into a number.
    return ntohs(addr.sin_port);
}

} // namespace

void MemberDbTest::SetUp()
{
    TempProgramFolder::SetUp();
    // The windows wait on the servers as the program does.
    cMySQL::SetCallRunner(ResponsiveWait::run);
    // isConnectFailureBox compares the box caption with AppTitle, so this is the caption the boxes
    // are expected to carry.
    AppTitle = QStringLiteral("테스트 제목");
    modQXWebDB::setMemberServer({TestEnv::sandboxHost(), TestEnv::sandboxPort(), QStringLiteral("webhost")});
    forgetFailedChecks();
}

void MemberDbTest::TearDown()
{
    cMySQL::SetCallRunner({});
    modQXWebDB::resetMemberServer();
    modQXWebDB::resetMemberLogin();
    forgetFailedChecks();
    TempProgramFolder::TearDown();
}

void MemberDbTest::forgetFailedChecks()
{
    // Emptied by a statement that a cluster carries out on every node: each keeps its own count.
    TestEnv::adminExec(QStringLiteral("TRUNCATE TABLE member_check.failures"));
}

void MemberDbTest::pointAtClosedPort()
{
    modQXWebDB::setMemberServer({QStringLiteral("127.0.0.1"), closedPort(), QStringLiteral("webhost")});
}

bool MemberDbTest::isConnectFailureBox(const Dialogs::Box& box)
{
    const QString advice =
        QStringLiteral("데이터베이스 서버에 접속할 수 없습니다.\r\n\r\n"
                       "인터넷이 연결되어 있는지 확인 해 주세요.\r\n\r\n"
                       "인터넷이 연결되어 있다면 방화벽이나 각종 스파이웨어 차단 프로그램이 "
                       "가동중인지 확인해 주세요.\r\n"
                       "관련 프로그램이 데이터베이스 접속을 방해하는 경우 일 수도 있습니다.");
    // The library's message in the middle may be any text: only the "Error 2003 " start, the blank
    // line before the advice and the advice at the end are fixed, together with the caption, no
    // icon and a single OK button.
    return box.text.startsWith(QStringLiteral("Error 2003 ")) &&
           box.text.endsWith(QStringLiteral("\r\n\r\n") + advice) && box.caption == AppTitle &&
           box.icon == Dialogs::Icon::None && box.buttons == Dialogs::Buttons::Ok;
}
