// Channel search links: the ten services' search pages for a title, the key
// a hub page searches under, the start page of every other channel, and the
// sites as settings.
#include <gtest/gtest.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "Platform/Defaults.hpp"
#include "UpNext/ChannelSearch.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

// Checks which address ChannelSearch::searchURL gives for a channel and a title, with no request
// sent. Channels are made from a bare id, so a result on start.example means the fallback to the
// channel's own start page was taken. The sites travel as a table passed into the call: the tests
// take it from publicSites or configuredSites, and one of them changes a copy to reach the failure
// path.
Channel channel(std::string id, std::optional<std::string> parent = std::nullopt) {
    Channel c;
    c.id = std::move(id);
    c.name = c.id;
    c.startURL = "https://start.example/" + c.id;
    c.parentID = std::move(parent);
    return c;
}

// Letters, digits and "-", "_", "." and "~" stay as they are, while other characters become the
// percent-encoded bytes of their UTF-8 form. Tubi takes the title as a path segment, so the slash
// in "Face/Off" has to become %2F or it would start another segment.
TEST(ChannelSearch, EachServiceSearchesItsOwnSiteForTheEncodedTitle) {
    const auto sites = ChannelSearch::publicSites();
    struct Case {
        const char* key;
        const char* title;
        const char* url;
    } cases[] = {
        {"netflix", "Law & Order", "https://www.netflix.com/search?q=Law%20%26%20Order"},
        {"disneyplus", "Loki", "https://www.disneyplus.com/browse/search?q=Loki"},
        {"hbomax", "The Last of Us", "https://play.hbomax.com/search?q=The%20Last%20of%20Us"},
        {"paramountplus", "1+1=2 #3?", "https://www.paramountplus.com/search/?q=1%2B1%3D2%20%233%3F"},
        {"peacock", "The Office", "https://www.peacocktv.com/watch/search?q=The%20Office"},
        {"crunchyroll", "\u9032\u6483", "https://www.crunchyroll.com/search?q=%E9%80%B2%E6%92%83"},
        {"primevideo", "Law & Order", "https://www.amazon.com/s?i=instant-video&k=Law%20%26%20Order"},
        {"appletv", "Severance", "https://tv.apple.com/search?term=Severance"},
        {"youtube", "a-b_c.d~e", "https://www.youtube.com/results?search_query=a-b_c.d~e"},
        {"tubi", "Face/Off", "https://tubitv.com/search/Face%2FOff"},
    };
    for (const auto& c : cases) EXPECT_EQ(ChannelSearch::searchURL(channel(c.key), c.title, sites), c.url) << c.key;
}

TEST(ChannelSearch, AHubSearchesItsStoreChannelAndOthersOpenTheirStartPage) {
    const auto sites = ChannelSearch::publicSites();
    // The channel's own id is no key in the table; its parent "netflix" supplies the site.
    EXPECT_EQ(ChannelSearch::searchURL(channel("netflix-kids", "netflix"), "Dark", sites),
              "https://www.netflix.com/search?q=Dark");
    EXPECT_EQ(ChannelSearch::searchURL(channel("site-1a2b3c4d"), "Dark", sites), "https://start.example/site-1a2b3c4d");
    EXPECT_EQ(ChannelSearch::searchURL(channel("hulu"), "Dark", sites), "https://start.example/hulu");
    // A built-in channel that is not searched: its own start page.
    for (const auto& builtin : ChannelCatalog::builtin())
        if (builtin.id == "spotify") {
            EXPECT_EQ(ChannelSearch::searchURL(builtin, "Dark", sites), builtin.startURL);
        }
    // An address that does not read gives the start page.
    auto broken = sites;
    // The space in the host makes the address unreadable. Only this copy is changed.
    broken["netflix"] = "https://bad host";
    EXPECT_EQ(ChannelSearch::searchURL(channel("netflix"), "Dark", broken), "https://start.example/netflix");
}

TEST(ChannelSearch, TheSitesAreSettings) {
    Defaults settings{"search-test", test::freshFolder("channel-search"), Defaults::Mode::Memory};
    settings.set("orlen.upnext.searchSite.netflix", std::string("http://127.0.0.1:8080"));
    // This setting is passed over and the public Tubi site stays in force, while the loopback
    // address above is taken with its port.
    settings.set("orlen.upnext.searchSite.tubi", std::string("http://tubi.example"));  // plain http off loopback
    const auto sites = ChannelSearch::configuredSites(settings);
    EXPECT_EQ(ChannelSearch::searchURL(channel("netflix"), "Dark", sites), "http://127.0.0.1:8080/search?q=Dark");
    EXPECT_EQ(ChannelSearch::searchURL(channel("tubi"), "Dark", sites), "https://tubitv.com/search/Dark");
}

}  // namespace
}  // namespace orlen
