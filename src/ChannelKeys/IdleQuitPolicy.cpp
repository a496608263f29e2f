/*
 * Decides whether an idle application may quit, and reads the two kernel tables that tell which
 * network it is on. parseProcRoute yields the gateway and interface that parseProcArp takes to
 * find a hardware address; place() compares such an address with the stored homes, and the place
 * selects the minutes that shouldQuit weighs against the idle time. No state is kept between
 * calls. Table rows and addresses that do not read end as nullopt, and place() takes an unknown
 * router for away.
 */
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

// Both ends count, so an age of exactly 120 passes a limit of 120. A missing age, a negative one
// or NaN fails and is never taken for use.
bool fresh(const std::optional<double>& age, double limit) { return age && *age >= 0 && *age <= limit; }

std::vector<std::string_view> split(std::string_view text, std::string_view separators, bool keepEmpty) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find_first_of(separators, from);
        const std::string_view piece = text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
        // Keeping empty pieces lets normalizedMAC notice a doubled colon. Dropping them collapses
        // the runs of blanks that pad the kernel's columns, so that field numbers stay stable.
        if (keepEmpty || !piece.empty()) pieces.push_back(piece);
        if (at == std::string_view::npos) return pieces;
        from = at + 1;
    }
}

// Hexadecimal digits only (an optional "0x" when `prefixed`), the whole text.
std::optional<std::uint32_t> hexNumber(std::string_view text, bool prefixed = false) {
    if (prefixed) {
        if (!text.starts_with("0x") && !text.starts_with("0X")) return std::nullopt;
        // from_chars does not accept a "0x" of its own in base 16, so the prefix has to go first.
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // Parsing stops at the first character that is no digit, so "1g" would read as 1 without the
    // comparison with the end.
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
    // A number beyond 32 bits sets the error and gives nullopt, not a wrapped value.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The kernel prints an address as the hexadecimal of its network-order bytes
// read as a number of this machine's byte order.
std::string dottedAddress(std::uint32_t printed) {
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        // On a little-endian machine a printed 0101A8C0 has C0 in its lowest byte, so the shift by
        // 0 yields 192 as the first number; a big-endian machine takes the highest byte first.
        const int shift = std::endian::native == std::endian::little ? 8 * i : 8 * (3 - i);
        bytes[i] = static_cast<std::uint8_t>(printed >> shift);
    }
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
           std::to_string(bytes[3]);
}

}  // namespace

int IdleQuitPolicy::minutes(std::optional<int> stored) {
    // A stored 20 is not among the choices and gives 15; a stored 0 is one of them and passes
    // through, so "never" is kept.
    if (stored && std::ranges::find(choices, *stored) != std::end(choices)) return *stored;
    return defaultMinutes;
}

int IdleQuitPolicy::minutes(Place place, std::optional<int> home, std::optional<int> away) {
    return minutes(place == Place::away ? away : home);
}

std::optional<std::string> IdleQuitPolicy::inUse(const Signals& s) {
    // The first match wins, so the order decides which reason is reported when several hold.
    if (s.libraryPlaying) return "something is playing";
    if (s.channelWatching) return "a channel video is playing";
    if (fresh(s.servingAgo, servingFreshFor)) return "another device is streaming from this computer";
    // The minutes are cut, not rounded: 119 seconds reads as 1 min and 59 as 0. fresh() has
    // already ruled out an empty age, so it can be dereferenced.
    if (fresh(s.remoteAgo, remoteFreshFor))
        return "the phone remote was used " + std::to_string(static_cast<long long>(*s.remoteAgo / 60)) + " min ago";
    if (s.television) return "it is driving the TV";
    if (s.lidSettingHeld) return "it is holding the lid-closed setting";
    // Being in front is not enough: with no input reading, or one older than 60 seconds, a window
    // left alone does not count as use.
    if (s.frontmost && fresh(s.inputAgo, inputFreshFor)) return "it is in front and in use";
    return std::nullopt;
}

bool IdleQuitPolicy::shouldQuit(int minutes, double idleFor, const Signals& signals) {
    // Zero minutes means never and must leave here, since the comparison below would hold for an
    // idle time of 0.
    if (minutes <= 0 || inUse(signals)) return false;
    return idleFor >= minutes * 60.0;
}

Place IdleQuitPolicy::place(const std::optional<std::string>& router, const std::vector<std::string>& homes) {
    const auto mine = router ? normalizedMAC(*router) : std::nullopt;
    // The loop relies on this return: an unreadable stored home also normalizes to nullopt, and
    // two empty optionals compare equal, so an unknown router would pass for home.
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
        // With at most two digits read the value is at most 255, so both indices stay below 16. A
        // single digit gains its zero: "a" becomes "0a".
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
        // Strictly lower, so of two rows with the same metric the earlier one stays.
        if (!best || *metric < bestMetric) {
            best = Route{dottedAddress(*gateway), std::string(f[0])};
            bestMetric = *metric;
        }
    }
    // Tested on the winner after the loop, not row by row: skipping tunnel rows above would report
    // the router behind a VPN although the preferred default route is the tunnel.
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
        // This table prints its flags with "0x", unlike the route table, hence the prefixed form.
        const auto flags = hexNumber(f[2], true);
        if (!flags || !(*flags & completeFlag)) continue;
        const auto mac = normalizedMAC(f[3]);
        if (!mac || *mac == "00:00:00:00:00:00") continue;
        return mac;
    }
    return std::nullopt;
}

}  // namespace orlen
