#pragma once
// The channel model's verification switches, read once from the environment
// the entry hands down: the only code of the model that names their
// variables. The composition root (and the command line's presence commands)
// read them and hand each model its typed value.
#include <optional>
#include <string>

#include "ChannelModel/ChannelPresence.hpp"
#include "Platform/Environment.hpp"

namespace orlen {

struct ChannelModelVerify {
    static constexpr const char* showHubsVariable = "ORLEN_VERIFY_SHOWHUBS";
    static constexpr const char* surfaceVariable = "ORLEN_VERIFY_SURFACE";

    // Presence in a verification run: hidden hubs shown when ORLEN_VERIFY_SHOWHUBS
    // is exactly "1"; a verification instance when any ORLEN_VERIFY_ name is set.
    ChannelPresence::Verification presence;
    // ORLEN_VERIFY_SURFACE when set (any value): the surface the window starts
    // on, whatever the preference says.
    std::optional<std::string> surface;
    // The channels' website data in the verification set of stores
    // (OrlenEnvPolicy::usesVerifyJar), away from the user's sign-ins.
    bool verifyStores = false;

    static ChannelModelVerify read(const EnvMap& environment);
};

}  // namespace orlen
