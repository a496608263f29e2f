#pragma once
// When the application may quit because nobody uses it: the preference keys
// and their values, home or away (told by the router's hardware address), the
// minutes that apply there, what counts as use and in which order, and the
// readers of the kernel's route and neighbour tables. Pure: the readings come
// in as arguments.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct IdleQuitPolicy {
    // The home networks are stored as ChannelKeysSettings::homeNetworks.
    // The minute values offered; 0 means never.
    static constexpr int choices[] = {0, 15, 30, 60};
    static constexpr int defaultMinutes = 15;
    // How recently another device may have streamed from here and still count.
    static constexpr double servingFreshFor = 120;
    // How recently the phone remote may have been used and still count.
    static constexpr double remoteFreshFor = 600;
    // How recent input must be to count while the application is in front.
    static constexpr double inputFreshFor = 60;

    enum class Place { home, away };
    static const char* name(Place place) { return place == Place::home ? "home" : "away"; }

    struct Signals {
        bool frontmost = false;
        std::optional<double> inputAgo = std::nullopt;  // seconds since the last input in the session
        bool libraryPlaying = false;
        bool channelWatching = false;
        std::optional<double> remoteAgo = std::nullopt;
        std::optional<double> servingAgo = std::nullopt;
        bool television = false;
        bool lidSettingHeld = false;
        bool operator==(const Signals&) const = default;
    };

    struct Route {
        std::string gateway;    // dotted IPv4
        std::string interface;
        bool operator==(const Route&) const = default;
    };

    // The stored value when it is one of `choices`, else `defaultMinutes`.
    static int minutes(std::optional<int> stored);
    // The minutes for `place`; the away setting never falls back to the home one.
    static int minutes(Place place, std::optional<int> home, std::optional<int> away);
    // Why the computer counts as in use, or nothing.
    static std::optional<std::string> inUse(const Signals& signals);
    static bool shouldQuit(int minutes, double idleFor, const Signals& signals);
    static Place place(const std::optional<std::string>& router, const std::vector<std::string>& homes);
    // Six pieces of one or two hexadecimal digits joined by ":", written back
    // as lower-case pairs; nothing for anything else.
    static std::optional<std::string> normalizedMAC(std::string_view text);

    // Whether traffic on this interface goes through a tunnel (a VPN), whose
    // far end is no home router.
    static bool isTunnel(std::string_view interface);
    // The default route of the kernel's IPv4 table (the text of
    // /proc/net/route): zero destination and mask, the gateway flag, the
    // lowest metric. Nothing when there is none, when it goes through a
    // tunnel, or when its row does not read.
    static std::optional<Route> parseProcRoute(std::string_view table);
    // The hardware address of a complete entry (flag 0x2) for `address` on
    // `interface` in the kernel's neighbour table (the text of /proc/net/arp).
    static std::optional<std::string> parseProcArp(std::string_view table, std::string_view address,
                                                   std::string_view interface);
};

}  // namespace orlen
