// Helper process of the Windows tests.
//   win_helper hold <mutex name>        takes the mutex, prints "held", sleeps
//   win_helper args <file> [args...]    writes each argument on a line of <file>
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
    return 2;
}
