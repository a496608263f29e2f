#pragma once
// The release calendar: the coming and latest aired episodes of the followed
// shows as one iCalendar (2.0) text that calendar programs on the home
// network subscribe to at "webcal://<host>:<port>/upnext.ics".
//
// Lines end in CR LF, the last one too, and one longer than 75 octets is
// folded as RFC 5545 has it: CR LF and a blank before each further piece of
// at most 74 octets, never inside a UTF-8 sequence. The feed is a plain
// published calendar that programs subscribe to, not a scheduling message:
// it carries no METHOD, so readers hold it to RFC 5545 alone (iTIP's
// PUBLISH would ask every event for an ORGANIZER). Free text is
// escaped ("\" first, then "," and ";", then line feeds as "\n"), and what
// the shows' names bring from outside cannot start a line or a property of
// its own: carriage returns and every other control character but the tab are
// dropped from text values, and an event id keeps only letters, digits, "-",
// "@" and "." (white space as "-").
//
// Dates: the stamp form "yyyyMMdd'T'HHmmss'Z'" in UTC, the day form
// "yyyyMMdd" in the host's current zone, both Gregorian with ASCII digits
// whatever the user's locale. Pure: the clock, the zone and the catalogue come
// in as arguments.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MediaMetadata/TVmaze.hpp"
#include "UpNext/FollowedShow.hpp"
#include "UpNext/LocalDays.hpp"
#include "UpNext/WatchTick.hpp"

namespace orlen {

struct CalendarFeed {
    static constexpr const char* path = "/upnext.ics";
    // What follows "@" in every event id.
    static constexpr const char* eventDomain = "upnext.orlenplayer.marivone";
    static constexpr const char* productID = "-//Marivone//Orlen Player//EN";
    static constexpr const char* calendarName = "Orlen Up Next";

    // The whole feed for `shows` in their order, stamped `now` (seconds since
    // 1970): per show its latest aired episode, then its coming ones, each
    // event id once. `channelOf` names the shows' channels (an unknown id is
    // written as it is); `credits` are TVmaze's addresses.
    static std::string ics(const std::vector<FollowedShow>& shows, double now, const WatchTick::ChannelOf& channelOf,
                           const TVmaze::Credits& credits);

    // A text value as the feed writes it (escaped, then cleaned of controls).
    static std::string text(std::string_view value);
    // The key of an episode's event id: "orlen-<tmdb>-s<season>e<number>", or
    // for an episode without a number "orlen-<tmdb>-s<season>special-<day>-",
    // the first 12 hex digits of the SHA-256 of its name as it came, "-" and
    // that name normalised with blanks as "-"; cleaned as ids are. Two
    // specials of a day whose names differ only in what normalising drops
    // are two events, and an airing keeps its id from one feed to the next.
    static std::string eventKey(std::int64_t tmdbID, const ScheduledEpisode& episode, const LocalDays& days);
    // `text` with every line longer than 75 octets folded (lines end in CR
    // LF; a final piece without one is a line too).
    static std::string folded(std::string_view text);
    static std::string stampForm(double at);
    static std::string dayForm(double at, const LocalDays& days);

    // "webcal://<host>:<port>/upnext.ics"; none for a port below 1 or an
    // address that does not read.
    static std::optional<std::string> calendarURL(std::int64_t port, std::string_view host);
};

}  // namespace orlen
