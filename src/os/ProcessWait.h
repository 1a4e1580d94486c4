#pragma once
// Waiting for another process to end, by the process itself rather than by
// the path of its program: a path can be spelt many ways (a mapped or SUBST
// drive, an 8.3 name, a link), a running process is one thing.
//
// A process is named by its id and the moment it started, so that a name
// handed over stays wrong for another process that gets the same id later.

#include <QString>

namespace ProcessWait {

// The environment variable through which a program hands its name to a
// program it starts and that is to wait for it.
inline constexpr const char* HandOverVariable = "ACCT_WAIT_FOR_PROCESS";

// "<id>:<start>" of this process.
QString thisProcess();
// The same of a running process of this user; empty when there is none.
QString nameOf(qint64 processId);

enum class Ended {
    Yes,      // the process has ended (or never was)
    TimedOut, // it still runs after the time given
    Unknown,  // the name is malformed, or the process cannot be watched
};
// Waits at most `milliseconds` for the named process to end.
Ended waitFor(const QString& name, int milliseconds);

} // namespace ProcessWait
