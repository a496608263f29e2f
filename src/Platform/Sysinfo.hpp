#pragma once
// What the system reports about the machine: memory, the kernel, the model,
// and its clock-tick unit.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orlen {

struct Sysinfo {
    struct Kernel {
        std::string name;     // "Linux"
        std::string release;  // "6.1.0-18-amd64"
        std::string machine;  // "x86_64"
    };

    // Installed memory in bytes; nullopt when the system does not tell.
    static std::optional<std::uint64_t> physicalMemoryBytes();
    // Memory the kernel could give a new program without swapping
    // (MemAvailable of `meminfo`) in bytes; nullopt when it does not tell.
    static std::optional<std::uint64_t> availableMemoryBytes(const std::filesystem::path& meminfo = "/proc/meminfo");
    static std::optional<Kernel> kernel();
    // The machine's model name as its firmware reports it; empty when unknown.
    static std::string productName();
    // The board's model as its device tree names it (machines without DMI,
    // such as ARM boards); empty when there is none.
    static std::string deviceTreeModel();
    // The unit of the kernel's process times (clock ticks per second).
    static std::optional<std::uint64_t> clockTicksPerSecond();
};

}  // namespace orlen
