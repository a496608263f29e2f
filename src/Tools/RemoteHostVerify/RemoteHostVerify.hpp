#pragma once
// The phone remote host's verification switches, read once from the
// environment the entry handed down: the only place of this folder that
// knows their variables and arming rules.
#include <filesystem>

#include "Platform/Environment.hpp"
#include "RemoteHost/RemoteControl.hpp"

namespace orlen {

struct RemoteHostVerify {
    static constexpr const char* relayVariable = "ORLEN_VERIFY_RELAY";
    static constexpr const char* pairingLinkFileVariable = "ORLEN_VERIFY_PAIRING_LINK_FILE";

    // A test copy of the app (any verification or probe variable set).
    bool testInstance = false;
    // ORLEN_VERIFY_RELAY is exactly "1": a test copy starts the relay too.
    bool relay = false;
    // ORLEN_VERIFY_PAIRING_LINK_FILE's non-empty value, in a test copy only:
    // where it keeps a fresh pairing link.
    std::filesystem::path pairingLinkFile;

    static RemoteHostVerify read(const EnvMap& environment);

    // A test copy listens on loopback only, keeps its port to itself, and
    // starts the relay and writes the pairing link only when asked to.
    void apply(RemoteControl::Environment& setup) const;
};

}  // namespace orlen
