/*
 * Decides from the environment and the real home whether the standard store must be shielded, and
 * shields it or ends the process.
 */
#include "Support/TestPreferenceShield.hpp"

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "Platform/Log.hpp"
#include "Platform/Process.hpp"

namespace orlen {

// The home in the environment is used only when the account lookup gives none.
std::string TestPreferenceShield::realHome() {
    if (auto home = Environment::accountHome()) return home->string();
    return Environment::home().string();
}

bool TestPreferenceShield::installIfTestInstance(const EnvMap& environment, PreferenceStores& stores) {
    if (!OrlenEnvPolicy::keepsPreferencesInMemory(environment, realHome())) return false;
    // Past this check the shield is in place, so a false answer from this method means only that
    // none was asked for.
    if (!shield(stores.standardStore(), appDomain, false)) {
        Log::line("[TestPreferenceShield] a test instance could not shield its preferences; stopping before it "
                  "writes the real domain");
        Process::exitNow(70);
    }
    return true;
}

bool TestPreferenceShield::shield(Defaults& store, const std::string& domain, bool honorSabotage) {
    if (honorSabotage && Environment::value(sabotageVariable) == std::optional<std::string>("1")) return false;
    return store.shield(domain);
}

}  // namespace orlen
