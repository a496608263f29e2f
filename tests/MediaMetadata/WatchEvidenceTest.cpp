/*
 * Checks which page addresses count as playback for a channel, where the lists of domains come
 * from, and when a show name matches exactly one hit on a page of results. The domains are a map
 * from channel to hosts that the caller passes to isPlaybackPage, taken either from the built-in
 * table or from that table with rows replaced by the settings. Name matching is tested through
 * uniqueExactHit, which also looks at the page size, and through namesAgree, which compares two
 * names directly.
 */
#include <gtest/gtest.h>

#include "MediaMetadata/WatchEvidence.hpp"
#include "Platform/Defaults.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

TEST(WatchEvidence, PlaybackPagesByChannelHostAndPath) {
    const auto domains = WatchEvidence::publicDomains();
    const std::tuple<const char*, const char*, bool> pages[] = {
        {"netflix", "https://www.netflix.com/watch/80100172?trackId=1", true},
        {"netflix", "https://netflix.com/watch/80100172", true},
        {"netflix", "http://www.netflix.com/watch/80100172", false},
        {"netflix", "https://www.netflix.com/title/80100172", false},
        {"netflix", "https://www.notnetflix.com/watch/80100172", false},
        {"netflix", "https://netflix.com.example.org/watch/1", false},
        {"netflix", "HTTPS://www.netflix.com/watch/1", false},
        {"netflix", "https://WWW.NETFLIX.COM/WATCH/1", true},
        {"netflix", "https://www.netflix.com/%57atch/1", true},
        {"netflix", "https://www.netflix.com/watch", false},
        {"netflix", "not an address", false},
        {"netflix", "https:///watch/1", false},
        {"Netflix", "https://www.netflix.com/watch/1", false},
        {"unknown", "https://www.netflix.com/watch/1", false},
        {"disneyplus", "https://www.disneyplus.com/play/abc", true},
        {"disneyplus", "https://www.disneyplus.com/video/abc", true},
        {"disneyplus", "https://www.disneyplus.com/en-gb/video/abc", false},
        {"hbomax", "https://play.max.com/video/watch/a/b", true},
        {"hbomax", "https://play.hbomax.com/video/watch/a/b", true},
        {"hbomax", "https://play.max.com/show/a", false},
        {"paramountplus", "https://www.paramountplus.com/shows/x/video/abc/", true},
        {"peacock", "https://www.peacocktv.com/watch/playback/vod/1", true},
        {"peacock", "https://www.peacocktv.com/watch/asset/tv/x/1", true},
        {"peacock", "https://www.peacocktv.com/watch/home", false},
        {"crunchyroll", "https://www.crunchyroll.com/de/watch/G1/x", true},
        {"primevideo", "https://www.primevideo.com/region/eu/detail/0ABC/", true},
        {"primevideo", "https://www.amazon.com/gp/video/dp/B0ABC", true},
        {"primevideo", "https://www.amazon.com/gp/video/storefront", false},
        {"appletv", "https://tv.apple.com/us/episode/pilot/umc.1", true},
        {"appletv", "https://www.apple.com/us/episode/pilot/umc.1", false},
        {"hulu", "https://www.hulu.com/watch/abc", true},
        {"hulu", "https://www.hulu.com/series/abc", false},
    };
    for (auto& [channel, url, playback] : pages)
        EXPECT_EQ(WatchEvidence::isPlaybackPage(channel, url, domains), playback) << channel << " " << url;
}

TEST(WatchEvidence, DomainsComeFromTheSettingsRowByRow) {
    Defaults settings("watch-evidence-test", test::freshFolder("defaults"), Defaults::Mode::Memory);
    EXPECT_EQ(WatchEvidence::configuredDomains(settings), WatchEvidence::publicDomains());
    // One row of each sort: a usable list, an empty list, and text where a list belongs. Only the
    // first takes effect; the other two leave their channel on the built-in domains.
    settings.set("orlen.watchEvidence.domains",
                 Defaults::Value::parse(R"({"netflix":["Netflix.Example.org"],"hulu":[],"peacock":"x"})"));
    auto domains = WatchEvidence::configuredDomains(settings);
    // Configured hosts are stored in small letters, whatever case the setting uses.
    EXPECT_EQ(domains["netflix"], (std::vector<std::string>{"netflix.example.org"}));
    EXPECT_EQ(domains["hulu"], WatchEvidence::publicDomains()["hulu"]);
    EXPECT_EQ(domains["peacock"], WatchEvidence::publicDomains()["peacock"]);
    EXPECT_TRUE(WatchEvidence::isPlaybackPage("netflix", "https://www.netflix.example.org/watch/1", domains));
    // A configured row replaces the built-in hosts of its channel and does not add to them.
    EXPECT_FALSE(WatchEvidence::isPlaybackPage("netflix", "https://www.netflix.com/watch/1", domains));
}

TEST(WatchEvidence, OneExactHitOnAPageThatIsNotFull) {
    std::vector<WatchEvidence::Hit> hits;
    // 19 hits on a page of 20 leave one place free, so the list is known to be complete. Ids start
    // at 100, which gives hits[7] the id 107 expected below.
    for (int i = 0; i < 19; ++i) hits.push_back({i + 100, "Other show " + std::to_string(i)});
    hits[7].name = "The Bear!";
    EXPECT_EQ(WatchEvidence::uniqueExactHit("the bear", hits, 20), 107);
    hits.push_back({200, "Yet another"});
    EXPECT_EQ(WatchEvidence::uniqueExactHit("the bear", hits, 20), std::nullopt);  // a full page decides nothing

    // Case and punctuation are ignored, so hits 1 and 2 are the same name and neither wins. "bear"
    // has to equal the whole name, which only hit 3 does.
    const std::vector<WatchEvidence::Hit> twins = {{1, "The Bear"}, {2, "THE BEAR."}, {3, "Bear"}};
    EXPECT_EQ(WatchEvidence::uniqueExactHit("The Bear", twins, 20), std::nullopt);
    EXPECT_EQ(WatchEvidence::uniqueExactHit("bear", twins, 20), 3);
    EXPECT_EQ(WatchEvidence::uniqueExactHit("Shōgun", twins, 20), std::nullopt);
    // Names made only of punctuation leave nothing to compare and never match, not even each
    // other.
    EXPECT_EQ(WatchEvidence::uniqueExactHit("?!", {{1, "!?"}}, 20), std::nullopt);

    // Case is ignored beyond ASCII as well: "Ō" agrees with "ō".
    EXPECT_TRUE(WatchEvidence::namesAgree("SHŌGUN!", "shōgun"));
    EXPECT_FALSE(WatchEvidence::namesAgree("?!", "!?"));
    EXPECT_FALSE(WatchEvidence::namesAgree("The Bear", "Bear"));
}

}  // namespace
}  // namespace orlen
