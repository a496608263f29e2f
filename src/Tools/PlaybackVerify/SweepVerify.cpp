/*
 * Turns the sweep's environment variables and stored settings into checked values, and a few
 * values back into log text. The functions keep no state and write no log: where a value is
 * refused with a reason, the text comes back in the result for the caller to note.
 */
#include "PlaybackVerify/SweepVerify.hpp"

#include <charconv>
#include <cmath>

#include "ChannelKeys/ChannelStartHere.hpp"

namespace orlen::Playback {

namespace {
std::string_view trimmed(std::string_view s, std::string_view blanks) {
    // The early return for an all-blank text is needed because substr throws when given npos as
    // its start. The result is a view into the caller's text.
    const auto from = s.find_first_not_of(blanks);
    if (from == std::string_view::npos) return {};
    return s.substr(from, s.find_last_not_of(blanks) - from + 1);
}

// The whole text as a decimal number (infinities and NaN included, so they
// can be refused by name). Out-of-range values read as infinite.
std::optional<double> number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars does not accept a leading plus sign, so it is skipped here.
    if (*begin == '+') ++begin;
    double v = 0;
    auto [ptr, ec] = std::from_chars(begin, end, v);
    // The whole text must be used up, so "70s" and " 70" are not numbers.
    if (ptr != end || ptr == begin) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large is infinite.
        const bool negative = *begin == '-';
        // from_chars leaves v unchanged when out of range, so the exponent's sign decides:
        // "1e-999" gives 0 and "-1e999" minus infinity.
        const auto e = text.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && text.substr(e + 1).starts_with('-');
        return tiny ? 0.0 : (negative ? -HUGE_VAL : HUGE_VAL);
    }
    if (ec != std::errc()) return std::nullopt;
    return v;
}
}  // namespace

// Order and duplicates are kept and empty pieces dropped: "a,,b," gives a and b.
std::vector<std::string> SweepVerify::ids(std::string_view value) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= value.size()) {
        const auto comma = value.find(',', at);
        const std::string_view piece = value.substr(at, comma == std::string_view::npos ? value.npos : comma - at);
        if (!piece.empty()) out.emplace_back(trimmed(piece, " \t\v\f"));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    return out;
}

SweepVerify::Hold SweepVerify::hold(const std::optional<std::string>& value) {
    if (!value) return {};
    const auto v = number(*value);
    // Text that is no number falls back silently; a number outside the range, such as -5 or "inf",
    // is refused with a reason.
    if (!v) return {};
    if (std::isfinite(*v) && *v >= 0 && *v <= longestHold) return {*v, std::nullopt};
    return {defaultHold, "the hold \"" + *value + "\" is not a number of seconds from 0 to 3600; holding 70 s instead"};
}

std::optional<double> SweepVerify::zoom(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    const auto v = number(*value);
    if (!v || !std::isfinite(*v) || *v <= 0) return std::nullopt;
    return v;
}

// Uses the shortest digits that read back as the same number: 0.5 stays "0.5", 2 becomes "2.0".
std::string SweepVerify::zoomText(double zoom) {
    char buf[64];
    std::string text(buf, std::to_chars(buf, buf + sizeof buf, zoom).ptr);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// Cuts towards zero, so 70.9 gives 70. The value must be finite and fit a long long.
long long SweepVerify::whole(double seconds) { return (long long)std::trunc(seconds); }

bool SweepVerify::noTelevision(const Env& env) {
    auto it = env.find(noTelevisionVariable);
    return it != env.end() && it->second == "1";
}

SweepVerify::StartPage SweepVerify::startPage(const Env& env, const std::string& id,
                                                        const std::map<std::string, std::string>& preferences) {
    StartPage out;
    if (auto it = env.find(aimPrefix + id); it != env.end() && !it->second.empty()) {
        if ((out.address = ChannelStartHere::startPage(it->second))) return out;
        // Falls through, so a refused address leaves both its reason and the channel's usual start
        // page.
        out.refused = id + ": refused the start page " + it->second;
    }
    out.address = ChannelStartHere::url(id, preferences);
    return out;
}

std::string SweepVerify::ownerName(const std::optional<std::string>& setting, std::string_view realName) {
    constexpr std::string_view blanks = " \t\r\n";
    if (setting) {
        const auto name = trimmed(*setting, blanks);
        if (!name.empty()) return std::string(name);
    }
    // The setting is used whole, but the account name only up to its first blank: "Sam
    // Example,Room 5" gives "Sam".
    const std::string_view full = trimmed(realName.substr(0, realName.find(',')), blanks);
    if (!full.empty()) return std::string(full.substr(0, full.find_first_of(blanks)));
    return "this user";
}

std::string SweepVerify::jarText(bool verifyJar, const std::string& owner) {
    return verifyJar ? "the SIGNED-OUT verify jars" : owner + "'s own signed-in jars";
}

}  // namespace orlen::Playback
