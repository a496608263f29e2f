#pragma once
// Keeps a test instance's preference writes in memory, away from the user's
// real preferences: the standard store is shielded (see Defaults) before any
// window or tool exists. Named suites are left alone and write their files.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/PreferenceStores.hpp"

namespace orlen {

struct TestPreferenceShield {
    using Domain = std::map<std::string, Defaults::Value>;

    static constexpr const char* sabotageVariable = "ORLEN_SELFTEST_SABOTAGE_PREF_SHIELD";
    // The domain of the standard store.
    static constexpr const char* appDomain = kBundleIdentifier;

    // Shields the standard store of `stores` when the test-instance rules ask
    // for it and answers whether it did. Ends the process with status 70 when
    // a shield that was asked for cannot be installed. Never honours the
    // sabotage variable.
    static bool installIfTestInstance(const EnvMap& environment, PreferenceStores& stores);
    // Shields `store` as `domain`; false (and nothing changed) when
    // `honorSabotage` is set and the sabotage variable is "1". A second call
    // keeps the first layer and answers true.
    static bool shield(Defaults& store, const std::string& domain, bool honorSabotage);

    // The user's real home folder (from the password database, not $HOME):
    // what the test-instance rules compare an isolated home with.
    static std::string realHome();
};

}  // namespace orlen
