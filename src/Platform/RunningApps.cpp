#include "Platform/RunningApps.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "Platform/FileDescriptor.hpp"
#include "Platform/ProcStatus.hpp"
#include "Platform/ProcessTable.hpp"
#include "Platform/Sysinfo.hpp"

namespace orlen {

namespace {

constexpr std::string_view marker = "GIO_LAUNCHED_DESKTOP_FILE=";

// The whole of a small /proc file; none when it cannot be read.
std::optional<std::string> readProc(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

// The whole of a /proc file below `dir`, read into `buffer` (grown when it
// is too small, kept from one call to the next): its length, none when it
// cannot be read.
std::optional<size_t> readInto(int dir, const char* path, std::vector<char>& buffer) {
    FileDescriptor fd(::openat(dir, path, O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    size_t used = 0;
    for (;;) {
        if (used == buffer.size()) buffer.resize(std::max<size_t>(buffer.size() * 2, 4096));
        const ssize_t n = ::read(fd.get(), buffer.data() + used, buffer.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return used;
        used += static_cast<size_t>(n);
    }
}

std::optional<unsigned long long> currentStart(int pid) {
    auto record = ProcStatus::statRecord(pid);
    if (!record) return std::nullopt;
    return RunningApps::startTicks(*record);
}

int pidfdOpen(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool pidfdSignal(int fd, int signal) { return ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0; }

// A pidfd reads as ready once its process has ended (a zombie has ended).
bool ended(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Waits until every descriptor in `fds` has ended or `grace` has passed;
// answers whether all ended.
bool waitEnded(const std::vector<int>& fds, double grace) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(grace));
    for (;;) {
        std::vector<pollfd> open;
        for (int fd : fds)
            if (!ended(fd)) open.push_back({fd, POLLIN, 0});
        if (open.empty()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        // Wakes when one of them ends; the next turn looks at the others.
        const int n = ::poll(open.data(), open.size(), static_cast<int>(left) + 1);
        if (n < 0 && errno != EINTR) return false;
    }
}

}  // namespace

std::optional<long long> RunningApps::bootTime(const std::filesystem::path& proc) {
    auto stat = readProc((proc / "stat").string());
    if (!stat) return std::nullopt;
    const auto at = stat->starts_with("btime ") ? 0 : stat->find("\nbtime ");
    if (at == std::string::npos) return std::nullopt;
    long long value = 0;
    const char* begin = stat->data() + at + (at == 0 ? 6 : 7);
    auto [ptr, ec] = std::from_chars(begin, stat->data() + stat->size(), value);
    if (ec != std::errc() || value <= 0) return std::nullopt;
    return value;
}

bool RunningApps::launchedFrom(std::string_view environment, std::string_view desktopID) {
    if (desktopID.empty()) return false;
    const std::string suffix = "/" + std::string(desktopID) + ".desktop";
    size_t start = 0;
    while (start < environment.size()) {
        size_t end = environment.find('\0', start);
        if (end == std::string_view::npos) end = environment.size();
        const auto entry = environment.substr(start, end - start);
        if (entry.starts_with(marker)) {
            const auto value = entry.substr(marker.size());
            return value.size() > suffix.size() && value.ends_with(suffix);
        }
        start = end + 1;
    }
    return false;
}

std::optional<unsigned long long> RunningApps::startTicks(std::string_view record) {
    // The command name may hold blanks and parentheses: the fields follow the last ')'.
    const auto close = record.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    size_t at = close + 1;
    std::string_view field;
    // After the name come the state (field 3) ... the start time (field 22).
    for (int i = 3; i <= 22; ++i) {
        while (at < record.size() && record[at] == ' ') ++at;
        const size_t end = record.find_first_of(" \n", at);
        field = record.substr(at, (end == std::string_view::npos ? record.size() : end) - at);
        if (field.empty()) return std::nullopt;
        at = end == std::string_view::npos ? record.size() : end;
    }
    unsigned long long ticks = 0;
    auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), ticks);
    if (ec != std::errc() || ptr != field.data() + field.size()) return std::nullopt;
    return ticks;
}

std::vector<RunningApps::App> RunningApps::list(const std::string& desktopID) const {
    std::vector<App> out;
    auto ids = ProcessTable::ids();
    if (!ids) return out;
    const auto boot = bootTime();
    const auto ticks = Sysinfo::clockTicksPerSecond();
    if (!boot || !ticks) return out;
    const int self = static_cast<int>(::getpid());
    // One descriptor of /proc for every lookup, and one buffer for every
    // environment read: the scan runs over every process of the machine.
    FileDescriptor proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc) return out;
    std::vector<char> environment(65536);
    char name[32];
    for (int pid : *ids) {
        if (pid == self) continue;
        const auto written = std::to_chars(name, name + sizeof name - 16, pid);
        *written.ptr = '\0';
        struct stat st {};
        if (::fstatat(proc.get(), name, &st, 0) != 0 || st.st_uid != uid_) continue;
        std::memcpy(written.ptr, "/environ", sizeof "/environ");
        const auto length = readInto(proc.get(), name, environment);
        if (!length || !launchedFrom(std::string_view(environment.data(), *length), desktopID)) continue;
        auto start = currentStart(pid);
        if (!start) continue;
        out.push_back({pid, *start, static_cast<double>(*boot) + static_cast<double>(*start) / static_cast<double>(*ticks)});
    }
    return out;
}

RunningApps::Ending RunningApps::end(const std::vector<App>& targets, double grace) const {
    std::vector<FileDescriptor> held;
    for (const auto& app : targets) {
        FileDescriptor fd(pidfdOpen(app.pid));
        if (!fd) continue;  // gone already
        // The descriptor is bound to whatever process has the id now: only
        // the one that started when the listing said is ours to signal.
        if (currentStart(app.pid) != app.startTicks || ended(fd.get())) continue;
        held.push_back(std::move(fd));
    }
    if (held.empty()) return Ending::nothing;
    std::vector<int> fds;
    for (const auto& fd : held) {
        pidfdSignal(fd.get(), SIGTERM);
        fds.push_back(fd.get());
    }
    if (waitEnded(fds, grace)) return Ending::polite;
    for (int fd : fds)
        if (!ended(fd)) pidfdSignal(fd, SIGKILL);
    return waitEnded(fds, grace) ? Ending::forced : Ending::failed;
}

}  // namespace orlen
