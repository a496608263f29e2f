#pragma once
// What a Coming Soon feed takes from its surroundings besides its data: the
// locale whose rules order the show rows' names, the hosts of the outside
// reference links, and the addresses of the attributions the data's sources
// ask for. Each address is a setting of its source's client, the public site
// by default; a default-made value holds the public sites and ICU's root
// order.
#include <string>

#include "MediaMetadata/StreamingAvailability.hpp"
#include "MediaMetadata/TVmaze.hpp"
#include "MediaMetadata/TitleLinks.hpp"

namespace orlen {

class Defaults;

struct ComingSoonSources {
    // An ICU locale id ("de_DE"); empty for the root order.
    std::string collationLocale;
    TitleLinks::Hosts linkHosts;
    // Streaming Availability's attribution page.
    std::string arrivalsCreditURL = std::string(StreamingAvailability::defaultSite) + "/about/api";
    // TVmaze's home page and the CC BY-SA 4.0 deed its data is licensed under.
    std::string scheduleCreditURL = std::string(TVmaze::defaultSite) + "/";
    std::string licenseCreditURL = std::string(TVmaze::defaultLicenseSite) + "/licenses/by-sa/4.0/";

    // The clients' settings over the public sites, with the user's locale.
    static ComingSoonSources configured(const Defaults& settings, std::string collationLocale);
};

}  // namespace orlen
