/*
 * On Windows, arguments are quoted so the C runtime splits them back as given. runAndWait goes
 * through ShellExecuteExW and waits while answering only sent messages. startAndWatch uses
 * CreateProcessW with one timed wait. isRunning compares the image names in a Toolhelp snapshot
 * with the path, ignoring case. A Show value becomes an SW_* command, passed either through
 * QProcess's startup-information modifier or as the shell's nShow.
 */
#include "ProgramStart.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

namespace ProgramStart {
namespace {

// One argument quoted the way the C runtime splits a command line.
QString quoted(const QString& argument)
{
    // A non-empty argument without whitespace or quotes goes as it is. An empty one becomes "" so
    // that it still counts as an argument.
    if (!argument.isEmpty() && !argument.contains(QRegularExpression(QStringLiteral("[\\s\"]"))))
        return argument;
    QString out = QStringLiteral("\"");
    int backslashes = 0;
    // Backslashes are counted rather than written until it is known whether a quote follows them.
    for (QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n+1: each one doubled, plus one escaping the
        // quote. For example, a\"b becomes "a\\\"b".
        if (c == QLatin1Char('"'))
            out += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        else
            out += QString(backslashes, QLatin1Char('\\'));
        backslashes = 0;
        out += c;
    }
    // Backslashes at the end are doubled so that the closing quote is not escaped.
    out += QString(backslashes * 2, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

int showCommand(Show show)
{
    switch (show) {
    case Show::Hidden:
        return SW_HIDE;
    case Show::Minimized:
        return SW_SHOWMINIMIZED;
    case Show::MinimizedNoActivate:
        return SW_SHOWMINNOACTIVE;
    case Show::Normal:
        break;
    }
    // Normal, and any value not listed, gives SW_SHOWNORMAL.
    return SW_SHOWNORMAL;
}

// Waits for the process to end. Messages sent to this thread's windows meanwhile are answered
// (a broadcast such as WM_SETTINGCHANGE waits for every top-level window, hidden ones too, and
// would otherwise hang until the process ends); posted messages and input stay queued for the
// toolkit's own loop.
void waitAnsweringSentMessages(HANDLE process)
{
    for (;;) {
        // Wakes only when the process ends or a message is sent to this thread (QS_SENDMESSAGE),
        // with no time limit.
        const DWORD woken = ::MsgWaitForMultipleObjectsEx(1, &process, INFINITE, QS_SENDMESSAGE, 0);
        if (woken != WAIT_OBJECT_0 + 1)
            return; // ended, or the handle cannot be waited on
        // Peeking with PM_QS_SENDMESSAGE dispatches the pending sent messages and, with
        // PM_NOREMOVE, takes nothing off the queue; the loop then waits again.
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace

void askToShow(QProcess& process, QProcessEnvironment& environment, Show show)
{
    // The variable is only Linux's channel, and removing it keeps a value inherited by this
    // process from reaching the child.
    environment.remove(QString::fromLatin1(ShowVariable));
    if (show == Show::Normal) {
        // Clears any modifier set earlier on the same process, so Normal leaves the startup
        // information untouched.
        process.setCreateProcessArgumentsModifier({});
        return;
    }
    const WORD command = static_cast<WORD>(showCommand(show));
    process.setCreateProcessArgumentsModifier([command](QProcess::CreateProcessArguments* arguments) {
        // STARTF_USESHOWWINDOW makes the child's first ShowWindow use wShowWindow.
        arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        arguments->startupInfo->wShowWindow = command;
    });
}

bool runAndWait(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                const std::function<void()>& meanwhile, Show show)
{
    QStringList parts;
    for (const QString& argument : arguments)
        parts << quoted(argument);
    const std::wstring file = native(program);
    // Only the arguments are quoted here; the program goes separately as lpFile.
    const std::wstring parameters = parts.join(QLatin1Char(' ')).toStdWString();
    const std::wstring folder = native(workingDirectory);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOCLOSEPROCESS returns hProcess to wait on, NO_UI suppresses error dialogs, and NOASYNC has
    // the call complete before it returns.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    // An empty working directory is passed as null rather than as an empty text.
    info.lpDirectory = workingDirectory.isEmpty() ? nullptr : folder.c_str();
    info.nShow = showCommand(show);
    if (!::ShellExecuteExW(&info))
        return false;
    if (meanwhile)
        meanwhile();
    // The shell may hand back no process handle, and then nothing is waited on.
    if (info.hProcess) {
        waitAnsweringSentMessages(info.hProcess);
        ::CloseHandle(info.hProcess);
    }
    return true;
}

Watched startAndWatch(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                      int milliseconds)
{
    // The command line repeats the program, quoted, as argument zero, so the child sees the usual
    // argv.
    QString commandLine = quoted(QDir::toNativeSeparators(program));
    for (const QString& argument : arguments)
        commandLine += QLatin1Char(' ') + quoted(argument);
    // CreateProcessW may write into the command line, so it gets a writable copy.
    std::wstring command = commandLine.toStdWString();
    const std::wstring file = native(program);
    const std::wstring folder = native(workingDirectory);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(file.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          workingDirectory.isEmpty() ? nullptr : folder.c_str(), &startup, &process))
        return Watched::NotStarted;
    ::CloseHandle(process.hThread);
    // Stays Running unless the process ends within the wait. The handle is closed either way, and
    // the process lives on.
    Watched result = Watched::Running;
    // A negative limit becomes a wait of 0 ms, which only checks whether the process has already
    // ended.
    if (::WaitForSingleObject(process.hProcess, milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds))
        == WAIT_OBJECT_0) {
        // Starts at 1 so that a failed GetExitCodeProcess reads as Failed.
        DWORD code = 1;
        ::GetExitCodeProcess(process.hProcess, &code);
        result = code == 0 ? Watched::Ended : Watched::Failed;
    }
    ::CloseHandle(process.hProcess);
    return result;
}

bool openWithShell(const QString& target)
{
    // A text containing :// is a web address and keeps its slashes; anything else is treated as a
    // path and gets native separators.
    const std::wstring what = target.contains(QStringLiteral("://")) ? target.toStdWString() : native(target);
    const auto rc = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", what.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success with a value above 32; values of 32 and below are error codes.
    return rc > 32;
}

bool isRunning(const QString& path)
{
    // Made absolute with backslashes to match the form QueryFullProcessImageNameW returns; links
    // are not resolved.
    const QString wanted = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    // The loop stops at the first match.
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !found; more = ::Process32NextW(snapshot, &entry)) {
        // Processes this user may not query do not count.
        const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process)
            continue;
        wchar_t image[MAX_PATH * 4];
        DWORD size = sizeof image / sizeof image[0];
        // On success, size comes back as the name's length in characters.
        if (::QueryFullProcessImageNameW(process, 0, image, &size))
            found = QString::fromWCharArray(image, size).compare(wanted, Qt::CaseInsensitive) == 0;
        ::CloseHandle(process);
    }
    ::CloseHandle(snapshot);
    return found;
}

bool makeExecutable(const QString& path)
{
    // Windows needs no execute bit, so this only checks that path is a file.
    return QFileInfo(path).isFile();
}

} // namespace ProgramStart
