#include "UpNext/CalendarFeed.hpp"

#include <set>

#include "ChannelKeys/UrlParts.hpp"
#include "I18n/CharacterClass.hpp"
#include "I18n/WhiteSpace.hpp"

namespace orlen {

namespace {

// A byte string kept in order: the CR LF after every line is added here.
struct Lines {
    std::string out;
    void add(std::string_view line) {
        out += line;
        out += "\r\n";
    }
};

std::string escaped(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 8);
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case ',': out += "\\,"; break;
            case ';': out += "\\;"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out;
}

// Without carriage returns, the other C0 controls but the tab, DEL and the C1
// controls (U+0080 to U+009F): none of them may stand in a property value.
std::string withoutControls(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7f) continue;
        if (c == 0xc2 && i + 1 < value.size()) {
            const auto next = static_cast<unsigned char>(value[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                ++i;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

// Letters, marks, numbers, "-", "@" and "." kept; white space as "-"; the
// rest (and bytes that are no UTF-8) dropped.
std::string idSafe(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (std::size_t pos = 0; pos < key.size();) {
        const std::size_t start = pos;
        const char32_t c = unicode::nextCodePoint(key, pos);
        if (c == U'-' || c == U'@' || c == U'.' || (c != U'\uFFFD' && unicode::isAlphanumeric(c)))
            out.append(key.substr(start, pos - start));
        else if (unicode::isWhiteSpace(c))
            out += '-';
    }
    return out;
}

std::string calendarDescription(const TVmaze::Credits& credits) {
    return "New episodes of the shows your family follows in Orlen Player. Episode dates from TVmaze (" +
           credits.siteURL + "), licensed CC BY-SA 4.0 (" + credits.licenseURL + "). " + TVmaze::modificationNote;
}

std::string summary(const FollowedShow& show, const ScheduledEpisode& episode) {
    std::string text = show.name + " " + episode.code();
    if (!episode.name.empty()) text += " \u2022 " + episode.name;
    return text;
}

std::string description(const ScheduledEpisode& episode, const std::string& channelName,
                        const TVmaze::Credits& credits) {
    const std::string where = episode.whereLine();
    std::string text = where.empty() ? "New episode, watched on " + channelName + "."
                                     : "New episode " + where + ", watched on " + channelName + ".";
    text += " Open it in Orlen Player from Up Next.";
    if (episode.source == "tvmaze") {
        text += " Date from TVmaze (" + credits.siteURL + "), licensed CC BY-SA 4.0 (" + credits.licenseURL + "). ";
        text += episode.instant ? "Time shown in your time zone." : "Date as published.";
    }
    return text;
}

}  // namespace

std::string CalendarFeed::text(std::string_view value) { return withoutControls(escaped(value)); }

std::string CalendarFeed::stampForm(double at) {
    std::string out;
    for (char c : utcStamp(at))
        if (c != '-' && c != ':') out += c;
    return out;
}

std::string CalendarFeed::dayForm(double at, const LocalDays& days) {
    std::string out;
    for (char c : days.isoDate(at))
        if (c != '-') out += c;
    return out;
}

std::string CalendarFeed::eventKey(std::int64_t tmdbID, const ScheduledEpisode& episode, const LocalDays& days) {
    std::string key = "orlen-" + std::to_string(tmdbID) + "-s" + std::to_string(episode.season);
    if (episode.number) {
        key += "e" + std::to_string(*episode.number);
    } else {
        std::string name = TVmaze::normalize(episode.name);
        for (char& c : name)
            if (c == ' ') c = '-';
        key += "special-" + dayForm(episode.day, days) + "-" + name;
    }
    return idSafe(key);
}

std::string CalendarFeed::ics(const std::vector<FollowedShow>& shows, double now,
                              const WatchTick::ChannelOf& channelOf, const TVmaze::Credits& credits) {
    const LocalDays days;
    const std::string stamp = stampForm(now);
    Lines feed;
    feed.add("BEGIN:VCALENDAR");
    feed.add("VERSION:2.0");
    feed.add(std::string("PRODID:") + productID);
    feed.add("CALSCALE:GREGORIAN");
    feed.add("METHOD:PUBLISH");
    feed.add(std::string("X-WR-CALNAME:") + calendarName);
    feed.add("X-WR-CALDESC:" + text(calendarDescription(credits)));
    for (const auto& show : shows) {
        std::optional<Channel> channel = channelOf ? channelOf(show.channelID) : std::nullopt;
        const std::string channelName = channel ? channel->name : show.channelID;
        std::vector<ScheduledEpisode> episodes = show.upcomingEpisodes(now);
        if (auto latest = show.latestAired(now)) episodes.insert(episodes.begin(), std::move(*latest));
        std::set<std::string> used;
        for (const auto& episode : episodes) {
            const std::string id = eventKey(show.tmdbID, episode, days) + "@" + eventDomain;
            if (!used.insert(id).second) continue;
            Lines event;
            event.add("BEGIN:VEVENT");
            event.add("UID:" + id);
            event.add("DTSTAMP:" + stamp);
            if (episode.instant) {
                event.add("DTSTART:" + stampForm(*episode.instant));
            } else {
                auto following = days.addDays(episode.day, 1);
                if (!following) continue;
                event.add("DTSTART;VALUE=DATE:" + dayForm(episode.day, days));
                event.add("DTEND;VALUE=DATE:" + dayForm(*following, days));
            }
            event.add("SUMMARY:" + text(summary(show, episode)));
            event.add("DESCRIPTION:" + text(description(episode, channelName, credits)));
            event.add("CATEGORIES:Orlen Player");
            event.add("TRANSP:TRANSPARENT");
            event.add("END:VEVENT");
            feed.out += event.out;
        }
    }
    feed.add("END:VCALENDAR");
    return std::move(feed.out);
}

std::optional<std::string> CalendarFeed::calendarURL(std::int64_t port, std::string_view host) {
    if (port < 1) return std::nullopt;
    std::string address = "webcal://" + std::string(host) + ":" + std::to_string(port) + path;
    auto parts = UrlParts::parse(address);
    if (!parts || !parts->host || parts->host->empty() || !parts->port) return std::nullopt;
    return address;
}

}  // namespace orlen
