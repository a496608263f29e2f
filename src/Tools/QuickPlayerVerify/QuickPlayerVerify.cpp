/*
 * Turns the environment map into one filled struct in a single pass, without keeping the map.
 * Three arming rules recur: exactly "1", set at all, and set to non-empty text.
 */
#include "QuickPlayerVerify/QuickPlayerVerify.hpp"

#include "ChannelKeys/OrlenEnvPolicy.hpp"

namespace orlen {

namespace {

// An absent variable reads as "", so "true", "01" and "1 " all count as off, just like unset.
bool exactlyOne(const EnvMap& environment, const char* name) {
    return lookup(environment, name).value_or("") == "1";
}

std::optional<std::string> nonEmpty(const EnvMap& environment, const char* name) {
    auto value = lookup(environment, name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

}  // namespace

QuickPlayerVerify QuickPlayerVerify::read(const EnvMap& environment) {
    QuickPlayerVerify v;
    v.headless = OrlenEnvPolicy::isHeadless(environment);
    // Reads the headless field, so that one has to be filled first.
    v.undrawn = v.headless && exactlyOne(environment, undrawnVariable);
    if (auto out = lookup(environment, keyCheckVariable)) v.keyCheckReport = std::filesystem::path(*out);
    v.viewTree = lookup(environment, viewTreeVariable).has_value();
    v.floating = exactlyOne(environment, floatVariable);
    v.engineLog = nonEmpty(environment, engineLogVariable);
    v.nowPlaying = exactlyOne(environment, nowPlayingVariable);
    v.verificationRun = OrlenEnvPolicy::isVerificationRun(environment);
    v.timingBench = lookup(environment, timingVariable).has_value();
    // Set but empty, the variable still turns timingBench on while timingReport stays unset.
    if (auto report = nonEmpty(environment, timingVariable)) v.timingReport = std::filesystem::path(*report);
    v.backstopOff = exactlyOne(environment, backstopOffVariable);
    return v;
}

}  // namespace orlen
