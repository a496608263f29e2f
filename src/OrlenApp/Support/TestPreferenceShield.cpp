#include "Support/TestPreferenceShield.hpp"

#include <cstdlib>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"

namespace orlen {

std::string TestPreferenceShield::realHome() {
    if (auto home = Environment::accountHome()) return home->string();
    return Environment::home().string();
}

void TestPreferenceShield::installIfTestInstance(const EnvMap& environment) {
    if (!OrlenEnvPolicy::keepsPreferencesInMemory(environment, realHome())) return;
    if (!Defaults::useMemoryForProcess()) {
        Log::line("[TestPreferenceShield] preferences were opened before the shield; refusing to run");
        std::_Exit(70);
    }
    Log::line("[TestPreferenceShield] preferences of this test instance stay in memory");
}

}  // namespace orlen
