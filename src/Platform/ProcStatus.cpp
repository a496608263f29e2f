#include "Platform/ProcStatus.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include "Platform/FileDescriptor.hpp"

namespace orlen {
namespace fs = std::filesystem;

std::optional<std::vector<ProcStatus>> ProcStatus::all(const fs::path& proc) {
    std::error_code ec;
    fs::directory_iterator it(proc, ec);
    if (ec) return std::nullopt;
    std::vector<ProcStatus> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        ProcStatus record;
        record.pid = std::atoi(name.c_str());
        std::ifstream status(it->path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0) {
                auto start = line.find_first_not_of(" \t", 5);
                record.name = start == std::string::npos ? std::string() : line.substr(start);
            } else if (line.rfind("Uid:", 0) == 0) {
                record.uid = std::strtol(line.c_str() + 4, nullptr, 10);
            } else if (line.rfind("PPid:", 0) == 0) {
                record.parent = static_cast<int>(std::strtol(line.c_str() + 5, nullptr, 10));
            } else if (line.rfind("VmRSS:", 0) == 0) {
                record.residentKilobytes = std::strtol(line.c_str() + 6, nullptr, 10);
            }
        }
        out.push_back(std::move(record));
    }
    return out;
}

std::optional<std::string> ProcStatus::statLine(int pid, const fs::path& proc) {
    if (pid <= 0) return std::nullopt;
    std::ifstream in(proc / std::to_string(pid) / "stat");
    std::string text;
    if (!in || !std::getline(in, text)) return std::nullopt;
    return text;
}

std::optional<std::string> ProcStatus::statRecord(int pid, int* error, const fs::path& proc) {
    auto fail = [&](int e) -> std::optional<std::string> {
        if (error) *error = e;
        return std::nullopt;
    };
    if (pid <= 0) return fail(ENOENT);
    const fs::path file = proc / std::to_string(pid) / "stat";
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return fail(errno == ENOENT || errno == ESRCH ? ENOENT : errno);
    // The kernel writes the record whole on the first read of a fresh open.
    char buf[4096];
    ssize_t n;
    do n = ::read(fd.get(), buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    if (n < 0) return fail(errno == ESRCH ? ENOENT : errno);
    if (error) *error = 0;
    return std::string(buf, static_cast<size_t>(n));
}

std::optional<std::string> ProcStatus::executablePath(int pid, int* error, const fs::path& proc) {
    auto fail = [&](int e) -> std::optional<std::string> {
        if (error) *error = e;
        return std::nullopt;
    };
    if (pid <= 0) return fail(ENOENT);
    const fs::path link = proc / std::to_string(pid) / "exe";
    char buf[4096];
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    if (n < 0) return fail(errno);
    if (n == 0) return fail(ENOENT);
    if (error) *error = 0;
    return std::string(buf, static_cast<size_t>(n));
}

std::optional<long> ProcStatus::proportionalKilobytes(int pid, const fs::path& proc) {
    if (pid <= 0) return std::nullopt;
    std::ifstream in(proc / std::to_string(pid) / "smaps_rollup");
    std::string line;
    while (in && std::getline(in, line))
        if (line.rfind("Pss:", 0) == 0) return std::strtol(line.c_str() + 4, nullptr, 10);
    return std::nullopt;
}

}  // namespace orlen
