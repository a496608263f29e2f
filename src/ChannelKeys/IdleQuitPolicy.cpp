#include "ChannelKeys/IdleQuitPolicy.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>

#include "Core/Ascii.hpp"

namespace orlen {

namespace {

using Place = IdleQuitPolicy::Place;
using Signals = IdleQuitPolicy::Signals;

bool fresh(const std::optional<double>& age, double limit) { return age && *age >= 0 && *age <= limit; }

std::vector<std::string_view> split(std::string_view text, std::string_view separators, bool keepEmpty) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find_first_of(separators, from);
        const std::string_view piece = text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
        if (keepEmpty || !piece.empty()) pieces.push_back(piece);
        if (at == std::string_view::npos) return pieces;
        from = at + 1;
    }
}

// Hexadecimal digits only (an optional "0x" when `prefixed`), the whole text.
std::optional<std::uint32_t> hexNumber(std::string_view text, bool prefixed = false) {
    if (prefixed) {
        if (!text.starts_with("0x") && !text.starts_with("0X")) return std::nullopt;
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// An address of the route table: always eight hexadecimal digits.
std::optional<std::uint32_t> address(std::string_view text) {
    if (text.size() != 8) return std::nullopt;
    return hexNumber(text);
}

std::optional<std::uint32_t> decimalNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The kernel prints an address as the hexadecimal of its network-order bytes
// read as a number of this machine's byte order.
std::string dottedAddress(std::uint32_t printed) {
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        const int shift = std::endian::native == std::endian::little ? 8 * i : 8 * (3 - i);
        bytes[i] = static_cast<std::uint8_t>(printed >> shift);
    }
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
           std::to_string(bytes[3]);
}

}  // namespace

int IdleQuitPolicy::minutes(std::optional<int> stored) {
    if (stored && std::ranges::find(choices, *stored) != std::end(choices)) return *stored;
    return defaultMinutes;
}

int IdleQuitPolicy::minutes(Place place, std::optional<int> home, std::optional<int> away) {
    return minutes(place == Place::away ? away : home);
}

std::optional<std::string> IdleQuitPolicy::inUse(const Signals& s) {
    if (s.libraryPlaying) return "something is playing";
    if (s.channelWatching) return "a channel video is playing";
    if (fresh(s.servingAgo, servingFreshFor)) return "another device is streaming from this computer";
    if (fresh(s.remoteAgo, remoteFreshFor))
        return "the phone remote was used " + std::to_string(static_cast<long long>(*s.remoteAgo / 60)) + " min ago";
    if (s.television) return "it is driving the TV";
    if (s.lidSettingHeld) return "it is holding the lid-closed setting";
    if (s.frontmost && fresh(s.inputAgo, inputFreshFor)) return "it is in front and in use";
    return std::nullopt;
}

bool IdleQuitPolicy::shouldQuit(int minutes, double idleFor, const Signals& signals) {
    if (minutes <= 0 || inUse(signals)) return false;
    return idleFor >= minutes * 60.0;
}

Place IdleQuitPolicy::place(const std::optional<std::string>& router, const std::vector<std::string>& homes) {
    const auto mine = router ? normalizedMAC(*router) : std::nullopt;
    if (!mine) return Place::away;
    for (const auto& home : homes)
        if (normalizedMAC(home) == mine) return Place::home;
    return Place::away;
}

std::optional<std::string> IdleQuitPolicy::normalizedMAC(std::string_view text) {
    const std::string lowered = Ascii::lower(Ascii::trim(text, Ascii::spaceAndTab));
    const auto pieces = split(lowered, ":", true);
    if (pieces.size() != 6) return std::nullopt;
    std::string out;
    static constexpr char digits[] = "0123456789abcdef";
    for (const auto piece : pieces) {
        if (piece.empty() || piece.size() > 2) return std::nullopt;
        const auto value = hexNumber(piece);
        if (!value) return std::nullopt;
        if (!out.empty()) out += ':';
        out += digits[*value >> 4];
        out += digits[*value & 0xf];
    }
    return out;
}

bool IdleQuitPolicy::isTunnel(std::string_view interface) {
    for (const std::string_view prefix : {"tun", "tap", "wg", "ppp", "utun", "ipsec"})
        if (interface.starts_with(prefix)) return true;
    return false;
}

std::optional<IdleQuitPolicy::Route> IdleQuitPolicy::parseProcRoute(std::string_view table) {
    constexpr std::uint32_t gatewayFlag = 0x2;  // RTF_GATEWAY
    std::optional<Route> best;
    std::uint32_t bestMetric = 0;
    for (const auto line : split(table, "\n", false)) {
        const auto f = split(line, " \t", false);
        // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
        if (f.size() < 8 || f[0] == "Iface") continue;
        const auto destination = address(f[1]), gateway = address(f[2]), mask = address(f[7]);
        const auto flags = hexNumber(f[3]);
        const auto metric = decimalNumber(f[6]);
        if (!destination || !gateway || !flags || !mask || !metric) continue;
        if (*destination != 0 || *mask != 0 || !(*flags & gatewayFlag) || *gateway == 0) continue;
        if (!best || *metric < bestMetric) {
            best = Route{dottedAddress(*gateway), std::string(f[0])};
            bestMetric = *metric;
        }
    }
    if (best && isTunnel(best->interface)) return std::nullopt;
    return best;
}

std::optional<std::string> IdleQuitPolicy::parseProcArp(std::string_view table, std::string_view address,
                                                       std::string_view interface) {
    constexpr std::uint32_t completeFlag = 0x2;  // ATF_COM
    for (const auto line : split(table, "\n", false)) {
        const auto f = split(line, " \t", false);
        // IP address, HW type, Flags, HW address, Mask, Device
        if (f.size() < 6 || f[0] != address || f[5] != interface) continue;
        const auto flags = hexNumber(f[2], true);
        if (!flags || !(*flags & completeFlag)) continue;
        const auto mac = normalizedMAC(f[3]);
        if (!mac || *mac == "00:00:00:00:00:00") continue;
        return mac;
    }
    return std::nullopt;
}

std::vector<std::string> IdleQuitPolicy::selftest() {
    std::vector<std::string> failures;
    struct UseCase {
        const char* label;
        Signals signals;
        bool quit;
    };
    const std::vector<UseCase> useCases{
        {"background, nothing live, 15 of 15 min", {}, true},
        {"background, nothing live, 61 of 60 min", {}, true},
        {"in front but untouched for 20 min", {.frontmost = true, .inputAgo = 1200}, true},
        {"remote last used 11 min ago", {.remoteAgo = 660}, true},
        {"a peer stopped streaming 5 min ago", {.servingAgo = 300}, true},
        {"a film playing", {.libraryPlaying = true}, false},
        {"a channel video playing", {.channelWatching = true}, false},
        {"another device streaming 10 s ago", {.servingAgo = 10}, false},
        {"remote used 3 min ago", {.remoteAgo = 180}, false},
        {"driving the TV", {.television = true}, false},
        {"holding the lid-closed setting", {.lidSettingHeld = true}, false},
        {"in front, typed 20 s ago", {.frontmost = true, .inputAgo = 20}, false},
        {"in the background while he types in another app", {.frontmost = false, .inputAgo = 2}, true},
        {"negative ages", {.inputAgo = -5, .remoteAgo = -5, .servingAgo = -5}, true},
    };
    auto word = [](bool quit) { return quit ? "quit" : "stay"; };
    for (const auto& c : useCases) {
        const bool quit = !inUse(c.signals);
        if (quit != c.quit)
            failures.push_back(std::string("IdleQuitPolicy: ") + c.label + " wanted " + word(c.quit) + ", got " + word(quit));
    }

    const std::vector<std::string> homes{"02:00:5e:10:0a:51"};
    struct PlaceCase {
        const char* label;
        std::optional<std::string> router;
        std::vector<std::string> homes;
        Place wanted;
    };
    const std::vector<PlaceCase> placeCases{
        {"the home router", "02:00:5e:10:0a:51", homes, Place::home},
        {"the home router with arp's dropped zeros, upper case", "02:00:5E:10:0A:51", homes, Place::home},
        {"a hotel router", "a4:2b:b0:11:22:33", homes, Place::away},
        {"arp could not resolve the router", "(incomplete)", homes, Place::away},
        {"no home saved yet", "02:00:5e:10:0a:51", {}, Place::away},
    };
    for (const auto& c : placeCases) {
        const Place got = place(c.router, c.homes);
        if (got != c.wanted)
            failures.push_back(std::string("IdleQuitPolicy: ") + c.label + " wanted " + name(c.wanted) + ", got " + name(got));
    }
    if (normalizedMAC("2:0:5e:1:a:51") != "02:00:5e:01:0a:51") failures.emplace_back("IdleQuitPolicy: leading zeros not restored");

    const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // 192.168.1.254 as this machine's kernel prints it.
    const std::string gateway = std::endian::native == std::endian::little ? "FE01A8C0" : "C0A801FE";
    const std::string wifi = header + "wlan0\t00000000\t" + gateway + "\t0003\t0\t0\t600\t00000000\t0\t0\t0\n" +
                             "wlan0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n";
    const auto route = parseProcRoute(wifi);
    if (!route || route->gateway != "192.168.1.254" || route->interface != "wlan0")
        failures.emplace_back("IdleQuitPolicy: route on Wi-Fi not read");
    if (parseProcRoute(header + "tun0\t00000000\t0100050A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n" +
                       "wlan0\t00000000\t" + gateway + "\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"))
        failures.emplace_back("IdleQuitPolicy: a VPN tunnel read as a router");
    if (parseProcRoute(header + "wlan0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"))
        failures.emplace_back("IdleQuitPolicy: no route read as a router");
    if (parseProcRoute(header + "wlan0\t00000000\tFE01A8CZ\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"))
        failures.emplace_back("IdleQuitPolicy: a gateway of bad hex read as a router");

    const std::string arpHeader = "IP address       HW type     Flags       HW address            Mask     Device\n";
    if (parseProcArp(arpHeader + "192.168.1.254    0x1         0x2         02:00:5e:10:0a:51     *        wlan0\n",
                     "192.168.1.254", "wlan0") != "02:00:5e:10:0a:51")
        failures.emplace_back("IdleQuitPolicy: arp line not read");
    if (parseProcArp(arpHeader + "192.168.1.254    0x1         0x0         00:00:00:00:00:00     *        wlan0\n",
                     "192.168.1.254", "wlan0"))
        failures.emplace_back("IdleQuitPolicy: arp (incomplete) read as an address");
    if (parseProcArp(arpHeader + "192.168.1.7      0x1         0x2         a4:2b:b0:11:22:33     *        wlan0\n",
                     "192.168.1.254", "wlan0"))
        failures.emplace_back("IdleQuitPolicy: arp no-entry read as an address");
    return failures;
}

}  // namespace orlen
