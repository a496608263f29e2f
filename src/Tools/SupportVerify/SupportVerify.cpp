/*
 * Takes the support folder from the environment only when the run is headless and names a folder;
 * otherwise the override stays unset.
 */
#include "SupportVerify/SupportVerify.hpp"

#include "ChannelKeys/OrlenEnvPolicy.hpp"

namespace orlen {

SupportVerify SupportVerify::read(const EnvMap& environment) {
    SupportVerify v;
    auto folder = lookup(environment, supportVariable);
    if (OrlenEnvPolicy::isHeadless(environment) && folder && !folder->empty()) v.supportOverride = *folder;
    return v;
}

}  // namespace orlen
