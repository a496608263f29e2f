#include "ChannelKeys/SweepGate.hpp"

#include <libpsl.h>

#include <algorithm>

#include "ChannelKeys/ServiceHosts.hpp"
#include "ChannelKeys/SweepSafety.hpp"
#include "Core/Ascii.hpp"

namespace orlen {

namespace {

using Words = std::vector<std::string>;

std::vector<std::string_view> pieces(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool isAddress(std::string_view host) {
    if (host.find(':') != std::string_view::npos) return true;  // IPv6
    const auto parts = pieces(host, '.');
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](std::string_view p) {
               return std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; });
           });
}

// The last two labels, or the host itself with fewer.
std::string lastTwoLabels(std::string_view host) {
    const auto parts = pieces(host, '.');
    if (parts.size() < 2) {
        std::string joined;
        for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "." : "") + std::string(parts[i]);
        return joined;
    }
    return std::string(parts[parts.size() - 2]) + "." + std::string(parts.back());
}

constexpr std::string_view watchWith = "watch with ";

}  // namespace

std::optional<SweepGate::WayToWatch> SweepGate::wayToWatchFrom(std::string_view raw) {
    if (raw == "included") return WayToWatch::included;
    if (raw == "costsMoney") return WayToWatch::costsMoney;
    if (raw == "unknown") return WayToWatch::unknown;
    return std::nullopt;
}

std::string_view SweepGate::rawValue(WayToWatch way) {
    switch (way) {
        case WayToWatch::included: return "included";
        case WayToWatch::costsMoney: return "costsMoney";
        case WayToWatch::unknown: break;
    }
    return "unknown";
}

const Words& SweepGate::landingPaths() {
    static const Words words = {"", "/", "/home", "/browse", "/watch-home", "/feed", "/us", "/en", "/gp/video/storefront"};
    return words;
}

const Words& SweepGate::titleMarkers() {
    static const Words words = {"/watch", "/video/", "/play", "/title", "/detail", "/episode", "/gp/video/detail"};
    return words;
}

const Words& SweepGate::purchasePaths() {
    static const Words words = {"/signup",  "/sign-up", "/subscribe", "/checkout", "/plans",
                                "/plan-select", "/purchase", "/order", "/cart", "/payment",
                                "/billing", "/upgrade", "/gp/video/signup", "/account/plan", "/offers"};
    return words;
}

const Words& SweepGate::accountPaths() {
    static const Words words = {"/account",        "/youraccount",  "/settings",      "/manageprofiles",
                                "/profiles/manage", "/editprofile", "/profile/edit", "/profiles/edit",
                                "/myaccount",       "/gp/video/settings"};
    return words;
}

const Words& SweepGate::includedPhrases() {
    static const Words words = {"included with prime", "watch with prime", "watch with ads",   "included with your",
                                "included in your",    "watch now with prime", "prime included", "free with prime"};
    return words;
}

const Words& SweepGate::paidPhrases() {
    static const Words words = {"start your", "free trial",  "7-day free",  "30-day free",  "subscribe",
                                "sign up",    "join now",    "select plan", "choose plan",  "add channel",
                                "rent ",      "buy ",        "purchase",    "upgrade to",   "try it free",
                                "try free",   "more ways to watch", "available to rent", "available to buy"};
    return words;
}

bool SweepGate::isLanding(std::string_view path) {
    const std::string p = Ascii::lower(path);
    if (std::find(landingPaths().begin(), landingPaths().end(), p) != landingPaths().end()) return true;
    for (const std::string& marker : titleMarkers())
        if (p.find(marker) != std::string::npos) return false;
    return pieces(p, '/').size() < 2;
}

bool SweepGate::couldBeTheFilm(std::string_view channel, bool isProtected, bool muted, std::string_view path) {
    if (LicensedChannels::cannotBeTheFeature(channel, isProtected)) return false;
    if (muted && !isProtected && isLanding(path)) return false;
    return true;
}

std::string SweepGate::registrable(std::string_view host) {
    const std::string lowered = Ascii::lower(host);
    if (lowered.empty() || isAddress(lowered) || pieces(lowered, '.').size() < 2) return lastTwoLabels(lowered);
    // The list compiled into libpsl: constant, and safe from any thread.
    if (const char* domain = psl_registrable_domain(psl_builtin(), lowered.c_str())) return domain;
    return lastTwoLabels(lowered);
}

bool SweepGate::isOnItsOwnSite(std::string_view channelHost, std::string_view pageHost) {
    const std::string channel = registrable(channelHost);
    const std::string page = registrable(pageHost);
    if (channel.empty() || page.empty()) return true;
    return channel == page;
}

bool SweepGate::isPurchasePath(std::string_view path) {
    const std::string p = Ascii::lower(path);
    return std::any_of(purchasePaths().begin(), purchasePaths().end(), [&](const std::string& entry) {
        return p == entry || p.starts_with(entry + "/") || p.find(entry + "?") != std::string::npos ||
               p.ends_with(entry);
    });
}

bool SweepGate::isAccountPath(std::string_view path) {
    const std::string p = Ascii::lower(path);
    return std::any_of(accountPaths().begin(), accountPaths().end(),
                       [&](const std::string& entry) { return p == entry || p.starts_with(entry + "/"); });
}

SweepGate::WayToWatch SweepGate::wayToWatch(const std::vector<std::string>& labels) {
    if (labels.empty()) return WayToWatch::unknown;
    std::vector<std::string> normalized;
    normalized.reserve(labels.size());
    for (const std::string& label : labels) normalized.push_back(SweepSafety::normalized(label));
    // Included first, over every label: a rental price beside an included
    // offer does not make the title cost money.
    for (const std::string& label : normalized)
        for (const std::string& phrase : includedPhrases())
            if (label.find(phrase) != std::string::npos) return WayToWatch::included;
    for (const std::string& label : normalized) {
        if (label.starts_with(watchWith) && SweepSafety::isChannelUpsell(label)) return WayToWatch::costsMoney;
        for (const std::string& phrase : paidPhrases())
            if (label.starts_with(phrase) || label.find(" " + phrase) != std::string::npos)
                return WayToWatch::costsMoney;
    }
    return WayToWatch::unknown;
}

}  // namespace orlen

namespace orlen {

std::vector<std::string> SweepGate::selftest() {
    std::vector<std::string> out;
    auto expect = [&](bool holds, std::string line) {
        if (!holds) out.push_back(std::move(line));
    };
    expect(!couldBeTheFilm("paramountplus", false, true, "/"),
           "decoy: Paramount+'s unencrypted home-page hero read as something worth holding on");
    expect(!couldBeTheFilm("primevideo", false, true, "/gp/video/detail/B0H8Q7NP6Q"),
           "decoy: Prime Video's unencrypted detail-page preview read as the film");
    expect(!couldBeTheFilm("disneyplus", false, true, "/"), "decoy: the Disney+ home hero read as the film");
    expect(couldBeTheFilm("youtube", false, false, "/watch"),
           "control: YouTube's unencrypted watch page was rejected, which makes it hop in a circle");
    expect(couldBeTheFilm("tubi", false, true, "/movies/12345/moral-of-the-story"),
           "control: a free service's muted film on a watch page read as a hero");
    expect(!couldBeTheFilm("tubi", false, true, "/"), "decoy: a free service's muted front-door reel read as the film");
    for (const char* path : {"", "/", "/home", "/browse", "/movies", "/feed"})
        expect(isLanding(path), std::string("control: \"") + path + "\" did not read as a landing page");
    for (const char* path : {"/watch/81715943", "/gp/video/detail/B0H8Q7NP6Q", "/video/watch/bb988e99", "/title/80100172",
                             "/watch/GE00345570JAJP/subaru-natsuki"})
        expect(!isLanding(path),
               std::string("decoy: \"") + path + "\" read as a landing page, and it is a chosen title");
    expect(!isLanding("/watch"), "decoy: a bare /watch read as a landing page");
    expect(!isOnItsOwnSite(ServiceHosts::primeVideo, ServiceHosts::paramountPlus),
           std::string("decoy: Prime Video standing on ") + registrable(ServiceHosts::paramountPlus) +
               " read as still being on its own site");
    const std::pair<const char*, const char*> apart[] = {{ServiceHosts::primeVideo, ServiceHosts::netflix},
                                                         {ServiceHosts::disneyPlus, ServiceHosts::hulu},
                                                         {ServiceHosts::paramountPlus, ServiceHosts::primeVideo}};
    for (auto [channel, page] : apart)
        expect(!isOnItsOwnSite(channel, page), std::string("decoy: ") + channel + " standing on " + page +
                                                   " read as still being on its own site");
    const std::pair<const char*, const char*> together[] = {{ServiceHosts::netflix, ServiceHosts::netflix},
                                                            {ServiceHosts::netflix, "netflix.com"},
                                                            {ServiceHosts::disneyPlus, "disneyplus.com"},
                                                            {ServiceHosts::appleTV, "apple.com"},
                                                            {ServiceHosts::paramountPlus, "wwwimage-us.paramountplus.com"}};
    for (auto [channel, page] : together)
        expect(isOnItsOwnSite(channel, page), std::string("control: ") + channel + " on " + page +
                                                  " read as having wandered off its own site");
    for (const char* path : {"/gp/video/signup", "/signup", "/checkout", "/plans", "/account/plan", "/cart", "/payment",
                             "/signup/confirm", "/subscribe"})
        expect(isPurchasePath(path), std::string("decoy: ") + path + " is a purchase page and was not recognized");
    for (const char* path : {"/account/profiles", "/settings/01HQ3ZK8V6Y2N4P7R9T1W3X5ZA", "/YourAccount",
                             "/ManageProfiles", "/account", "/gp/video/settings"})
        expect(isAccountPath(path),
               std::string("decoy: ") + path + " is the account's own settings and was not recognized");
    for (const char* path : {"/browse", "/watch/81715943", "/title/81715943", "/accounts-of-the-heart", "/settlement/watch"})
        expect(!isAccountPath(path), std::string("control: ") + path + " is a real page and read as account settings");
    for (const char* path : {"/watch/81715943", "/gp/video/detail/B0H9BDR6J6", "/play/8d754696", "/home", "/browse",
                             "/watch/G50UZ4E20/asta-and-yuno", "/shows/lioness", "/video/watch/bb988e99"})
        expect(!isPurchasePath(path), std::string("control: ") + path + " is a real page and read as a purchase");
    const std::vector<std::string> trial = {"Lioness", "More ways to watch",
                                            "Watch with Paramount+ Start your 7-day free trial", "Add to Watchlist",
                                            "Share"};
    expect(wayToWatch(trial) == WayToWatch::costsMoney,
           "decoy: an Amazon Channels title, watchable only by starting a trial, did not read as costing money");
    expect(!mayPlayHere(wayToWatch(trial)), std::string("decoy: the sweep would have pressed play on a title ") +
                                                SweepSafety::selftestOwner + " does not subscribe to");
    const std::vector<std::vector<std::string>> included = {
        {"Reacher", "Watch now", "Included with Prime", "Add to Watchlist"},
        {"The Boys", "Watch with Prime", "Episodes"},
        {"Fallout", "Watch with Ads", "Episodes"}};
    bool allIncluded = true, noneRefused = true;
    for (const auto& page : included) {
        allIncluded = allIncluded && wayToWatch(page) == WayToWatch::included;
        noneRefused = noneRefused && wayToWatch(page) != WayToWatch::costsMoney;
    }
    expect(allIncluded, "decoy: a title included with Prime did not read as included");
    expect(noneRefused, "control: a title he already pays for was refused");
    expect(wayToWatch({"Reacher", "Watch now", "Included with Prime", "Rent HD $3.99", "Buy $14.99"}) ==
               WayToWatch::included,
           "decoy: an included title was refused because a rental price sat beside it");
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
    expect(isOnItsOwnSite("", ServiceHosts::netflix), "control: an unreadable channel host was treated as a wander");
    expect(isOnItsOwnSite(ServiceHosts::netflix, ""), "control: an unreadable page host was treated as a wander");
    return out;
}

}  // namespace orlen
