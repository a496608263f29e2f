#pragma once
// Whether the kernel shows an input node (hidraw) of a Bluetooth device with a
// given address: the sign that a paired device really is a remote that types
// into this computer. Reads each node's "device/uevent" below a sysfs folder
// ("/sys/class/hidraw" on a running system); HID_UNIQ holds the address.
#include <filesystem>
#include <string>

namespace orlen {

class RemoteInputNodes {
public:
    explicit RemoteInputNodes(std::filesystem::path root = "/sys/class/hidraw") : root_(std::move(root)) {}
    // `address` in canonical form; any accepted form in the node matches it.
    bool has(const std::string& address) const;

private:
    std::filesystem::path root_;
};

}  // namespace orlen
