#pragma once
// What the access helper installs so that the seat's user may read the Apple
// TV remotes' raw HID nodes, and so that the desktop does not also turn the
// remote's navigation buttons into key presses: a udev rule tagging exactly
// the remotes' nodes "uaccess", and hwdb entries mapping the navigation usages
// to "reserved" on the remotes' input devices. The content is fixed here: the
// helper runs as root and takes no paths and no text from its caller.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orlen {

struct RemoteAccessRules {
    static constexpr const char* rulesPath = "etc/udev/rules.d/70-orlen-apple-tv-remote.rules";
    static constexpr const char* hwdbPath = "etc/udev/hwdb.d/70-orlen-apple-tv-remote.hwdb";

    // 16 lines, one per bus (USB, Bluetooth), vendor and product form. The
    // number 70 puts it before the seat rules (73) that apply "uaccess".
    static std::string udevRules();
    // The 16 input-device matches and the 12 navigation usages as reserved.
    static std::string hwdb();

    // Writes both files below `root` ("/" for the running system), each
    // replaced whole; the reason on failure.
    static std::optional<std::string> install(const std::filesystem::path& root);
    // Removes both files (absent ones are fine); the reason on failure.
    static std::optional<std::string> remove(const std::filesystem::path& root);

    // The helper's file steps, shared by its verbs: each (path below `root`,
    // content) replaced whole with mode 0644, in order; each path removed.
    // The first failure's reason.
    static std::optional<std::string> writeFiles(const std::filesystem::path& root,
                                                 const std::vector<std::pair<const char*, std::string>>& files);
    static std::optional<std::string> removeFiles(const std::filesystem::path& root,
                                                  const std::vector<const char*>& paths);
};

}  // namespace orlen
