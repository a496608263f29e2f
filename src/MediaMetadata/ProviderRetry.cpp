/*
 * Turns the outcome of an HTTP request into decisions: the state of the key, whether and when to
 * try again, and how long to hold the service. The functions keep no state and take the current
 * time as an argument, so equal inputs give equal results. The header's text is read first, as a
 * number or a date, into seconds; state, nextWait and cooldown take such seconds and compare them
 * with a different limit each.
 */
#include "MediaMetadata/ProviderRetry.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <system_error>

#include "Core/Ascii.hpp"

namespace orlen {

namespace {

// The backoff doubles with the attempts already made: 2 seconds after the first, 4 after the
// second.
double powerOfTwo(int attempts) { return std::ldexp(1.0, attempts); }

// A plain decimal number: an optional sign, digits with an optional fraction
// (at least one digit in all), an optional exponent. No hexadecimal, no "nan"
// or "inf", nothing before or after it.
bool isDecimal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // Lets "5." and ".5" through, but refuses ".", "+" and an empty text.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        // An exponent mark needs digits after it: "1e3" passes, "1e" and "1e+" do not.
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

std::optional<int> digitsAt(std::string_view s, std::size_t pos, std::size_t count) {
    if (pos + count > s.size()) return std::nullopt;
    int v = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

}  // namespace

std::optional<double> parseHttpDate(std::string_view s) {
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    static constexpr std::array<std::string_view, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The fixed length makes every index below valid and leaves exactly three characters for the
    // zone.
    if (s.size() != 29) return std::nullopt;
    int weekday = -1;
    for (int i = 0; i < 7; ++i)
        if (s.substr(0, 3) == days[i]) weekday = i;
    if (weekday < 0 || s.substr(3, 2) != ", " || s[7] != ' ' || s[11] != ' ' || s[16] != ' ' || s[19] != ':' ||
        s[22] != ':' || s[25] != ' ')
        return std::nullopt;
    int month = -1;
    for (int i = 0; i < 12; ++i)
        if (s.substr(8, 3) == months[i]) month = i + 1;
    auto day = digitsAt(s, 5, 2), year = digitsAt(s, 12, 4), hour = digitsAt(s, 17, 2), minute = digitsAt(s, 20, 2),
         second = digitsAt(s, 23, 2);
    std::string_view zone = s.substr(26);
    if (month < 0 || !day || !year || !hour || !minute || !second || (zone != "GMT" && zone != "UTC"))
        return std::nullopt;
    // Second 60 is let in for leap seconds; 23:59:60 comes out as the same instant as 00:00:00 of
    // the next day.
    if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    using namespace std::chrono;
    year_month_day ymd{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(month)},
                       std::chrono::day{static_cast<unsigned>(*day)}};
    // Refuses days the calendar lacks, such as 31 Apr, or 29 Feb in 1995.
    if (!ymd.ok()) return std::nullopt;
    // The day name is read but not held against the date, as lenient date
    // readers do.
    sys_days d{ymd};
    // For the date in the example above this is 9075 days, so 784080000, plus 28800 + 2940 + 37,
    // giving 784111777.
    return static_cast<double>(d.time_since_epoch().count()) * 86400.0 + *hour * 3600.0 + *minute * 60.0 + *second;
}

ProviderKeyState ProviderRetry::state(int status, std::optional<double> retryAfter, bool monthlyCeiling) {
    if (status >= 200 && status <= 299) return ProviderKeyState::works;
    if (status == 0) return ProviderKeyState::offline;
    if (status == 401 || status == 403) return ProviderKeyState::invalid;
    if (status == 429) {
        // With a monthly ceiling, a 429 naming 30 seconds is a short pause, while one naming 3600,
        // or naming nothing, counts as the month's allowance used up. Without a ceiling every 429
        // is a short pause.
        if (!monthlyCeiling || (retryAfter && *retryAfter <= shortRateLimit)) return ProviderKeyState::rateLimited;
        return ProviderKeyState::quotaUsed;
    }
    return ProviderKeyState::serviceError;
}

std::optional<double> ProviderRetry::nextWait(int attempts, int status, std::optional<double> retryAfter) {
    // After the third attempt the call stops, whatever the status.
    if (attempts > maxAttempts - 1) return std::nullopt;
    if (status >= 200 && status <= 299) return std::nullopt;
    if (status == 408) return powerOfTwo(attempts);
    if (status == 429 || status == 503) {
        if (retryAfter) {
            // A wait of 8 seconds is served in full; 9 ends the call instead of being cut to 8,
            // since asking earlier would ignore the service's request.
            if (*retryAfter <= longestWait) return *retryAfter;
            return std::nullopt;
        }
        return powerOfTwo(attempts);
    }
    if (status >= 400 && status <= 499) return std::nullopt;
    // What remains, such as status 0 and the 5xx codes other than 503, is retried with the
    // doubling wait.
    return powerOfTwo(attempts);
}

std::optional<double> ProviderRetry::retryAfter(std::optional<std::string_view> header, double now) {
    if (!header) return std::nullopt;
    std::string_view text = Ascii::trim(*header, Ascii::spaceAndTab);
    if (text.empty()) return std::nullopt;
    if (isDecimal(text)) {
        // from_chars reads without the user's locale; a value beyond the range
        // of a double (1e400) is refused like an infinite one.
        std::string_view digits = text.front() == '+' ? text.substr(1) : text;
        double value = 0;
        // from_chars takes a leading minus but no plus, which is why the plus was cut off; "-5"
        // parses here and is refused by its sign below.
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        if (!std::isfinite(value) || value < 0) return std::nullopt;
        return value;
    }
    if (auto date = parseHttpDate(text)) return std::max(0.0, *date - now);
    return std::nullopt;
}

std::optional<double> ProviderRetry::cooldown(int status, std::optional<double> retryAfter) {
    // The negated comparison turns away NaN together with zero and negative lengths.
    if ((status != 429 && status != 503) || !retryAfter || !(*retryAfter > 0)) return std::nullopt;
    // A pause of 120 stays 120; one of 7200 is held for 3600.
    return std::min(*retryAfter, longestCooldown);
}

}  // namespace orlen
