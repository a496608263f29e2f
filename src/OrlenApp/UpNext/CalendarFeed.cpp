#include "UpNext/CalendarFeed.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ChannelKeys/UrlParts.hpp"
#include "Core/Sha256.hpp"
#include "I18n/CharacterClass.hpp"
#include "I18n/WhiteSpace.hpp"

namespace orlen {

using namespace std::string_view_literals;

namespace {

// The bytes appendText looks at: "\\", ",", ";", the C0 controls but the
// tab, DEL, and 0xC2, the lead byte of the C1 controls.
constexpr std::array<bool, 256> textSpecials = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = c != '\t';
    for (unsigned char c : {'\\', ',', ';', '\x7f', '\xc2'}) table[c] = true;
    return table;
}();

// Appends `value` as a text value: "\\", "," and ";" escaped with a
// backslash and line feeds as "\\n", then carriage returns, the other C0
// controls but the tab, DEL and the C1 controls (U+0080 to U+009F) dropped:
// none of them may stand in a property value. Runs of plain bytes are copied
// whole.
void appendText(std::string& out, std::string_view value) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (!textSpecials[c]) continue;
        const bool c1 = c == 0xc2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(value[i + 1]) <= 0x9f;
        if (c == 0xc2 && !c1) continue;
        out.append(value.substr(run, i - run));
        if (c == '\\' || c == ',' || c == ';') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n"sv;
        } else if (c1) {
            ++i;
        }
        run = i + 1;
    }
    out.append(value.substr(run));
}

// Appends one line with its CR LF.
void line(std::string& out, std::string_view name, std::string_view value) {
    out.append(name);
    out.append(value);
    out += "\r\n"sv;
}

// Letters, marks, numbers, "-", "@" and "." kept; white space as "-"; the
// rest (and bytes that are no UTF-8) dropped.
std::string idSafe(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    std::size_t run = 0;  // the start of the kept ASCII bytes before `pos`
    for (std::size_t pos = 0; pos < key.size();) {
        const auto byte = static_cast<unsigned char>(key[pos]);
        if (byte < 0x80 && (byte == '-' || byte == '@' || byte == '.' || unicode::isAlphanumeric(byte))) {
            ++pos;
            continue;
        }
        out.append(key.substr(run, pos - run));
        const std::size_t start = pos;
        const char32_t c = unicode::nextCodePoint(key, pos);
        if (c != U'\uFFFD' && unicode::isAlphanumeric(c))
            out.append(key.substr(start, pos - start));
        else if (unicode::isWhiteSpace(c))
            out += '-';
        run = pos;
    }
    out.append(key.substr(run));
    return out;
}

std::string calendarDescription(const TVmaze::Credits& credits) {
    return "New episodes of the shows your family follows in Orlen Player. Episode dates from TVmaze (" +
           credits.siteURL + "), licensed CC BY-SA 4.0 (" + credits.licenseURL + "). " + TVmaze::modificationNote;
}

// The description's credit for a TVmaze episode, escaped: timed and untimed.
struct Credit {
    std::string timed, untimed;
    explicit Credit(const TVmaze::Credits& credits) {
        const std::string lead = " Date from TVmaze (" + credits.siteURL + "), licensed CC BY-SA 4.0 (" +
                                 credits.licenseURL + "). ";
        appendText(timed, lead + "Time shown in your time zone.");
        appendText(untimed, lead + "Date as published.");
    }
};

// "S2 E5", "S2 Special" (ScheduledEpisode::code, written in place: digits
// and letters, nothing to escape).
void appendCode(std::string& out, const ScheduledEpisode& episode) {
    out += 'S';
    out += std::to_string(episode.season);
    if (episode.number) {
        out += " E"sv;
        out += std::to_string(*episode.number);
    } else {
        out += " Special"sv;
    }
}

// The episode's where line (ScheduledEpisode::whereLine) escaped, a piece at
// a time; nothing without an outlet.
void appendWhere(std::string& out, const ScheduledEpisode& episode) {
    if (!episode.outlet || episode.outlet->empty()) return;
    out += episode.isBroadcast ? "airs on "sv : "on "sv;
    appendText(out, *episode.outlet);
    if (episode.isBroadcast && episode.country) {
        out += " in "sv;
        appendText(out, *episode.country);
    }
}

// What every event of one show shares: the summary's start and the
// description's channel, escaped once.
struct ShowLines {
    std::string summary;  // "SUMMARY:<name> "
    std::string channel;  // "\\, watched on <channel>. Open it in Orlen Player from Up Next."
    ShowLines(const FollowedShow& show, std::string_view channelName) {
        summary = "SUMMARY:";
        appendText(summary, show.name);
        summary += ' ';
        channel = "\\, watched on ";
        appendText(channel, channelName);
        channel += ". Open it in Orlen Player from Up Next."sv;
    }
};

void appendSummary(std::string& out, const ShowLines& show, const ScheduledEpisode& episode) {
    out += show.summary;
    appendCode(out, episode);
    if (!episode.name.empty()) {
        out += " \u2022 "sv;
        appendText(out, episode.name);
    }
    out += "\r\n"sv;
}

void appendDescription(std::string& out, const ScheduledEpisode& episode, const ShowLines& show,
                       const Credit& credit) {
    const std::size_t start = out.size();
    out += "DESCRIPTION:New episode "sv;
    appendWhere(out, episode);
    if (out.size() == start + 24) out.pop_back();  // no where line: "New episode\\, watched on"
    out += show.channel;
    if (episode.source == "tvmaze") out += episode.instant ? credit.timed : credit.untimed;
    out += "\r\n"sv;
}

}  // namespace

std::string CalendarFeed::text(std::string_view value) {
    std::string out;
    appendText(out, value);
    return out;
}

namespace {

// `value` in exactly `width` ASCII digits (the lowest ones).
void digits(std::string& out, long long value, int width) {
    char text[20];
    for (int i = width - 1; i >= 0; --i, value /= 10) text[i] = static_cast<char>('0' + (value % 10 + 10) % 10);
    out.append(text, static_cast<std::size_t>(width));
}

void date(std::string& out, int year, int month, int day) {
    digits(out, year, year > 9999 ? 5 : 4);
    digits(out, month, 2);
    digits(out, day, 2);
}

// "yyyyMMdd'T'HHmmss'Z'" of `at` in UTC.
void appendStamp(std::string& out, double at) {
    using namespace std::chrono;
    const auto seconds = sys_seconds(duration_cast<std::chrono::seconds>(duration<double>(std::floor(at))));
    const auto day = floor<days>(seconds);
    const year_month_day ymd{day};
    const hh_mm_ss time{seconds - day};
    date(out, static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
         static_cast<int>(static_cast<unsigned>(ymd.day())));
    out += 'T';
    digits(out, time.hours().count(), 2);
    digits(out, time.minutes().count(), 2);
    digits(out, time.seconds().count(), 2);
    out += 'Z';
}

// "yyyyMMdd" of the day holding `at` in `days`' zone.
void appendDay(std::string& out, double at, const LocalDays& days) {
    using namespace std::chrono;
    const auto wall = days.calendar().wall(unicode::Instant(duration_cast<nanoseconds>(duration<double>(at))));
    date(out, wall.year, wall.month, wall.day);
}

// Appends the episode's event key (CalendarFeed::eventKey).
void appendEventKey(std::string& out, std::int64_t tmdbID, const ScheduledEpisode& episode, const LocalDays& days) {
    out += "orlen-"sv;
    out += std::to_string(tmdbID);
    out += "-s"sv;
    out += std::to_string(episode.season);
    if (episode.number) {
        out += 'e';
        out += std::to_string(*episode.number);
        return;  // letters, digits and "-" only: nothing to clean
    }
    std::string key = "special-";
    appendDay(key, episode.day, days);
    key += '-';
    key.append(Sha256::hex(episode.name), 0, 12);
    key += '-';
    for (char c : TVmaze::normalize(episode.name)) key += c == ' ' ? '-' : c;
    out += idSafe(key);
}

// The DTSTART and DTEND lines of all-day events by the start of their day,
// each day worked out once: a feed's events fall on a few tens of days. An
// empty text for a day without a following one (no event is written).
class AllDayLines {
public:
    explicit AllDayLines(const LocalDays& days) : days_(days) {}

    const std::string& of(double day) {
        auto [entry, added] = lines_.try_emplace(day);
        if (!added) return entry->second;
        auto following = days_.addDays(day, 1);
        if (!following) return entry->second;
        std::string& text = entry->second;
        text = "DTSTART;VALUE=DATE:";
        appendDay(text, day, days_);
        text += "\r\nDTEND;VALUE=DATE:"sv;
        appendDay(text, *following, days_);
        text += "\r\n"sv;
        return text;
    }

private:
    const LocalDays& days_;
    std::unordered_map<double, std::string> lines_;
};

}  // namespace

std::string CalendarFeed::folded(std::string_view text) {
    constexpr std::size_t limit = 75;  // octets of a line, its CR LF aside
    std::string out;
    out.reserve(text.size() + text.size() / 24);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n"sv, start);
        const bool ended = end != std::string_view::npos;
        if (!ended) end = text.size();
        std::size_t at = start;
        for (std::size_t room = limit; end - at > room; room = limit - 1) {
            // A cut before a UTF-8 continuation byte moves back to the start
            // of its character (at most three bytes: bytes that are no
            // UTF-8 are cut where they fall).
            std::size_t cut = at + room;
            for (int back = 0; back < 3 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80; ++back) --cut;
            out.append(text.substr(at, cut - at));
            out += "\r\n "sv;
            at = cut;
        }
        out.append(text.substr(at, end - at));
        if (ended) out += "\r\n"sv;
        start = ended ? end + 2 : end;
    }
    return out;
}

std::string CalendarFeed::stampForm(double at) {
    std::string out;
    appendStamp(out, at);
    return out;
}

std::string CalendarFeed::dayForm(double at, const LocalDays& days) {
    std::string out;
    appendDay(out, at, days);
    return out;
}

std::string CalendarFeed::eventKey(std::int64_t tmdbID, const ScheduledEpisode& episode, const LocalDays& days) {
    std::string key;
    appendEventKey(key, tmdbID, episode, days);
    return key;
}

std::string CalendarFeed::ics(const std::vector<FollowedShow>& shows, double now,
                              const WatchTick::ChannelOf& channelOf, const TVmaze::Credits& credits) {
    const LocalDays days;
    const std::string stamp = "DTSTAMP:" + stampForm(now) + "\r\n";
    const Credit credit(credits);
    std::string out;
    // An event takes some 500 bytes and the show's name: the text is made
    // in one piece for the episodes the shows may have.
    std::size_t expected = 1024;
    for (const auto& show : shows)
        expected += ((show.airings ? show.airings->size() : 0) + 2) * (512 + show.name.size());
    out.reserve(expected);
    line(out, "BEGIN:VCALENDAR", "");
    line(out, "VERSION:2.0", "");
    line(out, "PRODID:", productID);
    line(out, "CALSCALE:GREGORIAN", "");
    line(out, "X-WR-CALNAME:", calendarName);
    line(out, "X-WR-CALDESC:", text(calendarDescription(credits)));
    AllDayLines allDay(days);
    std::string key;  // one event's key, then its whole id
    // The show's ids one after the other, and where each stands.
    std::string ids;
    std::vector<std::pair<std::size_t, std::size_t>> used;
    for (const auto& show : shows) {
        std::optional<Channel> channel = channelOf ? channelOf(show.channelID) : std::nullopt;
        const ShowLines lines(show, channel ? channel->name : show.channelID);
        const FollowedShow::Schedule schedule = show.schedule(now, days);
        ids.clear();
        used.clear();
        auto event = [&](const ScheduledEpisode& episode) {
            key.clear();
            appendEventKey(key, show.tmdbID, episode, days);
            key += '@';
            key += std::string_view(eventDomain);
            // A show has tens of events: a look through its ids beats a set.
            for (auto [at, size] : used)
                if (std::string_view(ids).substr(at, size) == key) return;
            used.emplace_back(ids.size(), key.size());
            ids += key;
            const std::size_t begin = out.size();
            out += "BEGIN:VEVENT\r\nUID:"sv;
            out += key;
            out += "\r\n"sv;
            out += stamp;
            if (episode.instant) {
                out += "DTSTART:"sv;
                appendStamp(out, *episode.instant);
                out += "\r\n"sv;
            } else {
                const std::string& dates = allDay.of(episode.day);
                if (dates.empty()) {
                    out.resize(begin);
                    return;
                }
                out += dates;
            }
            appendSummary(out, lines, episode);
            appendDescription(out, episode, lines, credit);
            out += "CATEGORIES:Orlen Player\r\nTRANSP:TRANSPARENT\r\nEND:VEVENT\r\n"sv;
        };
        if (schedule.latest) event(*schedule.latest);
        for (const auto& episode : schedule.upcoming) event(episode);
    }
    line(out, "END:VCALENDAR", "");
    return folded(out);
}

std::optional<std::string> CalendarFeed::calendarURL(std::int64_t port, std::string_view host) {
    if (port < 1) return std::nullopt;
    std::string address = "webcal://" + std::string(host) + ":" + std::to_string(port) + path;
    auto parts = UrlParts::parse(address);
    if (!parts || !parts->host || parts->host->empty() || !parts->port) return std::nullopt;
    return address;
}

}  // namespace orlen
