// Helper process of the Windows tests.
//   win_helper hold <mutex name>        takes the mutex, prints "held", sleeps
//   win_helper args <file> [args...]    writes each argument on a line of <file>
//   win_helper send <file> <window>     sends a message to the window (a number) and writes
//                                       "answered <result>", or "unanswered" after 20 s, to <file>
//   win_helper broadcast <file>         the same with WM_SETTINGCHANGE to every top-level window,
//                                       as an installer does; writes "answered" or "unanswered"
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 3 && std::wcscmp(argv[1], L"hold") == 0) {
        if (!::CreateMutexW(nullptr, TRUE, argv[2]))
            return 1;
        std::printf("held\n");
        std::fflush(stdout);
        ::Sleep(60000);
        return 0;
    }
    if (argc >= 3 && std::wcscmp(argv[1], L"args") == 0) {
        FILE* out = ::_wfopen(argv[2], L"wb");
        if (!out)
            return 1;
        for (int i = 3; i < argc; ++i) {
            char utf8[1024];
            const int n = ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, utf8, sizeof utf8, nullptr, nullptr);
            std::fprintf(out, "%s\n", n > 0 ? utf8 : "");
        }
        std::fclose(out);
        return 0;
    }
    if (argc >= 4 && std::wcscmp(argv[1], L"send") == 0) {
        const HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(std::wcstoll(argv[3], nullptr, 10)));
        DWORD_PTR result = 0;
        const UINT message = ::RegisterWindowMessageW(L"csadmin-test-ping");
        const bool answered = ::SendMessageTimeoutW(window, message, 7, 0, SMTO_NORMAL, 20000, &result) != 0;
        FILE* out = ::_wfopen(argv[2], L"wb");
        if (!out)
            return 1;
        if (answered)
            std::fprintf(out, "answered %llu", static_cast<unsigned long long>(result));
        else
            std::fprintf(out, "unanswered");
        std::fclose(out);
        return 0;
    }
    if (argc >= 3 && std::wcscmp(argv[1], L"broadcast") == 0) {
        DWORD_PTR result = 0;
        const bool answered =
            ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                                  SMTO_NORMAL, 20000, &result) != 0;
        FILE* out = ::_wfopen(argv[2], L"wb");
        if (!out)
            return 1;
        std::fprintf(out, answered ? "answered" : "unanswered");
        std::fclose(out);
        return 0;
    }
    return 2;
}
