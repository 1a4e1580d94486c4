#pragma once
// Running a program and waiting for it.

#include <QString>

#include <functional>

namespace modWaitProc {

// Starts `programFile` with the parameter string (split the way a shell splits
// a command line, quotes kept together: blanks inside quotes stay as they are) in
// `workingDirectory` and waits without a time limit until its process has ended.
// Hidden, else minimized without the focus, else shown normally
// (ProgramStart::Show); the owner window is accepted for its callers' sake.
// Returns at once, false, when the start fails.
// `meanwhile`, when given, runs once the program has started, before the wait.
bool RunAndWait(const QString& programFile, quintptr ownerWindow, const QString& parameters,
                const QString& workingDirectory, bool hidden, bool minimized,
                const std::function<void()>& meanwhile = {});

} // namespace modWaitProc
