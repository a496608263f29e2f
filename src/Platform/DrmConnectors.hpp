#pragma once
// The kernel's display connectors as sysfs shows them under a DRM root
// ("/sys/class/drm"): one entry per "cardN-CONNECTOR" folder, with its
// connection status, whether the kernel drives it, and its EDID bytes. Plain
// file reads, cheap enough for a poll; nothing is opened for writing.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orlen {

struct DrmConnector {
    std::string card;       // "card0"
    std::string connector;  // "HDMI-A-2"
    std::string status;     // "connected", "disconnected", "unknown"
    std::string enabled;    // "enabled", "disabled"
    std::vector<std::uint8_t> edid;
    bool connected() const { return status == "connected"; }
    bool inUse() const { return enabled == "enabled"; }
};

struct DrmConnectors {
    static constexpr const char* standardRoot = "/sys/class/drm";

    // The connectors under `root` in name order. A folder whose status cannot
    // be read is left out, with a line naming it in `problems` when given.
    static std::vector<DrmConnector> read(const std::filesystem::path& root,
                                          std::vector<std::string>* problems = nullptr);
};

}  // namespace orlen
