#include "AccessHelper/RemoteAccessRules.hpp"

#include <array>
#include <cstdio>

#include "Platform/AtomicFile.hpp"

namespace orlen {

namespace {

constexpr std::array<unsigned, 2> buses = {0x0003, 0x0005};
constexpr std::array<unsigned, 2> vendors = {0x004C, 0x05AC};
constexpr std::array<unsigned, 4> products = {0x0266, 0x026D, 0x0314, 0x0315};
// Consumer Menu, Menu Pick, Menu Up/Down/Left/Right, Data On Screen,
// Selection, AC Home, AC Back; Generic Desktop System Control and App Menu.
constexpr std::array<const char*, 12> usages = {"c0040", "c0041", "c0042", "c0043", "c0044", "c0045",
                                                "c0060", "c0080", "c0223", "c0224", "10080", "10086"};

template <class F>
void eachForm(F f) {
    for (unsigned bus : buses)
        for (unsigned vendor : vendors)
            for (unsigned product : products) f(bus, vendor, product);
}

}  // namespace

std::string RemoteAccessRules::udevRules() {
    std::string out =
        "# Orlen Player: the seat's user may read the raw HID nodes of Apple TV remotes\n"
        "# (and of nothing else). Installed by orlen-access-helper.\n";
    eachForm([&](unsigned bus, unsigned vendor, unsigned product) {
        char line[160];
        std::snprintf(line, sizeof line, "SUBSYSTEM==\"hidraw\", KERNELS==\"%04X:%04X:%04X.*\", TAG+=\"uaccess\"\n", bus,
                      vendor, product);
        out += line;
    });
    return out;
}

std::string RemoteAccessRules::hwdb() {
    std::string out =
        "# Orlen Player reads the Apple TV remote's navigation buttons itself; the\n"
        "# desktop does not also receive them as keys. Installed by orlen-access-helper.\n";
    eachForm([&](unsigned bus, unsigned vendor, unsigned product) {
        char line[96];
        std::snprintf(line, sizeof line, "evdev:input:b%04Xv%04Xp%04X*\n", bus, vendor, product);
        out += line;
    });
    for (const char* usage : usages) out += std::string(" KEYBOARD_KEY_") + usage + "=reserved\n";
    return out;
}

std::optional<std::string> RemoteAccessRules::writeFiles(const std::filesystem::path& root,
                                                        const std::vector<std::pair<const char*, std::string>>& files) {
    for (const auto& [path, content] : files)
        if (auto e = AtomicFile::write(root / path, content, 0644)) return std::string(path) + ": " + *e;
    return std::nullopt;
}

std::optional<std::string> RemoteAccessRules::removeFiles(const std::filesystem::path& root,
                                                         const std::vector<const char*>& paths) {
    for (const char* path : paths) {
        std::error_code ec;
        std::filesystem::remove(root / path, ec);
        if (ec) return std::string(path) + ": " + ec.message();
    }
    return std::nullopt;
}

std::optional<std::string> RemoteAccessRules::install(const std::filesystem::path& root) {
    return writeFiles(root, {{rulesPath, udevRules()}, {hwdbPath, hwdb()}});
}

std::optional<std::string> RemoteAccessRules::remove(const std::filesystem::path& root) {
    return removeFiles(root, {rulesPath, hwdbPath});
}

}  // namespace orlen
