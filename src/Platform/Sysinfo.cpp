/*
 * Reads machine facts from sysconf, uname and the kernel's pseudo-files, afresh on each call, with
 * an empty result where a source is missing or unusable.
 */
#include "Platform/Sysinfo.hpp"

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

namespace orlen {

std::optional<std::uint64_t> Sysinfo::physicalMemoryBytes() {
    long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 for a value it cannot tell, which would turn into a huge number once cast
    // to unsigned.
    if (pages <= 0 || size <= 0) return std::nullopt;
    // Both factors are widened first, so the product does not overflow where long has 32 bits.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

std::optional<std::uint64_t> Sysinfo::availableMemoryBytes(const std::filesystem::path& meminfo) {
    std::ifstream in(meminfo);
    std::string line;
    while (in && std::getline(in, line)) {
        if (line.rfind("MemAvailable:", 0) != 0) continue;
        char* end = nullptr;
        // 13 is the length of "MemAvailable:", and strtoull skips the blanks after it. The figure
        // is in kB: 2048 gives 2097152 bytes.
        unsigned long long kb = std::strtoull(line.c_str() + 13, &end, 10);
        // No digits were read, which must not pass for 0 bytes available.
        if (end == line.c_str() + 13) return std::nullopt;
        return static_cast<std::uint64_t>(kb) * 1024;
    }
    return std::nullopt;
}

std::optional<Sysinfo::Kernel> Sysinfo::kernel() {
    utsname u{};
    if (::uname(&u) != 0) return std::nullopt;
    return Kernel{u.sysname, u.release, u.machine};
}

std::string Sysinfo::productName() {
    std::ifstream model("/sys/devices/virtual/dmi/id/product_name");
    std::string line;
    // getline drops the newline that ends the entry.
    if (model && std::getline(model, line)) return line;
    return {};
}

std::string Sysinfo::deviceTreeModel() {
    std::ifstream model("/proc/device-tree/model", std::ios::binary);
    std::string text;
    // The property ends in a NUL byte.
    if (model) std::getline(model, text, '\0');
    return text;
}

std::optional<std::uint64_t> Sysinfo::clockTicksPerSecond() {
    long hz = ::sysconf(_SC_CLK_TCK);
    if (hz <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(hz);
}

}  // namespace orlen
