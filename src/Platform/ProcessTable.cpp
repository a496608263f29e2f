#include "Platform/ProcessTable.hpp"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace orlen {

namespace {

// A process folder's name: decimal digits only, above 0, within int.
int pidOf(const char* name) {
    long value = 0;
    if (!*name) return 0;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9') return 0;
        value = value * 10 + (*c - '0');
        if (value > 0x7fffffff) return 0;
    }
    return static_cast<int>(value);
}

}  // namespace

std::optional<std::vector<int>> ProcessTable::ids(int* error, bool* cut) {
    if (cut) *cut = false;
    DIR* dir = ::opendir("/proc");
    if (!dir) {
        if (error) *error = errno;
        return std::nullopt;
    }
    std::vector<int> out;
    out.reserve(512);
    for (;;) {
        errno = 0;
        struct dirent* entry = ::readdir(dir);
        if (!entry) {
            const int e = errno;
            ::closedir(dir);
            if (e != 0) {
                if (error) *error = e;
                if (cut) *cut = true;
                return std::nullopt;
            }
            break;
        }
        if (int pid = pidOf(entry->d_name)) out.push_back(pid);
    }
    if (error) *error = 0;
    return out;
}

std::vector<int> ProcessTable::othersRunning(const std::string& path) {
    std::vector<int> out;
    const int self = static_cast<int>(::getpid());
    for (int pid : ids().value_or(std::vector<int>{})) {
        if (pid == self) continue;
        if (auto p = program(pid); p && p->path == path) out.push_back(pid);
    }
    return out;
}

std::optional<ProcessTable::Program> ProcessTable::program(int pid, int* error) {
    auto fail = [&](int e) -> std::optional<Program> {
        if (error) *error = e;
        return std::nullopt;
    };
    if (pid <= 0) return fail(ENOENT);
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char buf[4096];
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    if (n < 0) return fail(errno);
    if (n == 0) return fail(ENOENT);
    Program out{std::string(buf, static_cast<std::size_t>(n)), false};
    constexpr std::string_view kDeleted = " (deleted)";
    if (out.path.size() >= kDeleted.size() &&
        std::string_view(out.path).substr(out.path.size() - kDeleted.size()) == kDeleted) {
        struct stat st {};
        if (::stat(link.c_str(), &st) != 0) return fail(errno);
        out.unlinked = st.st_nlink == 0;
    }
    if (error) *error = 0;
    return out;
}

int ProcessTable::probe(int pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 ? 0 : errno; }

std::optional<std::string> ProcessTable::mountInfo() {
    std::ifstream in("/proc/self/mountinfo");
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace orlen
