#pragma once
// The command-line self-test of the stored local-network answer and of the
// adoption of an earlier install's answer ("--selftest-local-network"). It
// runs on a scratch store of its own in a fresh folder under `scratchParent`,
// removed afterwards; it maps no toolkit.
#include <filesystem>
#include <functional>
#include <string>

#include "Support/LocalNetworkFlag.hpp"

namespace orlen {

struct LocalNetworkFlagSelftest {
    static constexpr const char* suitePrefix = "orlen.selftest.localnetwork.";

    // Eight check lines and the summary, each through `out`; 0 when every
    // check passed, else 1.
    static int selftest(const std::function<void(const std::string&)>& out, const std::filesystem::path& scratchParent,
                        int pid);
    // The same on standard output, in the system's temporary folder.
    static int selftest();
};

}  // namespace orlen
