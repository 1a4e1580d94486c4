// Helper process of the whole-file tests: holds a file open the way a virus
// scanner or a backup does, then lets go.
//   file_holder <path> <milliseconds>   prints "held" once the file is open
// On Windows the file is opened for reading with a share mode that refuses
// writers and deleters (a rename over it among them); Linux has no such mode.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
#ifdef _WIN32
    const HANDLE file = ::CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
#else
    const int file = ::open(argv[1], O_RDONLY);
    if (file < 0)
        return 1;
#endif
    std::printf("held\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
#ifdef _WIN32
    ::CloseHandle(file);
#else
    ::close(file);
#endif
    return 0;
}
