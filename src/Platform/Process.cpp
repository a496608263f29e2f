#include "Platform/Process.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <linux/capability.h>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Platform/ProcStatus.hpp"

namespace orlen {

int Process::id() { return static_cast<int>(::getpid()); }
int Process::parentID() { return static_cast<int>(::getppid()); }
unsigned Process::userID() { return static_cast<unsigned>(::getuid()); }
unsigned Process::effectiveUserID() { return static_cast<unsigned>(::geteuid()); }

namespace {

constexpr unsigned modeOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

// This thread's effective capabilities with `effective` changed by `change`;
// the first word's effective set before, none when it cannot be read.
std::optional<unsigned> changeEffective(const std::function<unsigned(unsigned)>& change) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return std::nullopt;
    const unsigned before = data[0].effective;
    const unsigned after = change(before);
    if (after != before) {
        data[0].effective = after;
        if (::syscall(SYS_capset, &header, data) != 0) return std::nullopt;
    }
    return before;
}

}  // namespace

ModeOverridesSetAside::ModeOverridesSetAside() {
    auto before = changeEffective([](unsigned effective) { return effective & ~modeOverrides; });
    if (!before) return;
    taken_ = *before & modeOverrides;
    holds_ = true;
}

ModeOverridesSetAside::~ModeOverridesSetAside() {
    if (taken_) changeEffective([taken = taken_](unsigned effective) { return effective | taken; });
}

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

int Process::startAgain(const std::vector<std::string>& environment) {
    std::vector<std::string> arguments = launchArguments();
    if (arguments.empty()) return ENOENT;
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // The program file by its path, so the process keeps its name; once an
    // update has replaced the file there, the program file itself (the
    // process is then named after the link), so the same program starts.
    const std::string deleted = " (deleted)";
    auto path = executablePath();
    if (path && !(path->size() >= deleted.size() && path->ends_with(deleted)))
        ::execve(path->c_str(), argv.data(), envp.data());
    ::execve("/proc/self/exe", argv.data(), envp.data());
    return errno;
}

// Present only in a program linked with the leak checker (the sanitizer
// build): its check runs from the exit handlers, which exitNow skips.
extern "C" __attribute__((weak)) void __lsan_do_leak_check();

void Process::exitNow(int status) {
    // The check an ordinary exit would make, made here: what the process
    // still holds is reachable, so only memory truly lost is reported (and the
    // checker then ends the process with its own status).
    if (__lsan_do_leak_check) __lsan_do_leak_check();
    ::_exit(status);
}

void Process::killNow() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(128 + SIGKILL);
}

int Process::kill(int pid) {
    if (pid <= 0) return ESRCH;
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0 ? 0 : errno;
}

std::vector<unsigned> Process::supplementaryGroups() {
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(count > 0 ? count : 0));
    const int read = groups.empty() ? 0 : ::getgroups(count, groups.data());
    std::vector<unsigned> out;
    for (int i = 0; i < read; ++i)
        if (groups[static_cast<std::size_t>(i)] != ::getegid()) out.push_back(groups[static_cast<std::size_t>(i)]);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

int Process::terminate(int pid) {
    if (pid <= 0) return ESRCH;
    return ::kill(static_cast<pid_t>(pid), SIGTERM) == 0 ? 0 : errno;
}

std::optional<std::string> Process::startTime(int pid) {
    if (pid <= 0) return std::nullopt;
    auto record = ProcStatus::statRecord(pid);
    if (!record) return std::nullopt;
    // The command name may hold spaces and parentheses: the fields follow the last ')'.
    auto close = record->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::size_t at = close + 1;
    // After the name come the state (field 3) and, 19 fields later, the start (field 22).
    for (int field = 3; field <= 22; ++field) {
        at = record->find_first_not_of(' ', at);
        if (at == std::string::npos) return std::nullopt;
        auto end = record->find(' ', at);
        if (field == 22) {
            std::string value = record->substr(at, end == std::string::npos ? std::string::npos : end - at);
            while (!value.empty() && (value.back() == '\n')) value.pop_back();
            return value;
        }
        at = end;
    }
    return std::nullopt;
}

}  // namespace orlen
