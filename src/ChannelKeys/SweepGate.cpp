/*
 * Answers questions about a page from its host, path and labels by matching them against fixed
 * word lists. Paths are lower-cased first, hosts are reduced to a registrable domain through
 * libpsl, and labels go through SweepSafety::normalized. couldBeTheFilm combines isLanding with
 * the channel rule of LicensedChannels, and wayToWatch uses the upsell rule of SweepSafety. List
 * entries must be lower case, and phrases must have single blanks inside, or they can never match.
 */
#include "ChannelKeys/SweepGate.hpp"

#include <libpsl.h>

#include <algorithm>

#include "ChannelKeys/ServiceHosts.hpp"
#include "ChannelKeys/SweepSafety.hpp"
#include "Core/Ascii.hpp"

namespace orlen {

namespace {

using Words = std::vector<std::string>;

// Empty pieces are dropped, so "/a//b/" split at "/" gives "a" and "b", and an empty text gives
// none. The results are views into `text` and live no longer than it does.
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
    // Four all-digit parts are enough; their range is not checked.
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

// The inverse of wayToWatchFrom: each value's text reads back as the same value.
std::string_view SweepGate::rawValue(WayToWatch way) {
    switch (way) {
        case WayToWatch::included: return "included";
        case WayToWatch::costsMoney: return "costsMoney";
        case WayToWatch::unknown: break;
    }
    return "unknown";
}

const Words& SweepGate::landingPaths() {
    // Compared as whole paths, unlike the title markers, which may appear anywhere in a path.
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
    // The exact list has to come before the markers: "/watch-home" contains "/watch" and
    // "/gp/video/storefront" contains "/video/", so both would otherwise be taken for titles.
    if (std::find(landingPaths().begin(), landingPaths().end(), p) != landingPaths().end()) return true;
    for (const std::string& marker : titleMarkers())
        if (p.find(marker) != std::string::npos) return false;
    // Without a marker the depth decides: "/movies" has one segment and is a landing,
    // "/movies/new" has two and is not.
    return pieces(p, '/').size() < 2;
}

bool SweepGate::couldBeTheFilm(std::string_view channel, bool isProtected, bool muted, std::string_view path) {
    // A protected video passes both tests. An unprotected one fails on an always-encrypted channel
    // whatever the page, and on other channels only when it is muted and on a landing; with sound
    // on "/browse" it could still be the film.
    if (LicensedChannels::cannotBeTheFeature(channel, isProtected)) return false;
    if (muted && !isProtected && isLanding(path)) return false;
    return true;
}

std::string SweepGate::registrable(std::string_view host) {
    const std::string lowered = Ascii::lower(host);
    // Addresses and single labels have no public suffix, so they skip the list.
    if (lowered.empty() || isAddress(lowered) || pieces(lowered, '.').size() < 2) return lastTwoLabels(lowered);
    // The list compiled into libpsl: constant, and safe from any thread.
    if (const char* domain = psl_registrable_domain(psl_builtin(), lowered.c_str())) return domain;
    return lastTwoLabels(lowered);
}

bool SweepGate::isOnItsOwnSite(std::string_view channelHost, std::string_view pageHost) {
    const std::string channel = registrable(channelHost);
    const std::string page = registrable(pageHost);
    // A host that is not known does not count as having left the site.
    if (channel.empty() || page.empty()) return true;
    return channel == page;
}

bool SweepGate::isPurchasePath(std::string_view path) {
    const std::string p = Ascii::lower(path);
    // The "?" and ending tests also find an entry behind a prefix: "/us/signup" and
    // "/us/signup?plan=1" both match "/signup". The slash or question mark after the entry keeps
    // "/orders" from matching "/order".
    return std::any_of(purchasePaths().begin(), purchasePaths().end(), [&](const std::string& entry) {
        return p == entry || p.starts_with(entry + "/") || p.find(entry + "?") != std::string::npos ||
               p.ends_with(entry);
    });
}

bool SweepGate::isAccountPath(std::string_view path) {
    const std::string p = Ascii::lower(path);
    // Matches whole segments from the start of the path, so "/account/devices" counts and
    // "/accounting" does not.
    return std::any_of(accountPaths().begin(), accountPaths().end(),
                       [&](const std::string& entry) { return p == entry || p.starts_with(entry + "/"); });
}

SweepGate::WayToWatch SweepGate::wayToWatch(const std::vector<std::string>& labels) {
    // Unknown is no obstacle: mayPlayHere refuses only costsMoney.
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
        // "watch with ads" and "watch with prime" have already returned as included above, so this
        // catches offers that name some other service.
        if (label.starts_with(watchWith) && SweepSafety::isChannelUpsell(label)) return WayToWatch::costsMoney;
        // A phrase has to begin the label or follow a blank. So "buy or rent from" matches "rent
        // ", while "current season" does not, although it contains those letters.
        for (const std::string& phrase : paidPhrases())
            if (label.starts_with(phrase) || label.find(" " + phrase) != std::string::npos)
                return WayToWatch::costsMoney;
    }
    return WayToWatch::unknown;
}

}  // namespace orlen
