#pragma once
// Where a followed show or a film is looked for when no page of it is known:
// the search page of the channel's streaming service for the title, on the
// service's own site; the channel's start page for every other channel.
//
// The channel counts as its store channel (a hub page's `parentID`). The
// title goes in as RFC 3986 unreserved characters only, everything else
// percent-encoded ("Law & Order" gives "Law%20%26%20Order"), also as Tubi's
// last path segment ("/" encoded). The sites are settings
// ("orlen.upnext.searchSite.<site>", an origin), the services' public sites
// by default. Pure and for any thread.
#include <map>
#include <string>
#include <string_view>

#include "ChannelModel/Channel.hpp"

namespace orlen {

class Defaults;

struct ChannelSearch {
    // Site key ("netflix", "amazon", "tubi"...) to origin, without a final "/".
    using Sites = std::map<std::string, std::string>;
    // A site's own address is UpNextSettings::searchSite.at(site).

    // The public sites of the searched services.
    static Sites publicSites();
    // Each public site, or the https origin (any scheme on loopback) its
    // setting names; a setting that does not read is logged and passed over.
    static Sites configuredSites(const Defaults& settings);

    static std::string searchURL(const Channel& channel, std::string_view title, const Sites& sites);
    // Every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%XX".
    static std::string encoded(std::string_view title);
};

}  // namespace orlen
