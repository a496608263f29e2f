#include "QXMenuKit/QXTime.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "I18n/CaseMapping.hpp"
#include "I18n/WhiteSpace.hpp"

namespace qx::QXTime {

namespace {

// Lower-cased text without white space (category Z, tab, line breaks, NEL)
// and without full stops. `lower` gives valid UTF-8.
std::string squeezed(std::string_view text) {
    std::string lowered = orlen::unicode::lower(text);
    std::string out;
    out.reserve(lowered.size());
    for (std::size_t i = 0; i < lowered.size();) {
        auto lead = static_cast<unsigned char>(lowered[i]);
        std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        n = std::min(n, lowered.size() - i);
        char32_t c = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(lowered[i + k]) & 0x3F);
        if (c != U'.' && !orlen::unicode::isWhiteSpace(c)) out.append(lowered, i, n);
        i += n;
    }
    return out;
}

// One or two ASCII digits, nothing else.
std::optional<int> digits(std::string_view part) {
    if (part.empty() || part.size() > 2) return std::nullopt;
    int value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

std::optional<int> parse(std::string_view text) {
    std::string s = squeezed(text);
    if (s.empty()) return std::nullopt;
    if (s == "noon") return 720;
    if (s == "midnight") return 0;
    char mark = 0;
    std::string_view rest = s;
    if (endsWith(rest, "am") || endsWith(rest, "pm")) {
        mark = rest[rest.size() - 2];
        rest.remove_suffix(2);
    } else if (endsWith(rest, "a") || endsWith(rest, "p")) {
        mark = rest.back();
        rest.remove_suffix(1);
    }
    std::string_view hourPart, minutePart;
    if (auto colon = rest.find(':'); colon != std::string_view::npos) {
        hourPart = rest.substr(0, colon);
        minutePart = rest.substr(colon + 1);
    } else if (rest.size() >= 3) {
        hourPart = rest.substr(0, rest.size() - 2);
        minutePart = rest.substr(rest.size() - 2);
    } else {
        hourPart = rest;
        minutePart = "0";
    }
    auto hour = digits(hourPart), minute = digits(minutePart);
    if (!hour || !minute || *minute > 59) return std::nullopt;
    int h = *hour;
    if (mark) {
        if (h < 1 || h > 12) return std::nullopt;
        if (mark == 'p' && h != 12) h += 12;
        if (mark == 'a' && h == 12) h = 0;
    } else if (h > 23) {
        return std::nullopt;
    }
    return h * 60 + *minute;
}

std::string format(int minutes) {
    int h = (minutes / 60) % 24;
    int shown = h % 12 == 0 ? 12 : h % 12;
    std::string out = std::to_string(shown);
    if (minutes % 60 != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ":%02d", minutes % 60);
        out += buf;
    }
    out += h < 12 ? "am" : "pm";
    return out;
}

std::string formatDate(QXInstant at, const QXCalendar& calendar, std::string_view locale) {
    return calendar.formatSkeleton(at, "MMMdyyyy", locale);
}

std::string describe(QXInstant at, const QXCalendar& calendar) {
    auto w = calendar.wall(at);
    return formatDate(at, calendar, "en_US") + " " + format(w.hour * 60 + w.minute);
}

namespace {

// combine() for a day whose start and date are already known.
std::optional<QXInstant> combineOn(QXInstant start, const orlen::unicode::WallTime& d, int minutes,
                                   const QXCalendar& calendar, bool preferLater) {
    if (minutes < 0 || minutes > 1439) return std::nullopt;
    auto found = calendar.exact(d.year, d.month, d.day, minutes / 60, minutes % 60, 0,
                                preferLater ? orlen::unicode::RepeatedTime::last : orlen::unicode::RepeatedTime::first);
    // The search runs forward from just before the day's start, and the
    // answer must read back as the same day and time.
    if (!found || *found < start - std::chrono::seconds{1}) return std::nullopt;
    auto w = calendar.wall(*found);
    if (w.year != d.year || w.month != d.month || w.day != d.day || w.hour * 60 + w.minute != minutes)
        return std::nullopt;
    return found;
}

}  // namespace

std::optional<QXInstant> combine(QXInstant day, int minutes, const QXCalendar& calendar, bool preferLater) {
    if (minutes < 0 || minutes > 1439) return std::nullopt;
    QXInstant start = calendar.startOfDay(day);
    return combineOn(start, calendar.wall(start), minutes, calendar, preferLater);
}

QXInstant keepTime(std::optional<QXInstant> source, QXInstant onDay, const QXCalendar& calendar) {
    if (!source) return calendar.startOfDay(onDay);
    if (calendar.sameDay(*source, onDay)) return *source;
    auto w = calendar.wall(*source);
    if (auto at = combine(onDay, w.hour * 60 + w.minute, calendar, false))
        return *at + std::chrono::seconds{w.second} + std::chrono::nanoseconds{w.nanosecond};
    auto d = calendar.wall(onDay);
    if (auto moved = calendar.lenient(d.year, d.month, d.day, w.hour, w.minute, w.second)) return *moved;
    return calendar.startOfDay(onDay);
}

std::vector<Slot> slots(QXInstant day, const QXCalendar& calendar, int step, int lo, int hi,
                        std::optional<QXInstantRange> within) {
    std::vector<Slot> out;
    if (step < 1) return out;
    int bound = std::max(lo, 0);
    int last = std::min(hi, 1439);
    std::vector<std::pair<QXInstant, int>> pairs;
    const QXInstant start = calendar.startOfDay(day);
    const auto date = calendar.wall(start);
    for (int m = (bound + step - 1) / step * step; m <= last; m += step) {
        auto first = combineOn(start, date, m, calendar, false);
        if (!first) continue;
        pairs.emplace_back(*first, m);
        auto later = combineOn(start, date, m, calendar, true);
        if (later && *later != *first) pairs.emplace_back(*later, m);
    }
    if (within)
        std::erase_if(pairs, [&](const auto& p) { return !within->contains(p.first); });
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::map<int, int> count;
    for (const auto& p : pairs) ++count[p.second];
    out.reserve(pairs.size());
    // A day has few offsets: name each once (a formatter is costly to make).
    std::map<int, std::string> names;
    for (const auto& [at, m] : pairs) {
        std::string label = format(m);
        if (count[m] > 1) {
            int offset = calendar.offsetSeconds(at);
            auto name = names.find(offset);
            if (name == names.end()) name = names.emplace(offset, calendar.abbreviation(at)).first;
            const std::string& zone = name->second;
            if (!zone.empty()) label += " " + zone;
        }
        out.push_back(Slot{at, m, std::move(label)});
    }
    return out;
}

}  // namespace qx::QXTime
