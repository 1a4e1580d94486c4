// Stands in for a companion program or the program itself in the update
// tests: appends its own file name and its arguments to calls.log in its
// folder, and ends with STUB_EXIT_STATUS.
#include <filesystem>
#include <fstream>

#ifndef STUB_EXIT_STATUS
#define STUB_EXIT_STATUS 0
#endif

int main(int argc, char** argv)
{
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    {
        std::ofstream log(self.parent_path() / "calls.log", std::ios::app);
        log << self.filename().string();
        for (int i = 1; i < argc; ++i)
            log << ' ' << argv[i];
        log << '\n';
    }
    return STUB_EXIT_STATUS;
}
