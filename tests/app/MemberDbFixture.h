#pragma once
// A test with a temporary program folder and settings root, the recording
// dialogs port, and the member lookup pointed at the sandbox server.

#include "RecordingDialogs.h"
#include "TestEnv.h"

class MemberDbTest : public TempProgramFolder
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The check function's count of failed checks starts afresh, before and after each test.
    static void forgetFailedChecks();

    // Points the member lookup at a port on the sandbox host where nothing listens.
    void pointAtClosedPort();

    // The box a connect failure shows: "Error 2003 <library text>" and the Korean advice.
    static bool isConnectFailureBox(const Dialogs::Box& box);

    RecordingDialogs dialogs;
};
