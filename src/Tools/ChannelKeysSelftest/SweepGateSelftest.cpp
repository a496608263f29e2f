/*
 * Tests the judgements a sweep makes from a page's address and labels: whether a video there could
 * be the film, what kind of page it is, whether it still belongs to the channel, and whether
 * watching costs money. Most rules are tried from both sides, with input they must catch and
 * similar input they must leave alone. The checks are independent and run to the end, so one run
 * can report several broken rules.
 */
#include "ChannelKeysSelftest/SweepGateSelftest.hpp"

#include "ChannelKeys/ServiceHosts.hpp"
#include "ChannelKeysSelftest/SweepSafetySelftest.hpp"

namespace orlen {

std::vector<std::string> SweepGateSelftest::selftest() {
    std::vector<std::string> out;
    // The message is built before the call, even when the check holds. Whatever goes into it must
    // therefore be valid in the passing case as well.
    auto expect = [&](bool holds, std::string line) {
        if (!holds) out.push_back(std::move(line));
    };
    // The first flag is false in all six calls, for video that isn't encrypted. For these three
    // subscription services that rules the film out, even on a detail page.
    expect(!couldBeTheFilm("paramountplus", false, true, "/"),
           "decoy: Paramount+'s unencrypted home-page hero read as something worth holding on");
    expect(!couldBeTheFilm("primevideo", false, true, "/gp/video/detail/B0H8Q7NP6Q"),
           "decoy: Prime Video's unencrypted detail-page preview read as the film");
    expect(!couldBeTheFilm("disneyplus", false, true, "/"), "decoy: the Disney+ home hero read as the film");
    // Here the same lack of encryption must not count against the page, because the service plays
    // its ordinary videos that way.
    expect(couldBeTheFilm("youtube", false, false, "/watch"),
           "control: YouTube's unencrypted watch page was rejected, which makes it hop in a circle");
    // This call and the next differ in the path alone. For a free service a muted, unencrypted
    // video is accepted on a title's page and refused on the front door.
    expect(couldBeTheFilm("tubi", false, true, "/movies/12345/moral-of-the-story"),
           "control: a free service's muted film on a watch page read as a hero");
    expect(!couldBeTheFilm("tubi", false, true, "/"), "decoy: a free service's muted front-door reel read as the film");
    // An empty path counts as a landing page just like "/".
    for (const char* path : {"", "/", "/home", "/browse", "/movies", "/feed"})
        expect(isLanding(path), std::string("control: \"") + path + "\" did not read as a landing page");
    for (const char* path : {"/watch/81715943", "/gp/video/detail/B0H8Q7NP6Q", "/video/watch/bb988e99", "/title/80100172",
                             "/watch/GE00345570JAJP/subaru-natsuki"})
        expect(!isLanding(path),
               std::string("decoy: \"") + path + "\" read as a landing page, and it is a chosen title");
    // No title follows in the path, yet it isn't a landing page: this is the form of YouTube's
    // watch address, which names the video in the query.
    expect(!isLanding("/watch"), "decoy: a bare /watch read as a landing page");
    // The arguments are the channel's host and then the host of the page now open.
    expect(!isOnItsOwnSite(ServiceHosts::primeVideo, ServiceHosts::paramountPlus),
           std::string("decoy: Prime Video standing on ") + registrable(ServiceHosts::paramountPlus) +
               " read as still being on its own site");
    // Disney+ and Hulu are listed as a pair, so a channel of one standing on the other counts as
    // having left.
    const std::pair<const char*, const char*> apart[] = {{ServiceHosts::primeVideo, ServiceHosts::netflix},
                                                         {ServiceHosts::disneyPlus, ServiceHosts::hulu},
                                                         {ServiceHosts::paramountPlus, ServiceHosts::primeVideo}};
    for (auto [channel, page] : apart)
        expect(!isOnItsOwnSite(channel, page), std::string("decoy: ") + channel + " standing on " + page +
                                                   " read as still being on its own site");
    // Hosts needn't be equal: the bare domain and another subdomain, such as wwwimage-us, still
    // belong to the channel. An exact comparison would report a wander on an ordinary redirect.
    const std::pair<const char*, const char*> together[] = {{ServiceHosts::netflix, ServiceHosts::netflix},
                                                            {ServiceHosts::netflix, "netflix.com"},
                                                            {ServiceHosts::disneyPlus, "disneyplus.com"},
                                                            {ServiceHosts::appleTV, "apple.com"},
                                                            {ServiceHosts::paramountPlus, "wwwimage-us.paramountplus.com"}};
    for (auto [channel, page] : together)
        expect(isOnItsOwnSite(channel, page), std::string("control: ") + channel + " on " + page +
                                                  " read as having wandered off its own site");
    // The telling word may end the path, as in /gp/video/signup, or have more after it, as in
    // /signup/confirm. /account/plan belongs here although /account alone is expected among the
    // account pages.
    for (const char* path : {"/gp/video/signup", "/signup", "/checkout", "/plans", "/account/plan", "/cart", "/payment",
                             "/signup/confirm", "/subscribe"})
        expect(isPurchasePath(path), std::string("decoy: ") + path + " is a purchase page and was not recognized");
    for (const char* path : {"/account/profiles", "/settings/01HQ3ZK8V6Y2N4P7R9T1W3X5ZA", "/YourAccount",
                             "/ManageProfiles", "/account", "/gp/video/settings"})
        expect(isAccountPath(path),
               std::string("decoy: ") + path + " is the account's own settings and was not recognized");
    // /accounts-of-the-heart begins with the text /account, so a plain prefix test would wrongly
    // catch it; the path has to be compared by whole segments.
    for (const char* path : {"/browse", "/watch/81715943", "/title/81715943", "/accounts-of-the-heart", "/settlement/watch"})
        expect(!isAccountPath(path), std::string("control: ") + path + " is a real page and read as account settings");
    // /play/8d754696 is here because it opens with the same letters as /plans.
    for (const char* path : {"/watch/81715943", "/gp/video/detail/B0H9BDR6J6", "/play/8d754696", "/home", "/browse",
                             "/watch/G50UZ4E20/asta-and-yuno", "/shows/lioness", "/video/watch/bb988e99"})
        expect(!isPurchasePath(path), std::string("control: ") + path + " is a real page and read as a purchase");
    // The labels of one page, judged together. The offer and its trial share one label, which
    // begins like a play control.
    const std::vector<std::string> trial = {"Lioness", "More ways to watch",
                                            "Watch with Paramount+ Start your 7-day free trial", "Add to Watchlist",
                                            "Share"};
    expect(wayToWatch(trial) == WayToWatch::costsMoney,
           "decoy: an Amazon Channels title, watchable only by starting a trial, did not read as costing money");
    // Passes the verdict on to the next rule, so this also fails if the verdict is right but
    // costsMoney is allowed to play.
    expect(!mayPlayHere(wayToWatch(trial)), std::string("decoy: the sweep would have pressed play on a title ") +
                                                SweepSafetySelftest::selftestOwner + " does not subscribe to");
    const std::vector<std::vector<std::string>> included = {
        {"Reacher", "Watch now", "Included with Prime", "Add to Watchlist"},
        {"The Boys", "Watch with Prime", "Episodes"},
        {"Fallout", "Watch with Ads", "Episodes"}};
    // Two flags tell two failures apart. A page read as unknown breaks the first alone, while one
    // read as costing money breaks both. The line reports the group, not the page.
    bool allIncluded = true, noneRefused = true;
    for (const auto& page : included) {
        allIncluded = allIncluded && wayToWatch(page) == WayToWatch::included;
        noneRefused = noneRefused && wayToWatch(page) != WayToWatch::costsMoney;
    }
    expect(allIncluded, "decoy: a title included with Prime did not read as included");
    expect(noneRefused, "control: a title he already pays for was refused");
    // Being included outranks prices for renting or buying the same title, so the order in which
    // the signs are weighed matters.
    expect(wayToWatch({"Reacher", "Watch now", "Included with Prime", "Rent HD $3.99", "Buy $14.99"}) ==
               WayToWatch::included,
           "decoy: an included title was refused because a rental price sat beside it");
    // These pages say nothing about price or membership and must stay undecided. The digits in
    // "Episode 16" and "PLAY IN 10" must not be taken for a price.
    const std::vector<std::vector<std::string>> ordinary = {
        {"Stranger Things", "Play", "Episodes", "My List"},
        {"Black Clover", "Continue Watching Episode 16 of Re:ZERO", "Watchlist"},
        {"Lanterns", "Resume", "Restart", "Episodes"},
        {"All's Fair", "PLAY IN 10", "SEE DETAILS"}};
    bool allUnknown = true, noneCosts = true;
    for (const auto& page : ordinary) {
        allUnknown = allUnknown && wayToWatch(page) == WayToWatch::unknown;
        noneCosts = noneCosts && wayToWatch(page) != WayToWatch::costsMoney;
    }
    expect(allUnknown, "control: an ordinary page with no price on it did not read as unknown");
    expect(noneCosts, "control: an ordinary page was refused, which would silence every channel that works");
    expect(wayToWatch({}) == WayToWatch::unknown, "control: an empty page was judged");
    // A host that couldn't be read, on either side, is no proof of having left, so the answer must
    // stay true.
    expect(isOnItsOwnSite("", ServiceHosts::netflix), "control: an unreadable channel host was treated as a wander");
    expect(isOnItsOwnSite(ServiceHosts::netflix, ""), "control: an unreadable page host was treated as a wander");
    return out;
}

}  // namespace orlen
