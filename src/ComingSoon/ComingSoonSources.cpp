/*
 * Gathers what a feed needs besides its data, replacing each default of the struct with what the
 * clients read from the settings.
 */
#include "ComingSoon/ComingSoonSources.hpp"

#include <utility>

namespace orlen {

ComingSoonSources ComingSoonSources::configured(const Defaults& settings, std::string collationLocale) {
    ComingSoonSources sources;
    sources.collationLocale = std::move(collationLocale);
    sources.linkHosts = TitleLinks::Hosts::configured(settings);
    sources.arrivalsCreditURL = StreamingAvailability::attributionURL(settings);
    // Both addresses come from one reading of the credits and are then moved out of it.
    TVmaze::Credits credits = TVmaze::Credits::configured(settings);
    sources.scheduleCreditURL = std::move(credits.siteURL);
    sources.licenseCreditURL = std::move(credits.licenseURL);
    return sources;
}

}  // namespace orlen
