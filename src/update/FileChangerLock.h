#pragma once
// The file changer holds this lock in the program folder for the whole of its
// run. While it is held the program leaves the kept "Old_" copy alone: the
// file changer may still need it to put the old program back.

#include "os/ProgramFolder.h"

#include <QLockFile>
#include <QString>

namespace FileChangerLock {

inline QString path(const QString& folder)
{
    return ProgramFolder::join(folder, QStringLiteral("filechanger.lock"));
}

// Taken at once or not at all. A lock left by a file changer that was killed
// is taken over; one held by a running file changer never, however long it runs.
inline bool tryTake(QLockFile& lock)
{
    lock.setStaleLockTime(0);
    return lock.tryLock(0);
}

} // namespace FileChangerLock
