#pragma once
// What the file changer does: replaces <file> of the program folder with the
// copy New_<file> left by the updater.
//
// Waits until the old program has ended: the process that handed its name
// over (ProcessWait), then any process of this user running <file> of the
// folder. Checks the new copy with UpdateVerify: signed (New_<file>.sig, when
// the build has a public key), a version block naming <file>, newer than the
// old program. A copy that fails is removed and the old program started again.
//
// Otherwise the old program is kept as "Old_" + <file> and the bytes that were
// checked, read once, take its place in one step (with the old file's
// permissions, executable): whatever lies at New_<file> after the check is
// never installed. The new program is started. When it cannot start or ends
// within a few seconds with a failure, the old program is put back and
// started, and the revision is recorded in AutoUpdateV1.ini so that the
// updater does not fetch it again. The old copy is removed only once the new
// program has proven itself; while the change runs it holds FileChangerLock.

#include <QString>

#include <functional>

namespace FileChange {

struct Hooks
{
    // Called after the new copy was read and accepted, before it is installed.
    std::function<void()> checked;
};

// 0 when the program was replaced and started, 1 when it was not (the new copy
// is missing or refused, the program did not end in time, another file changer
// runs, the replacement failed, or the new program failed and was rolled back).
int run(const QString& folder, const QString& name, const Hooks& hooks = {});

} // namespace FileChange
