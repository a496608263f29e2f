#pragma once
// Whether this user may read the Apple TV remotes' raw HID nodes, and whether
// the project's udev rule and hwdb entries (installed by the access helper) are
// in place. Reading a remote's node is what the listener needs; the rule gives
// the seat's user that access to exactly the remotes' nodes.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "Platform/HidRemoteSource.hpp"

namespace orlen {

class HidAccess {
public:
    virtual ~HidAccess() = default;
    // Every remote node present may be read by this user (asked of the kernel,
    // not by opening it); with none present, the rule is installed.
    virtual bool granted() const = 0;
    // The hwdb entries that keep the desktop from turning the remote's
    // navigation usages into key presses are installed.
    virtual bool hwdbInstalled() const = 0;
};

// Which hidraw nodes are remotes, remembered per directory entry. A node's
// identity never changes while it exists and a device that comes back gets a new
// entry (a new inode), so each device's description is read once, not on every
// probe. Shared by copies of the access object; safe across threads.
class HidIdentityMemory {
public:
    std::optional<bool> remote(const std::string& name, ino_t inode) const;
    void remember(const std::string& name, ino_t inode, bool remote);

private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, std::pair<ino_t, bool>> known_;
};

class SystemHidAccess final : public HidAccess {
public:
    static constexpr const char* rulesName = "70-orlen-apple-tv-remote.rules";
    static constexpr const char* hwdbName = "70-orlen-apple-tv-remote.hwdb";

    // `etc` is "/etc" on a running system (the rule is etc/udev/rules.d/<rulesName>).
    explicit SystemHidAccess(HidPaths paths = {}, std::filesystem::path etc = "/etc")
        : paths_(std::move(paths)), etc_(std::move(etc)) {}

    bool granted() const override;
    bool hwdbInstalled() const override;
    std::filesystem::path rulesFile() const { return etc_ / "udev" / "rules.d" / rulesName; }
    std::filesystem::path hwdbFile() const { return etc_ / "udev" / "hwdb.d" / hwdbName; }

private:
    HidPaths paths_;
    std::filesystem::path etc_;
    std::shared_ptr<HidIdentityMemory> memory_ = std::make_shared<HidIdentityMemory>();
};

}  // namespace orlen
