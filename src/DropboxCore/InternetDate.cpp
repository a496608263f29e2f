/*
 * Reads a timestamp by position: the separators are checked at fixed indexes, each field is read
 * at its known offset, and <chrono> judges whether the day exists. Any failure gives nullopt.
 */
#include "DropboxCore/InternetDate.hpp"

#include <chrono>

namespace orlen {

namespace {

// `count` decimal digits at `at`, or -1.
int digitsOf(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

// Twenty characters is the shortest accepted form, nineteen for date and time plus "Z". Testing
// the size first keeps the fixed indexes in bounds.
std::optional<double> InternetDate::parse(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS then Z or ±HH:MM.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    int year = digitsOf(text, 0, 4), month = digitsOf(text, 5, 2), day = digitsOf(text, 8, 2);
    int hour = digitsOf(text, 11, 2), minute = digitsOf(text, 14, 2), second = digitsOf(text, 17, 2);
    // The -1 from digitsOf fails each of these tests. Month and day need no upper bound here,
    // because date.ok() later refuses month 13 or 30 February. A leap second written as :60 is
    // refused.
    if (year < 0 || month < 1 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59)
        return std::nullopt;
    int offset = 0;
    std::string_view zone = text.substr(19);
    if (zone == "Z") {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int hours = digitsOf(zone, 1, 2), minutes = digitsOf(zone, 4, 2);
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
        // The offset is how far local time runs ahead of UTC, so the result subtracts it:
        // 12:30:05+01:00 gives 3600 and reads as 11:30:05 UTC.
        offset = (hours * 3600 + minutes * 60) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    using namespace std::chrono;
    year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                        std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return std::nullopt;
    double days = static_cast<double>(sys_days{date}.time_since_epoch().count());
    return days * 86400.0 + hour * 3600.0 + minute * 60.0 + second - offset;
}

}  // namespace orlen
