/*
 * Maps the two display flags to a ProgramStart::Show mode and hands the split parameters to
 * ProgramStart::runAndWait, which starts the program and waits.
 */
#include "modWaitProc.h"

#include "os/ProgramStart.h"

#include <QProcess>

namespace modWaitProc {

bool RunAndWait(const QString& programFile, quintptr /*ownerWindow*/, const QString& parameters,
                const QString& workingDirectory, bool hidden, bool minimized,
                const std::function<void()>& meanwhile)
{
    // Hidden wins when both flags are set.
    const ProgramStart::Show show = hidden      ? ProgramStart::Show::Hidden
                                    : minimized ? ProgramStart::Show::MinimizedNoActivate
                                                : ProgramStart::Show::Normal;
    // "\"5;My App.exe\"" becomes the single argument 5;My App.exe.
    return ProgramStart::runAndWait(programFile, QProcess::splitCommand(parameters), workingDirectory,
                                    meanwhile, show);
}

} // namespace modWaitProc
