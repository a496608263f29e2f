/*
 * Copies the sidebar's switches from the environment into overrides, leaving a field unset when
 * its variable is absent.
 */
#include "RailVerify/RailVerify.hpp"

#include "ChannelKeys/OrlenEnvPolicy.hpp"

namespace orlen {

RailVerify RailVerify::read(const EnvMap& environment) {
    RailVerify verify;
    verify.state.rail = lookup(environment, forcedVariable);
    verify.state.mode = lookup(environment, modeVariable);
    if (auto text = lookup(environment, peekVariable)) {
        // Parsed into a local first, so text that is not a number leaves peekSeconds unset instead
        // of 0.
        double seconds = 0;
        if (OrlenEnvPolicy::readNumber(*text, seconds)) verify.state.peekSeconds = seconds;
    }
    verify.nestStyle = lookup(environment, nestStyleVariable);
    return verify;
}

}  // namespace orlen
