#include "Platform/Process.hpp"

#include <climits>
#include <fstream>
#include <iterator>
#include <sys/auxv.h>
#include <unistd.h>

namespace orlen {

int Process::id() { return static_cast<int>(::getpid()); }
unsigned Process::userID() { return static_cast<unsigned>(::getuid()); }
unsigned Process::effectiveUserID() { return static_cast<unsigned>(::geteuid()); }

std::optional<std::string> Process::executablePath() {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return std::nullopt;
    return std::string(buf, static_cast<size_t>(n));
}

std::optional<FileStatus> Process::executableStatus() { return FileStatus::of("/proc/self/exe"); }

std::string Process::launchName() {
    auto name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    return name ? std::string(name) : std::string();
}

std::vector<std::string> Process::launchArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each argument ends with a NUL.
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == '\0') {
            out.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

void Process::exitNow(int status) { ::_exit(status); }

}  // namespace orlen
