#include "UpNext/CalendarFeed.hpp"

#include <array>
#include <chrono>
#include <iterator>
#include <cmath>
#include <set>

#include "ChannelKeys/UrlParts.hpp"
#include "I18n/CharacterClass.hpp"
#include "I18n/WhiteSpace.hpp"

namespace orlen {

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
            out += "\\n";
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
    out += "\r\n";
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

void appendSummary(std::string& out, const FollowedShow& show, const ScheduledEpisode& episode) {
    out += "SUMMARY:";
    appendText(out, show.name);
    out += ' ';
    appendText(out, episode.code());
    if (!episode.name.empty()) {
        out += " \u2022 ";
        appendText(out, episode.name);
    }
    out += "\r\n";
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

void appendDescription(std::string& out, const ScheduledEpisode& episode, const std::string& channelName,
                       const Credit& credit) {
    out += "DESCRIPTION:";
    const std::string where = episode.whereLine();
    if (where.empty()) {
        out += "New episode\\, watched on ";
    } else {
        out += "New episode ";
        appendText(out, where);
        out += "\\, watched on ";
    }
    appendText(out, channelName);
    out += ". Open it in Orlen Player from Up Next.";
    if (episode.source == "tvmaze") out += episode.instant ? credit.timed : credit.untimed;
    out += "\r\n";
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

}  // namespace

std::string CalendarFeed::stampForm(double at) {
    using namespace std::chrono;
    const auto seconds = sys_seconds(duration_cast<std::chrono::seconds>(duration<double>(std::floor(at))));
    const auto day = floor<days>(seconds);
    const year_month_day ymd{day};
    const hh_mm_ss time{seconds - day};
    std::string out;
    out.reserve(16);
    date(out, static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
         static_cast<int>(static_cast<unsigned>(ymd.day())));
    out += 'T';
    digits(out, time.hours().count(), 2);
    digits(out, time.minutes().count(), 2);
    digits(out, time.seconds().count(), 2);
    out += 'Z';
    return out;
}

std::string CalendarFeed::dayForm(double at, const LocalDays& days) {
    using namespace std::chrono;
    const auto wall = days.calendar().wall(unicode::Instant(duration_cast<nanoseconds>(duration<double>(at))));
    std::string out;
    out.reserve(8);
    date(out, wall.year, wall.month, wall.day);
    return out;
}

std::string CalendarFeed::eventKey(std::int64_t tmdbID, const ScheduledEpisode& episode, const LocalDays& days) {
    std::string key;
    key.reserve(48);
    key += "orlen-";
    key += std::to_string(tmdbID);
    key += "-s";
    key += std::to_string(episode.season);
    if (episode.number) {
        key += 'e';
        key += std::to_string(*episode.number);
        return key;  // letters, digits and "-" only: nothing to clean
    }
    std::string name = TVmaze::normalize(episode.name);
    for (char& c : name)
        if (c == ' ') c = '-';
    key += "special-" + dayForm(episode.day, days) + "-" + name;
    return idSafe(key);
}

std::string CalendarFeed::ics(const std::vector<FollowedShow>& shows, double now,
                              const WatchTick::ChannelOf& channelOf, const TVmaze::Credits& credits) {
    const LocalDays days;
    const std::string stamp = stampForm(now);
    const Credit credit(credits);
    std::string out;
    out.reserve(1024 + shows.size() * 4096);
    line(out, "BEGIN:VCALENDAR", "");
    line(out, "VERSION:2.0", "");
    line(out, "PRODID:", productID);
    line(out, "CALSCALE:GREGORIAN", "");
    line(out, "METHOD:PUBLISH", "");
    line(out, "X-WR-CALNAME:", calendarName);
    line(out, "X-WR-CALDESC:", text(calendarDescription(credits)));
    for (const auto& show : shows) {
        std::optional<Channel> channel = channelOf ? channelOf(show.channelID) : std::nullopt;
        const std::string channelName = channel ? channel->name : show.channelID;
        FollowedShow::Schedule schedule = show.schedule(now, days);
        std::vector<ScheduledEpisode> episodes;
        episodes.reserve(schedule.upcoming.size() + 1);
        if (schedule.latest) episodes.push_back(std::move(*schedule.latest));
        std::move(schedule.upcoming.begin(), schedule.upcoming.end(), std::back_inserter(episodes));
        std::set<std::string> used;
        for (const auto& episode : episodes) {
            std::string id = eventKey(show.tmdbID, episode, days) + "@" + eventDomain;
            if (!used.insert(id).second) continue;
            const std::size_t begin = out.size();
            line(out, "BEGIN:VEVENT", "");
            line(out, "UID:", id);
            line(out, "DTSTAMP:", stamp);
            if (episode.instant) {
                line(out, "DTSTART:", stampForm(*episode.instant));
            } else {
                auto following = days.addDays(episode.day, 1);
                if (!following) {
                    out.resize(begin);
                    continue;
                }
                line(out, "DTSTART;VALUE=DATE:", dayForm(episode.day, days));
                line(out, "DTEND;VALUE=DATE:", dayForm(*following, days));
            }
            appendSummary(out, show, episode);
            appendDescription(out, episode, channelName, credit);
            out += "CATEGORIES:Orlen Player\r\nTRANSP:TRANSPARENT\r\nEND:VEVENT\r\n";
        }
    }
    line(out, "END:VCALENDAR", "");
    return out;
}

std::optional<std::string> CalendarFeed::calendarURL(std::int64_t port, std::string_view host) {
    if (port < 1) return std::nullopt;
    std::string address = "webcal://" + std::string(host) + ":" + std::to_string(port) + path;
    auto parts = UrlParts::parse(address);
    if (!parts || !parts->host || parts->host->empty() || !parts->port) return std::nullopt;
    return address;
}

}  // namespace orlen
