/*
 * Builds a search address from three pieces: a site's origin, the path of the channel's table row
 * and the percent-encoded title. The one table serves both halves: its site column fills the map
 * of origins, and its key column picks the row in searchURL. Callers make the map first, with or
 * without the settings applied, and pass it in, as searchURL reads no settings itself.
 */
#include "UpNext/ChannelSearch.hpp"

#include <array>

#include "ChannelKeys/UrlParts.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "Core/PercentEscape.hpp"
#include "Platform/ServiceBase.hpp"
#include "UpNext/UpNextSettings.hpp"

namespace orlen {

namespace {

struct SearchRow {
    const char* key;   // the channel key
    const char* site;  // the site searched
    const char* path;  // the title follows directly
};

// Both the default hosts and UpNextSettings::searchSite are read with at() for these sites, so a
// new row needs an entry in each. Key and site may differ: "primevideo" is looked up under
// "amazon".
constexpr std::array<SearchRow, 10> searchRows = {{
    {"netflix", "netflix", "/search?q="},
    {"disneyplus", "disneyplus", "/browse/search?q="},
    {"hbomax", "hbomax", "/search?q="},
    {"paramountplus", "paramountplus", "/search/?q="},
    {"peacock", "peacock", "/watch/search?q="},
    {"crunchyroll", "crunchyroll", "/search?q="},
    {"primevideo", "amazon", "/s?i=instant-video&k="},
    {"appletv", "appletv", "/search?term="},
    {"youtube", "youtube", "/results?search_query="},
    {"tubi", "tubi", "/search/"},
}};

bool unreserved(unsigned char c) { return isAlphanumericByte(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

}  // namespace

ChannelSearch::Sites ChannelSearch::publicSites() {
    // The catalogue's own hosts: the sites the channels open on.
    const auto& hosts = ChannelCatalog::defaultHosts();
    Sites sites;
    for (const auto& row : searchRows) sites.emplace(row.site, hosts.at(row.site));
    return sites;
}

ChannelSearch::Sites ChannelSearch::configuredSites(const Defaults& settings) {
    Sites sites = publicSites();
    for (auto& [site, origin] : sites)
        origin = ServiceBase::configured(settings, UpNextSettings::searchSite.at(site), origin).origin();
    return sites;
}

std::string ChannelSearch::encoded(std::string_view title) { return percentEscaped(title, unreserved); }

std::string ChannelSearch::searchURL(const Channel& channel, std::string_view title, const Sites& sites) {
    const std::string& key = channel.storeChannelID();
    for (const auto& row : searchRows) {
        if (key != row.key) continue;
        auto site = sites.find(row.site);
        // A map without this site falls back to the start page, as does an address that does not
        // parse with a scheme and a host.
        if (site == sites.end()) return channel.startURL;
        std::string address = site->second + row.path + encoded(title);
        auto parts = UrlParts::parse(address);
        if (!parts || !parts->scheme || !parts->host || parts->host->empty()) return channel.startURL;
        return address;
    }
    return channel.startURL;
}

}  // namespace orlen
