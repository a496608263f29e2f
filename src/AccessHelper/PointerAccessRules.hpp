#pragma once
// What the access helper installs so that the seat's user may make the
// phone trackpad's virtual pointer: a udev rule tagging /dev/uinput "uaccess"
// (the session's ACL follows at once, no new login, no group) with the node
// made before the module loads ("static_node"), and a modules-load entry that
// loads the uinput module at every boot. The content is fixed here: the
// helper runs as root and takes no paths and no text from its caller.
#include <filesystem>
#include <optional>
#include <string>

namespace orlen {

struct PointerAccessRules {
    static constexpr const char* rulesPath = "etc/udev/rules.d/70-orlen-uinput.rules";
    static constexpr const char* modulesPath = "etc/modules-load.d/orlen-uinput.conf";

    // The one rule line (the one DeviceAccess reads the grant by).
    static std::string udevRules();
    // "uinput" and a line feed.
    static std::string modules();

    // Writes both files below `root` ("/" for the running system), each
    // replaced whole with mode 0644; the reason on failure.
    static std::optional<std::string> install(const std::filesystem::path& root);
    // Removes both files (absent ones are fine); the reason on failure.
    static std::optional<std::string> remove(const std::filesystem::path& root);
};

}  // namespace orlen
