// Stands in for a companion program or the program itself in the update
// tests: appends its own file name and its arguments to calls.log in its
// folder, and ends with STUB_EXIT_STATUS. A process name handed over to it is
// written to handover.log, and a window state asked for other than normal to show.log
// ("hidden", "minimized" or "minimized-noactivate"). Built with STUB_RUNS_UNTIL_STOPPED it goes on
// running until a file "stop" appears in its folder (a minute at most), and
// when stopped so writes its name to ended.log just before it ends.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#ifndef STUB_EXIT_STATUS
#define STUB_EXIT_STATUS 0
#endif

static std::filesystem::path self()
{
#ifdef _WIN32
    wchar_t name[32768];
    const DWORD length = ::GetModuleFileNameW(nullptr, name, 32768);
    return std::filesystem::path(std::wstring(name, length));
#else
    return std::filesystem::read_symlink("/proc/self/exe");
#endif
}

int main(int argc, char** argv)
{
    const std::filesystem::path self = ::self();
    {
        std::ofstream log(self.parent_path() / "calls.log", std::ios::app | std::ios::binary);
        log << self.filename().string();
        for (int i = 1; i < argc; ++i)
            log << ' ' << argv[i];
        log << '\n';
    }
    if (const char* handedOver = std::getenv("ACCT_WAIT_FOR_PROCESS")) {
        std::ofstream log(self.parent_path() / "handover.log", std::ios::binary);
        log << handedOver;
    }
#ifdef _WIN32
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    const WORD show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : WORD(SW_SHOWNORMAL);
    const char* shown = show == SW_HIDE              ? "hidden"
                        : show == SW_SHOWMINIMIZED   ? "minimized"
                        : show == SW_SHOWMINNOACTIVE ? "minimized-noactivate"
                                                     : nullptr;
#else
    const char* shown = std::getenv("ACCT_START_SHOW");
#endif
    if (shown)
        std::ofstream(self.parent_path() / "show.log", std::ios::binary) << shown;
#ifdef STUB_RUNS_UNTIL_STOPPED
    for (int i = 0; i < 600 && !std::filesystem::exists(self.parent_path() / "stop"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (std::filesystem::exists(self.parent_path() / "stop"))
        std::ofstream(self.parent_path() / "ended.log", std::ios::binary) << self.filename().string() << '\n';
#endif
    return STUB_EXIT_STATUS;
}
