/*
 * Builds a ChannelsVerify from two environment variables; the second counts by its presence,
 * whatever its value.
 */
#include "Channels/ChannelsVerify.hpp"

namespace orlen {

ChannelsVerify ChannelsVerify::read(const EnvMap& environment) {
    ChannelsVerify v;
    v.addSite = lookup(environment, addSiteVariable);
    if (environment.contains(warmVariable)) v.openTimes = openTimesReport;
    return v;
}

}  // namespace orlen
