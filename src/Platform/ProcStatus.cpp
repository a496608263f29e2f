#include "Platform/ProcStatus.hpp"

#include <cstdlib>
#include <fstream>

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

std::optional<long> ProcStatus::proportionalKilobytes(int pid, const fs::path& proc) {
    if (pid <= 0) return std::nullopt;
    std::ifstream in(proc / std::to_string(pid) / "smaps_rollup");
    std::string line;
    while (in && std::getline(in, line))
        if (line.rfind("Pss:", 0) == 0) return std::strtol(line.c_str() + 4, nullptr, 10);
    return std::nullopt;
}

}  // namespace orlen
