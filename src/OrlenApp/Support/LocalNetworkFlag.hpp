#pragma once
// The stored answer to the local-network row ("orlen.localNetwork.asked"),
// the adoption of an earlier install's answer, and the command-line self-test
// of both ("--selftest-local-network"). The self-test runs on a scratch store
// of its own in a fresh folder under `scratchParent`, removed afterwards; it
// maps no toolkit.
#include <filesystem>
#include <functional>
#include <string>

namespace orlen {

class Defaults;

struct LocalNetworkFlag {
    static constexpr const char* suitePrefix = "orlen.selftest.localnetwork.";

    static bool answered(const Defaults& defaults);
    // Sets the flag when a remembered port shows an earlier install served.
    static void adoptEarlierInstall(Defaults& defaults);

    // Eight check lines and the summary, each through `out`; 0 when every
    // check passed, else 1.
    static int selftest(const std::function<void(const std::string&)>& out, const std::filesystem::path& scratchParent,
                        int pid);
    // The same on standard output, in the system's temporary folder.
    static int selftest();
};

}  // namespace orlen
