/*
 * Builds the switches from the given map, joining the open-times path from VerificationHooks'
 * folder and the report's name.
 */
#include "ChannelsVerify/ChannelsVerify.hpp"

#include "Shell/VerificationHooks.hpp"

namespace orlen {

ChannelsVerify ChannelsVerify::read(const EnvMap& environment) {
    ChannelsVerify v;
    v.addSite = lookup(environment, addSiteVariable);
    if (environment.contains(warmVariable)) v.openTimes = VerificationHooks::folderFrom(environment) / openTimesReport;
    return v;
}

}  // namespace orlen
