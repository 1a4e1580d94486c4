// Stands in for a companion program in the launcher tests: appends its own
// file name and its arguments to calls.log in its folder, and ends.
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::ofstream log(self.parent_path() / "calls.log", std::ios::app);
    log << self.filename().string();
    for (int i = 1; i < argc; ++i)
        log << ' ' << argv[i];
    log << '\n';
    return 0;
}
