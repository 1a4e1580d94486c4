#pragma once
// Starting other programs, and the desktop's folder view.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace ProgramStart {

// How a started program is asked to show its first window. Windows hands it over in the
// program's start-up information (SW_*). A Linux window manager takes no such request from
// the starting program: there the program finds it in ACCT_START_SHOW ("hidden", "minimized",
// "minimized-noactivate"; absent for normal) and follows it with its own windows.
enum class Show {
    Normal,
    Hidden,
    Minimized,           // minimized, and it takes the focus
    MinimizedNoActivate, // minimized, and the focus stays where it is
};
inline constexpr const char* ShowVariable = "ACCT_START_SHOW";

// Starts a program and waits, without a time limit, until it has ended.
// Its output goes to this process's own output (Windows: it is started through
// the shell with the verb "open"). False when it could not be started; then
// there is nothing to wait for. `meanwhile`, when given, runs once the program has started and
// before the wait: work of this process's own that need not wait for it. Windows: messages that
// other threads send to this thread's windows (a broadcast waits for every top-level window, a
// hidden one too) are answered during the wait; nothing else of the queue is handled.
bool runAndWait(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                const std::function<void()>& meanwhile = {}, Show show = Show::Normal);

// Starts a program that lives on by itself, with this process's environment
// and the variables of `extra` added; false when it could not be started.
bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                   const QProcessEnvironment& extra = {}, Show show = Show::Normal);
// Asks a program started through `process` to show as `show` (each platform its own way);
// `environment` is the one it will be started with.
void askToShow(QProcess& process, QProcessEnvironment& environment, Show show);

// How a program fared in its first moments.
enum class Watched {
    NotStarted, // it could not be started at all
    Failed,     // it ended within the time with an exit status other than 0, or was killed
    Ended,      // it ended within the time with exit status 0
    Running,    // it was still running when the time was up; it lives on by itself
};
// Starts a program and watches it for `milliseconds` at most.
Watched startAndWatch(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                      int milliseconds);

// Opens a folder with the desktop's opener (xdg-open; Windows: Explorer).
bool openFolderView(const QString& folder);
// Opens a document, folder or web address with the desktop's opener (xdg-open;
// Windows: the shell's verb "open").
bool openWithShell(const QString& target);
// Tests see the request instead of a file manager; an empty function restores the opener.
void setFolderViewOverride(std::function<bool(const QString&)> opener);

// True while any process of this user runs the executable file at `path`.
bool isRunning(const QString& path);

// Adds execute permission wherever the file has read permission (Windows: none
// is needed; true when the file exists).
bool makeExecutable(const QString& path);
// The same, for permissions in hand.
QFile::Permissions executablePermissions(QFile::Permissions permissions);

} // namespace ProgramStart
