#pragma once
// The machine facts a feedback report carries: the operating system's name
// with the kernel's release, and how hot the machine runs on the scale the
// report speaks (0 nominal, 1 fair, 2 serious, 3 critical).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct FeedbackEnvironment {
    // Where the facts are read; tests point them at folders of their own.
    struct Sources {
        std::filesystem::path osRelease = "/etc/os-release";
        std::filesystem::path osReleaseFallback = "/usr/lib/os-release";
        std::filesystem::path thermalZones = "/sys/class/thermal";
        // The kernel's release; none reads it from the running kernel.
        std::optional<std::string> kernelRelease{};
    };

    // One trip point of a thermal zone: its type as sysfs names it
    // ("active", "passive", "hot", "critical") and its temperature.
    struct Trip {
        std::string type;
        long milliCelsius = 0;
    };

    // PRETTY_NAME of os-release (else "Linux") plus " (kernel <release>)".
    static std::string os(const Sources& sources);
    // The same from the texts themselves.
    static std::string osText(std::string_view osReleaseText, std::string_view kernelRelease);
    // One value of an os-release file: quotes removed and the shell's
    // escapes read; none when the key is missing.
    static std::optional<std::string> osReleaseValue(std::string_view text, std::string_view key);

    // The state of the hottest zone that can be read; 0 when none can.
    static int thermal(const Sources& sources);
    // A zone's state against its trips: 3 at or above a "critical" or "hot"
    // trip, 2 at or above a "passive" one (the kernel starts throttling), 1 at
    // or above an "active" one (fans), else 0.
    static int thermalState(long milliCelsius, const std::vector<Trip>& trips);
};

}  // namespace orlen
