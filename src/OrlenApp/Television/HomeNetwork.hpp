#pragma once
// Where this computer is: the hardware address of the default router, read
// from the kernel's route and neighbour tables (no tool runs), and the list of
// routers the user marked as home, kept in the preferences.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

class Defaults;

class HomeNetwork {
public:
    // `procRoot` is the folder that holds net/route and net/arp ("/proc";
    // tests pass a folder of their own).
    explicit HomeNetwork(Defaults& defaults, std::filesystem::path procRoot = "/proc");

    // The normalised hardware address of the default router; nothing when
    // there is no IPv4 default route, it goes through a tunnel, or the
    // router's neighbour entry is not complete.
    std::optional<std::string> currentRouter() const;
    // Adds the current router to the home list once; false (and nothing
    // changed) when the router cannot be read.
    bool markCurrentAsHome();
    // Takes the current router out of the home list.
    void forgetCurrentHome();
    // The stored home list, normalised, entries that do not read dropped.
    std::vector<std::string> homes() const;

private:
    std::string readTable(const char* name) const;

    Defaults& defaults_;
    std::filesystem::path procRoot_;
};

}  // namespace orlen
