#pragma once
// Whether this process may make a virtual input device: /dev/uinput opens for
// writing; and, when it does not, whether the user was already given the
// device's group but this login session does not carry it yet (the group
// counts only after logging out and back in).
#include <filesystem>
#include <string>
#include <vector>

namespace orlen {

struct UinputAccess {
    bool writable = false;
    bool groupPending = false;
    bool operator==(const UinputAccess&) const = default;

    static UinputAccess probe(const std::filesystem::path& device = "/dev/uinput");

    // The names the kernel gives its input devices: the first line of each
    // `<class>/*/name`, in folder order; a device without a readable name is
    // left out.
    static std::vector<std::string> deviceNames(const std::filesystem::path& inputClass = "/sys/class/input");
};

}  // namespace orlen
