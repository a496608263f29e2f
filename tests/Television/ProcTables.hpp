#pragma once
// What the television guards' tests write for the kernel's route and
// neighbour tables (a fake /proc/net), and read back from a log.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orlen::test {

inline constexpr const char* kRouteHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
inline constexpr const char* kArpHeader = "IP address       HW type     Flags       HW address            Mask     Device\n";
// 192.168.1.254 and 10.5.0.1 as a little-endian kernel prints them.
inline constexpr const char* kHomeRoute = "wlan0\t00000000\tFE01A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
inline constexpr const char* kTunnelRoute = "tun0\t00000000\t0100050A\t0003\t0\t0\t50\t00000000\t0\t0\t0\n";

// The lines of FILE without their first 20 characters (the log's time stamp).
inline std::vector<std::string> logLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line.size() > 20 ? line.substr(20) : line);
    return out;
}

}  // namespace orlen::test
