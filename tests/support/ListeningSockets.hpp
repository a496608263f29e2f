#pragma once
// The TCP sockets listening in a process's network namespace, read from its
// kernel tables (/proc/<pid>/net/tcp and tcp6), and the sockets the process
// itself holds: what `ss -ltnp` shows, without the tool.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace orlen::test {

struct ListeningSocket {
    std::string address;  // the local address as the table writes it (hexadecimal)
    std::uint16_t port = 0;
    std::string inode;
    bool loopback = false;  // 127/8, ::1, or 127/8 mapped into IPv6
};

inline std::string procText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The parent of process `pid` (0 when it cannot be read).
inline pid_t parentOf(pid_t pid) {
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses,
    // so the fields are read after its last ')'.
    const std::string stat = procText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long parent = 0;
    fields >> state >> parent;
    return static_cast<pid_t>(parent);
}

// The running players (processes named "orlen-player") whose HOME is `home`.
// A process whose parent is one of them is part of that player, not another
// copy: a child it forked before the child's exec, or the leak checker's
// tracer in a sanitizer build, bears its name, environment and descriptors.
inline std::vector<pid_t> playersWithHome(const std::filesystem::path& home) {
    const std::string wanted = "HOME=" + home.string();
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (procText(entry.path() / "comm") != "orlen-player\n") continue;
        std::istringstream vars(procText(entry.path() / "environ"));
        for (std::string var; std::getline(vars, var, '\0');)
            if (var == wanted) {
                found.push_back(static_cast<pid_t>(std::stol(name)));
                break;
            }
    }
    std::vector<pid_t> out;
    for (pid_t pid : found)
        if (std::find(found.begin(), found.end(), parentOf(pid)) == found.end()) out.push_back(pid);
    return out;
}

// Every listening TCP socket of the namespace `pid` is in.
inline std::vector<ListeningSocket> listeningSockets(pid_t pid = ::getpid()) {
    std::vector<ListeningSocket> out;
    for (const char* table : {"tcp", "tcp6"}) {
        std::istringstream lines(procText("/proc/" + std::to_string(pid) + "/net/" + table));
        std::string line;
        std::getline(lines, line);  // the heading
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const auto colon = local.find(':');
            if (state != "0A" || colon == std::string::npos) continue;
            ListeningSocket s;
            s.address = local.substr(0, colon);
            s.port = static_cast<std::uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16));
            s.inode = inode;
            // In the table the first byte of an IPv4 address (of each word of
            // an IPv6 one) is written last.
            const bool v4 = s.address.size() == 8 && s.address.substr(6) == "7F";
            const bool v6 = s.address == "00000000000000000000000001000000" ||
                            (s.address.size() == 32 && s.address.starts_with("0000000000000000FFFF0000") &&
                             s.address.substr(30) == "7F");
            s.loopback = v4 || v6;
            out.push_back(s);
        }
    }
    return out;
}

// The listening sockets on `port` in this process's namespace.
inline std::vector<ListeningSocket> listeningOn(std::uint16_t port) {
    std::vector<ListeningSocket> out;
    for (auto& s : listeningSockets())
        if (s.port == port) out.push_back(s);
    return out;
}

// The listening sockets `pid` holds itself.
inline std::vector<ListeningSocket> listeningSocketsOf(pid_t pid) {
    std::set<std::string> held;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (target.starts_with("socket:[")) held.insert(target.substr(8, target.size() - 9));
    }
    std::vector<ListeningSocket> out;
    for (auto& s : listeningSockets(pid))
        if (held.contains(s.inode)) out.push_back(s);
    return out;
}

}  // namespace orlen::test
