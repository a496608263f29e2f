#pragma once
// The page-level judgements of the playback sweep: whether a page is a landing
// (front, home, browse) or a chosen title, whether a playing video could be
// the film, whether the page wandered off the channel's site, whether it is a
// purchase or account page, and whether a title page's way to watch is
// included or costs money. Pure functions over constant tables built once;
// safe from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct SweepGate {
    enum class WayToWatch { included, costsMoney, unknown };
    // "included", "costsMoney", "unknown"; other text gives none.
    static std::optional<WayToWatch> wayToWatchFrom(std::string_view raw);
    static std::string_view rawValue(WayToWatch way);

    static const std::vector<std::string>& landingPaths();   // 9
    static const std::vector<std::string>& titleMarkers();   // 7
    static const std::vector<std::string>& purchasePaths();  // 15
    static const std::vector<std::string>& accountPaths();   // 10
    static const std::vector<std::string>& includedPhrases();  // 8
    static const std::vector<std::string>& paidPhrases();    // 19

    static bool isLanding(std::string_view path);
    static bool couldBeTheFilm(std::string_view channel, bool isProtected, bool muted, std::string_view path);
    // The site a host belongs to: its registrable domain by the public suffix
    // list; an address, a single label or a host the list cannot place gives
    // its last two labels (the host itself when it has fewer).
    static std::string registrable(std::string_view host);
    static bool isOnItsOwnSite(std::string_view channelHost, std::string_view pageHost);
    static bool isPurchasePath(std::string_view path);
    static bool isAccountPath(std::string_view path);
    static WayToWatch wayToWatch(const std::vector<std::string>& labels);
    static bool mayPlayHere(WayToWatch way) { return way != WayToWatch::costsMoney; }
};

}  // namespace orlen
