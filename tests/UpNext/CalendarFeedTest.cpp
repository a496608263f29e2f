// The release calendar: the feed's bytes, its event ids, escaping, folding
// and what outside names may not do to it, read back by libical and
// python3-icalendar;
// the route through a real library server on loopback with the store in
// fixtures and normal mode; the subscription address.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>

#include "CalendarReaders.hpp"
#include "Support/SupportSettings.hpp"
#include "support/LoopbackGet.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "MediaLibrary/LibraryStore.hpp"
#include "MediaServe/MeshNode.hpp"
#include "Platform/ComputerName.hpp"
#include "I18n/Utf8.hpp"
#include "UpNext/CalendarFeed.hpp"
#include "UpNextFixture.hpp"
#include "support/EnvScope.hpp"
#include "support/IcuLocaleScope.hpp"

namespace orlen::upnexttest {
namespace {

using namespace std::string_view_literals;
using test::bodyOf;
using test::rawGet;

// The fixed "now" for the tests that name no other time. Its last twenty seconds show in the feed:
// 1'781'000'000 is written as DTSTAMP:20260609T101320Z.
constexpr double june = 1'781'000'000.0;  // 2026-06-09, 10:13 UTC
// The tail of each event id. It is a plain pointer, so an expression that starts with a literal
// needs std::string(domain) before the first +; two character pointers cannot be added.
constexpr const char* domain = "@upnext.orlenplayer.marivone";

const TVmaze::Credits credits{"https://www.tvmaze.com/", "https://creativecommons.org/licenses/by-sa/4.0/"};

// The channel look-up handed to the feed. An unknown id gives nullopt, and the description then
// shows the id itself, as the Quiet show does with "watched on site-1a2b3c4d".
std::optional<Channel> builtin(const std::string& id) {
    for (const auto& c : ChannelCatalog::builtin())
        if (c.id == id) return c;
    return std::nullopt;
}

// An airing with a date but no airstamp, which the feed writes as an all-day event. It has no
// outlet, so the description says just "New episode" before where it is watched. An absent number
// makes it a special.
TVmazeAiring untimed(std::int64_t season, std::optional<std::int64_t> number, std::string name, std::string date) {
    TVmazeAiring a;
    a.season = season;
    a.number = number;
    a.name = std::move(name);
    a.airDate = std::move(date);
    a.kind = TVmazeAiring::Kind::streaming;
    return a;
}

// An airing with a moment as well as a date. The date is worked out in the local time zone, so a
// test that depends on it must set TZ before it calls this.
TVmazeAiring timed(std::int64_t season, std::int64_t number, std::string name, double at) {
    TVmazeAiring a = untimed(season, number, std::move(name), LocalDays().isoDate(at));
    a.airstamp = utcStamp(at);
    a.hasTime = true;
    a.kind = TVmazeAiring::Kind::broadcast;
    a.outlet = "NHK";
    a.country = "JP";
    return a;
}

// A followed show with its schedule in place. The airings go in as given, unsorted and with their
// repeats, because ordering and removing doubles is what several tests ask of the feed.
FollowedShow show(std::int64_t id, std::string name, std::string channel, std::vector<TVmazeAiring> airings,
                  std::optional<TVmazeAiring> last = std::nullopt) {
    FollowedShow s;
    s.tmdbID = id;
    s.name = std::move(name);
    s.channelID = std::move(channel);
    s.addedHow = "search";
    s.scheduleOKAt = 1;
    s.airings = std::move(airings);
    s.lastAiring = std::move(last);
    return s;
}

std::string feed(const std::vector<FollowedShow>& shows, double now = june) {
    return CalendarFeed::ics(shows, now, builtin, credits);
}

// The lines of a feed split at CR LF, as they stand.
std::vector<std::string> physicalLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only the pair CR LF ends a line, so a lone CR or LF stays visible inside its line. After the
    // last pair, start must equal the length; anything left over is text without a line end and
    // fails the check.
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "the text does not end in CR LF";
    return lines;
}

// The text with its folds (CR LF and a blank) taken out.
std::string unfolded(std::string text) {
    // A fold is three octets, CR LF and one blank, and just that one blank goes. In the header
    // "Player." fills octet 75 exactly, so the next line starts with two blanks: the first is the
    // fold, the second belongs to the sentence.
    for (std::size_t at; (at = text.find("\r\n ")) != std::string::npos;) text.erase(at, 3);
    return text;
}

// The content lines of a feed, unfolded; each physical line must be at most 75
// octets and UTF-8 by itself (no fold cuts a character).
std::vector<std::string> linesOf(const std::string& text) {
    // The limits hold for the lines as sent, so they are checked before unfolding. Afterwards a
    // line may be far longer than 75 octets, which is why the callers can compare whole values.
    for (const auto& l : physicalLines(text)) {
        EXPECT_LE(l.size(), 75u) << l;
        EXPECT_TRUE(unicode::isValidUTF8(l)) << l;
    }
    return physicalLines(unfolded(text));
}

// The prefix is matched literally and the order is kept. "DTSTART" without a colon therefore finds
// both DTSTART:20260610T090000Z and DTSTART;VALUE=DATE:20260612.
std::vector<std::string> withPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.starts_with(prefix)) out.push_back(l);
    return out;
}

// No METHOD: a calendar to subscribe to, not an iTIP message.
const std::string header =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Marivone//Orlen Player//EN\r\nCALSCALE:GREGORIAN\r\n"
    "X-WR-CALNAME:Orlen Up Next\r\n"
    "X-WR-CALDESC:New episodes of the shows your family follows in Orlen Player.\r\n"
    "  Episode dates from TVmaze (https://www.tvmaze.com/)\\, licensed CC BY-SA 4\r\n"
    " .0 (https://creativecommons.org/licenses/by-sa/4.0/). Air times shown in y\r\n"
    " our time zone\\; dates as published.\r\n";

// The description is the sixth header line, although it takes four physical lines once folded. A
// calendar without events must still be a whole one that libical accepts.
TEST(CalendarFeed, NoShowsGiveTheSixHeaderLinesFoldedAndTheEnd) {
    EXPECT_EQ(feed({}), header + "END:VCALENDAR\r\n");
    const auto lib = readWithLibical(feed({}));
    EXPECT_EQ(lib.errors, 0) << lib.detail;
    EXPECT_TRUE(lib.restrictionsHold) << lib.detail;
}

TEST(CalendarFeed, EventsByteForByteAllDayTimedAndFromTMDB) {
    // UTC is set before the LocalDays is made, so that nine o'clock local time is also 090000Z in
    // the expected text.
    test::EnvScope zone("TZ", "UTC");
    LocalDays local;
    const double tomorrowNine = *local.atHour(june + 86400, 9);
    // Episode 5 is listed before episode 6 but airs two days later, so the expected feed turns
    // them round. Episode 6 has an empty name, and its summary ends after "S2 E6" with no bullet.
    auto dark = show(7, "Dark", "netflix", {untimed(2, 5, "Ghosts", "2026-06-12"), timed(2, 6, "", tomorrowNine)});
    FollowedShow tmdb;
    tmdb.tmdbID = 8;
    tmdb.name = "Quiet";
    tmdb.channelID = "site-1a2b3c4d";
    tmdb.addedHow = "search";
    // This show has no airings, just the next episode from TMDB. It still gives an all-day event,
    // but its description carries neither the TVmaze credit nor the closing sentence about dates
    // or times.
    tmdb.next = TMDBEpisode{1, 2, "Back", "2026-06-20", std::nullopt};
    const std::string text = feed({dark, tmdb});
    const std::string stamp = "DTSTAMP:20260609T101320Z\r\n";
    // The expected events are written unfolded, so folding is left to the length check below. An
    // all-day DTEND is the first day after the event: 20260612 ends at 20260613. The timed event
    // has no DTEND.
    const std::string events =
        "BEGIN:VEVENT\r\nUID:orlen-7-s2e6" + std::string(domain) + "\r\n" + stamp +
        "DTSTART:20260610T090000Z\r\n"
        "SUMMARY:Dark S2 E6\r\n"
        "DESCRIPTION:New episode airs on NHK in JP\\, watched on Netflix. Open it in Orlen Player from Up Next. "
        "Date from TVmaze (https://www.tvmaze.com/)\\, licensed CC BY-SA 4.0 "
        "(https://creativecommons.org/licenses/by-sa/4.0/). Time shown in your time zone.\r\n"
        "CATEGORIES:Orlen Player\r\nTRANSP:TRANSPARENT\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:orlen-7-s2e5" + domain + "\r\n" + stamp +
        "DTSTART;VALUE=DATE:20260612\r\nDTEND;VALUE=DATE:20260613\r\n"
        "SUMMARY:Dark S2 E5 \u2022 Ghosts\r\n"
        "DESCRIPTION:New episode\\, watched on Netflix. Open it in Orlen Player from Up Next. "
        "Date from TVmaze (https://www.tvmaze.com/)\\, licensed CC BY-SA 4.0 "
        "(https://creativecommons.org/licenses/by-sa/4.0/). Date as published.\r\n"
        "CATEGORIES:Orlen Player\r\nTRANSP:TRANSPARENT\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:orlen-8-s1e2" + domain + "\r\n" + stamp +
        "DTSTART;VALUE=DATE:20260620\r\nDTEND;VALUE=DATE:20260621\r\n"
        "SUMMARY:Quiet S1 E2 \u2022 Back\r\n"
        "DESCRIPTION:New episode\\, watched on site-1a2b3c4d. Open it in Orlen Player from Up Next.\r\n"
        "CATEGORIES:Orlen Player\r\nTRANSP:TRANSPARENT\r\nEND:VEVENT\r\n";
    EXPECT_EQ(unfolded(text), unfolded(header) + events + "END:VCALENDAR\r\n");
    // The count is 6 header lines, 9 for the timed event, 10 for each of the two all-day events
    // with their DTEND, and the closing line: 6 + 9 + 20 + 1 = 36.
    EXPECT_EQ(linesOf(text).size(), 36u);  // each at most 75 octets
    const auto lib = readWithLibical(text);
    EXPECT_EQ(lib.events, 3);
    EXPECT_TRUE(lib.restrictionsHold) << lib.detail;
}

TEST(CalendarFeed, TheLatestAiredComesFirstAndAnEpisodeStillUpcomingGivesOneEvent) {
    // Aired 30 minutes ago: both the latest aired and still upcoming.
    auto justAired = timed(1, 4, "Now", june - 1800);
    // Episode 4 aired after the stored last airing, episode 3, so it takes that place and episode
    // 3 drops out. Being in the upcoming list as well must not give it a second event.
    auto s = show(3, "Three", "hulu", {justAired, untimed(1, 5, "Next", "2026-06-16")},
                  untimed(1, 3, "Before", "2026-06-02"));
    auto uids = withPrefix(linesOf(feed({s})), "UID:");
    EXPECT_EQ(uids, (std::vector<std::string>{"UID:orlen-3-s1e4" + std::string(domain),
                                              "UID:orlen-3-s1e5" + std::string(domain)}));
}

TEST(CalendarFeed, ASpecialIsKnownByItsDayItsNamesHashAndNormalisedName) {
    // The hash is the first 12 hex digits of the SHA-256 of the name as it
    // came (`printf %s "The Making Of: Part 2" | sha256sum`): subscribers keep
    // their events only while it stays the same from one version to the next.
    auto special = show(42, "Show", "netflix", {untimed(3, std::nullopt, "The Making Of: Part 2", "2026-06-11")});
    // The id is built from the show, the season, the day, the hash and the lowered name. A run of
    // punctuation and blanks becomes one hyphen, so "Of: Part" ends up as "of-part".
    auto uids = withPrefix(linesOf(feed({special})), "UID:");
    ASSERT_EQ(uids.size(), 1u);
    EXPECT_EQ(uids[0], "UID:orlen-42-s3special-20260611-cf6c478ba866-the-making-of-part-2" + std::string(domain));
    EXPECT_EQ(withPrefix(linesOf(feed({special})), "SUMMARY:")[0], "SUMMARY:Show S3 Special \u2022 The Making Of: Part 2");
}

TEST(CalendarFeed, TheDescriptionSaysWhereTheEpisodeAirsEscaped) {
    struct Case {
        TVmazeAiring::Kind kind;
        std::optional<std::string> outlet, country;
        std::string where;  // what follows "DESCRIPTION:New episode"
    };
    using enum TVmazeAiring::Kind;
    // A broadcast "airs on" its outlet and may name a country; a streaming airing is just "on" it,
    // and its country is left out. An empty outlet counts as none and takes the country with it.
    // The comma that closes the phrase is itself escaped.
    const Case cases[] = {
        {broadcast, "NHK", "JP", " airs on NHK in JP\\,"},
        {broadcast, "NHK", std::nullopt, " airs on NHK\\,"},
        {broadcast, "Fox, West", "US; CA", " airs on Fox\\, West in US\\; CA\\,"},
        {streaming, "Netflix", "US", " on Netflix\\,"},
        {streaming, "a\rBEGIN:VALARM", std::nullopt, " on aBEGIN:VALARM\\,"},
        {broadcast, "", "JP", "\\,"},
        {streaming, std::nullopt, std::nullopt, "\\,"},
    };
    for (const Case& c : cases) {
        auto airing = untimed(1, 1, "One", "2026-06-12");
        airing.kind = c.kind;
        airing.outlet = c.outlet;
        airing.country = c.country;
        const auto lines = withPrefix(linesOf(feed({show(4, "Four", "netflix", {airing})})), "DESCRIPTION:");
        ASSERT_EQ(lines.size(), 1u);
        // The line is cut where the channel part begins, so the comparison covers just the airing
        // phrase. linesOf has already unfolded it, so no fold can split the words searched for.
        EXPECT_EQ(lines[0].substr(0, lines[0].find(" watched on ")), "DESCRIPTION:New episode" + c.where)
            << c.outlet.value_or("(none)");
    }
}

TEST(CalendarFeed, AnEpisodeListedTwiceIsOneEventAndEachShowKeepsItsOwn) {
    // A special listed twice under one name is one airing; "extra" is a name
    // of its own.
    auto twice = show(6, "Six", "netflix",
                      {untimed(1, 1, "One", "2026-06-12"), untimed(1, 2, "Two", "2026-06-13"),
                       untimed(1, 1, "One again", "2026-06-14"), untimed(0, std::nullopt, "Extra", "2026-06-15"),
                       untimed(0, std::nullopt, "Extra", "2026-06-15"), untimed(0, std::nullopt, "extra", "2026-06-15")});
    // The same season and episode number as in the other show. The show's id in the UID keeps the
    // two events apart, so dropping doubles must stay within one show.
    auto other = show(16, "Sixteen", "netflix", {untimed(1, 1, "One", "2026-06-12")});
    const auto lines = linesOf(feed({twice, other}));
    // Numbered episodes are the same when season and number agree, whatever their name or date.
    // For specials the hash is taken before the name is lowered: "Extra" and "extra" share the
    // ending but not the hash, so both stay.
    EXPECT_EQ(withPrefix(lines, "UID:"), (std::vector<std::string>{
                                             "UID:orlen-6-s1e1" + std::string(domain),
                                             "UID:orlen-6-s1e2" + std::string(domain),
                                             "UID:orlen-6-s0special-20260615-2e4aaf05df1c-extra" + std::string(domain),
                                             "UID:orlen-6-s0special-20260615-c8dee78f8c7b-extra" + std::string(domain),
                                             "UID:orlen-16-s1e1" + std::string(domain),
                                         }));
    // The first listing wins: "One" of June 12 is kept and "One again" of June 14 is dropped.
    EXPECT_EQ(withPrefix(lines, "SUMMARY:Six S1 E1")[0], "SUMMARY:Six S1 E1 \u2022 One");
}

TEST(CalendarFeed, TextValuesAreEscapedInOrderAndKeepNoControls) {
    // Were the comma escaped before the backslash, its new backslash would be doubled too: a\,b
    // would end as four backslashes and a bare comma instead of three and an escaped one. CR LF
    // becomes one \n, a lone CR vanishes and a tab stays. The case with a zero byte needs the sv
    // literal, since a plain literal would stop at "nul".
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Law, Order; SVU", "Law\\, Order\\; SVU"},
        {"back\\slash", "back\\\\slash"},
        {"a\\,b", "a\\\\\\,b"},  // the backslash first, then the comma
        {"two\nlines", "two\\nlines"},
        {"cr\r\nlf", "cr\\nlf"},
        {"x\rBEGIN:VALARM", "xBEGIN:VALARM"},
        {std::string("nul\0bel\a del\x7f c1\xc2\x85 end"sv), "nulbel del c1 end"},
        {"tab\tkept \u2022 caf\u00e9", "tab\tkept \u2022 caf\u00e9"},
    };
    for (const auto& c : cases) EXPECT_EQ(CalendarFeed::text(c.in), c.out) << c.in;
}

TEST(CalendarFeed, AnAllDayEventOnADaylightSavingChangeSpansOneCalendarDay) {
    test::EnvScope zone("TZ", "America/New_York");
    const double march = 1'772'000'000.0;  // 2026-02-25
    // In New York these two days last 23 and 25 hours. The autumn one catches an end made by
    // adding 86400 seconds: midnight of November 1 plus 24 hours is 23:00 on the same day, so
    // DTEND would equal DTSTART. The end has to come from the calendar.
    auto s = show(9, "Nine", "netflix",
                  {untimed(1, 1, "Spring", "2026-03-08"), untimed(1, 2, "Fall", "2026-11-01")});
    auto lines = linesOf(feed({s}, march));
    EXPECT_EQ(withPrefix(lines, "DTSTART"), (std::vector<std::string>{"DTSTART;VALUE=DATE:20260308",
                                                                        "DTSTART;VALUE=DATE:20261101"}));
    EXPECT_EQ(withPrefix(lines, "DTEND"), (std::vector<std::string>{"DTEND;VALUE=DATE:20260309",
                                                                      "DTEND;VALUE=DATE:20261102"}));
}

TEST(CalendarFeed, HostileNamesStayInsideTheirOneEvent) {
    const auto folder = test::freshFolder("calendar-hostile");
    // With its carriage returns taken as line ends, this name would open an alarm and add a URL
    // property. With them removed it is one long summary.
    auto alarm = show(11, "Bad", "netflix",
                      {untimed(1, 1, "x\rBEGIN:VALARM\rACTION:DISPLAY\rTRIGGER:-PT5M\rEND:VALARM\rURL:https://evil",
                               "2026-06-12")});
    auto split = show(12, "Split", "netflix", {untimed(2, std::nullopt, "Part\n2", "2026-06-13")});
    for (const auto& s : {alarm, split}) {
        const std::string text = feed({s});
        // Each CR must be followed by LF. If a CR were the last character, text[at + 1] would read
        // the string's closing null and the check would fail as it should.
        for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1))
            ASSERT_EQ(text[at + 1], '\n') << "a carriage return that does not end a line";
        const auto lib = readWithLibical(text);
        EXPECT_EQ(lib.events, 1) << lib.detail;
        EXPECT_EQ(lib.alarms, 0) << lib.detail;
        EXPECT_EQ(lib.errors, 0) << lib.detail;
        EXPECT_TRUE(lib.restrictionsHold) << lib.detail;
        const auto py = readWithPython(text, folder);
        EXPECT_EQ(py.events, 1) << py.detail;
        EXPECT_EQ(py.alarms, 0) << py.detail;
        EXPECT_EQ(py.errors, 0) << py.detail;
        // The text "URL:" is still there inside the summary. What must not happen is that a
        // content line starts with it.
        EXPECT_EQ(withPrefix(linesOf(text), "URL").size(), 0u);
    }
    // The line break in the name becomes a hyphen at the end of the id, so the UID stays on one
    // line.
    EXPECT_EQ(withPrefix(linesOf(feed({split})), "UID:")[0],
              "UID:orlen-12-s2special-20260613-37706419074d-part-2" + std::string(domain));
}

TEST(CalendarFeed, TwoSpecialsOfADayWhoseNamesDifferInPunctuationAreTwoEvents) {
    // Both names reduce to holiday-special-part-1 on the same day, so the hash alone separates the
    // ids. In the summary the semicolon is escaped and the colon is not.
    auto s = show(42, "Show", "netflix",
                  {untimed(1, std::nullopt, "Holiday Special: Part 1", "2026-12-24"),
                   untimed(1, std::nullopt, "Holiday Special; Part 1", "2026-12-24")});
    const auto lines = linesOf(feed({s}));
    EXPECT_EQ(withPrefix(lines, "UID:"),
              (std::vector<std::string>{
                  "UID:orlen-42-s1special-20261224-9c4c8bc95004-holiday-special-part-1" + std::string(domain),
                  "UID:orlen-42-s1special-20261224-d01a7b0d20dc-holiday-special-part-1" + std::string(domain)}));
    EXPECT_EQ(withPrefix(lines, "SUMMARY:"),
              (std::vector<std::string>{"SUMMARY:Show S1 Special \u2022 Holiday Special: Part 1",
                                        "SUMMARY:Show S1 Special \u2022 Holiday Special\\; Part 1"}));
}

TEST(CalendarFeed, LongLinesFoldAt75OctetsNeverInsideACharacter) {
    // The names give the octet counts, which puts the character under test exactly before, across
    // or at octet 75.
    const std::string a71(71, 'a'), a72(72, 'a'), a73(73, 'a'), a74(74, 'a'), a75(75, 'a');
    // With "X:" in front, 24 characters reach octet 74, since 2 + 72 = 74. The next would end at
    // 77, so the cut comes after 72 octets of this string and the other 18 follow the blank.
    std::string cjk;  // 30 characters of 3 bytes
    for (int i = 0; i < 30; ++i) cjk += "\u754c";
    struct Case {
        std::string in, out;
    } cases[] = {
        {a75 + "\r\n", a75 + "\r\n"},  // 75 octets: as it is
        {a75 + "b\r\n" + a75 + "\r\n", a75 + "\r\n b\r\n" + a75 + "\r\n"},
        // after the first, pieces of 74 octets behind their blank
        {a75 + a74 + "c\r\n", a75 + "\r\n " + a74 + "\r\n c\r\n"},
        // a 2-, 3- and 4-byte character across octet 75 goes whole to the next line
        {a74 + "\u00e9\r\n", a74 + "\r\n \u00e9\r\n"},
        {a73 + "\u754cz\r\n", a73 + "\r\n \u754cz\r\n"},
        {a72 + "\U0001F3ACz\r\n", a72 + "\r\n \U0001F3ACz\r\n"},
        {a71 + "\U0001F3ACz\r\n", a71 + "\U0001F3AC\r\n z\r\n"},  // ends on octet 75
        {"X:" + cjk + "\r\n", "X:" + cjk.substr(0, 72) + "\r\n " + cjk.substr(72) + "\r\n"},
        {"short\r\n" + a75 + "bb", "short\r\n" + a75 + "\r\n bb"},  // a last line without CR LF
    };
    for (const auto& c : cases) EXPECT_EQ(CalendarFeed::folded(c.in), c.out) << c.in;
}

// Pieces of names from outside and what a reader gives back of each. What
// the two readers get wrong themselves stays out: python3-icalendar 4.0.3
// unescapes twice (a backslash before ",", ";", "n" or "N" is lost or read as
// a line break), so no piece starts with one of them; libical drops the
// blanks that end a value, so none ends with one.
struct Piece {
    // raw is what goes into the feed and read is what both readers must give back. They differ
    // where controls are dropped or CR LF becomes a single line feed.
    std::string_view raw, read;
};
constexpr Piece pieces[] = {
    {"Law, Order", "Law, Order"},
    {" ; SVU", " ; SVU"},
    {"back\\slash", "back\\slash"},
    {"C:\\", "C:\\"},
    {"two\nlines", "two\nlines"},
    {"cr\r\nlf", "cr\nlf"},
    {"lone\rcr", "lonecr"},
    {"zero\0bel\a esc\x1b del\x7f c1\xc2\x85!"sv, "zerobel esc del c1!"},
    {"\ttab", "\ttab"},
    {"\u6771\u4eac\u306e\u591c", "\u6771\u4eac\u306e\u591c"},
    {"\U0001F3AC\U0001F37F", "\U0001F3AC\U0001F37F"},
    {"\u2022 caf\u00e9", "\u2022 caf\u00e9"},
};

// Text joined from pieces, carried in both forms side by side. The + adds the same characters to
// each, so it suits only text that comes back unchanged, not controls.
struct Name {
    std::string raw, read;
    Name operator+(std::string_view more) const { return {raw + std::string(more), read + std::string(more)}; }
};

// The generator comes in by reference, so each call goes on from where the last one stopped.
// mt19937 yields the same numbers for the same seed on any standard library, and with the plain
// remainder the names are the same in each run.
Name trickyName(std::mt19937& pick, int count) {
    Name name;
    for (int i = 0; i < count; ++i) {
        const Piece& p = pieces[pick() % std::size(pieces)];
        name.raw += p.raw;
        name.read += p.read;
    }
    return name;
}

// `length` characters of CJK, emoji, ASCII and punctuation in turn.
Name longName(int length) {
    constexpr std::string_view cycle[] = {"\u754c", "\U0001F3AC", "a", ",", " ", ";", "\\", "\u00e9"};
    Name name;
    for (int i = 0; i < length; ++i) name = name + cycle[i % std::size(cycle)];
    return name;
}

TEST(CalendarFeed, TrickyNamesReadBackWholeFoldedWithEveryAiringOnceAndTheSameIds) {
    test::EnvScope zone("TZ", "UTC");
    const auto folder = test::freshFolder("calendar-tricky");
    std::mt19937 pick(226);
    std::vector<FollowedShow> shows;
    std::vector<std::string> summaries;  // as the readers must give them, in the feed's order
    for (int i = 0; i < 8; ++i) {
        const Name name = i == 7 ? longName(300) : trickyName(pick, 4);
        // Records the summary expected for an episode and hands back its raw title. The record is
        // a side effect, so calls must follow the order of the feed: the latest aired, the coming
        // ones by date, then the two specials.
        auto episode = [&](std::optional<std::int64_t> number, const Name& title) {
            summaries.push_back(name.read + " S1 " + (number ? "E" + std::to_string(*number) : "Special") +
                                (title.raw.empty() ? "" : " \u2022 " + title.read));
            return title.raw;
        };
        // One latest aired, six coming (timed and all-day), two specials on one day
        // whose names differ only in punctuation.
        auto latest = untimed(1, 1, episode(1, trickyName(pick, 2)), "2026-06-06");
        std::vector<TVmazeAiring> coming;
        // Even numbers are all-day on June 12, 14 and 16; odd ones are timed, n + 1 days after
        // June 9: 13, 15 and 17. Number order is thus date order. The conditional runs one branch,
        // so episode() is called once per number. Number 7 has no title and must come back without
        // a bullet.
        for (int n = 2; n <= 7; ++n) {
            const Name title = n == 7 ? Name{} : trickyName(pick, 2);
            coming.push_back(n % 2 ? timed(1, n, episode(n, title), june + (n + 1) * 86400.0)
                                   : untimed(1, n, episode(n, title), "2026-06-1" + std::to_string(n)));
        }
        const Name special = trickyName(pick, 1) + " Holiday Special";
        coming.push_back(untimed(1, std::nullopt, episode(std::nullopt, special + ": Part 1"), "2026-06-20"));
        coming.push_back(untimed(1, std::nullopt, episode(std::nullopt, special + "; Part 1"), "2026-06-20"));
        shows.push_back(show(100 + i, name.raw, "netflix", coming, latest));
    }
    const std::string text = feed(shows);
    // Used for its checks as much as for its result: the length and UTF-8 of each physical line
    // are tested here.
    const auto lines = linesOf(text);  // each at most 75 octets, no character cut

    const auto py = readWithPython(text, folder);
    EXPECT_EQ(py.errors, 0) << py.detail;
    EXPECT_EQ(py.longLines, 0);
    EXPECT_EQ(py.brokenLines, 0);
    EXPECT_EQ(py.summaries, summaries);
    const auto lib = readWithLibical(text);
    EXPECT_EQ(lib.errors, 0) << lib.detail;
    EXPECT_TRUE(lib.restrictionsHold) << lib.detail;
    EXPECT_EQ(lib.summaries, summaries);

    const auto uids = withPrefix(lines, "UID:");
    // Eight shows with nine events each: one aired, six coming and two specials. The set below has
    // the same size only if no two ids are equal.
    EXPECT_EQ(uids.size(), 72u);
    EXPECT_EQ(std::set(uids.begin(), uids.end()).size(), 72u);
    // The same data again, a minute later and from a copy: the same events.
    const std::vector<FollowedShow> again = shows;
    // One minute moves DTSTAMP and leaves the ids and their order alone. An id that took in the
    // time of writing would make each refresh look like new events.
    const auto later = linesOf(feed(again, june + 60));
    EXPECT_NE(withPrefix(later, "DTSTAMP:"), withPrefix(lines, "DTSTAMP:"));
    EXPECT_EQ(withPrefix(later, "UID:"), uids);
}

TEST(CalendarFeed, AThaiLocaleStillWritesGregorianASCIIDates) {
    test::EnvScope zone("TZ", "Asia/Bangkok");
    // The usual calendar of this locale is the Buddhist one, where 2026 is 2569, so a date
    // formatted with the default locale would carry the wrong year.
    test::IcuLocaleScope thai("th_TH");
    auto s = show(5, "Five", "netflix", {untimed(1, 1, "One", "2026-06-12"), timed(1, 2, "Two", june + 7200)});
    auto lines = linesOf(feed({s}));
    EXPECT_EQ(withPrefix(lines, "DTSTAMP:")[0], "DTSTAMP:20260609T101320Z");
    // The timed airing comes first although it is listed second. Midnight of June 12 in Bangkok is
    // 17:00 UTC on June 11, so an all-day date taken through UTC would read 20260611.
    EXPECT_EQ(withPrefix(lines, "DTSTART"),
              (std::vector<std::string>{"DTSTART:20260609T121320Z", "DTSTART;VALUE=DATE:20260612"}));
}

TEST(CalendarFeed, TheSubscriptionAddressUsesTheHomeNetworkNameAndThePort) {
    // A port of zero or below gives no address. Neither does a name that cannot stand in a URL,
    // such as one with a blank and an apostrophe; calendarURL refuses it and does not repair it.
    EXPECT_EQ(CalendarFeed::calendarURL(0, "Living-Room-PC.local"), std::nullopt);
    EXPECT_EQ(CalendarFeed::calendarURL(-5, "Living-Room-PC.local"), std::nullopt);
    EXPECT_EQ(CalendarFeed::calendarURL(8123, "Living-Room-PC.local"),
              "webcal://Living-Room-PC.local:8123/upnext.ics");
    EXPECT_EQ(CalendarFeed::calendarURL(8123, "John's Laptop"), std::nullopt);
    // localName does the repair: it lowers the letters, drops the apostrophe, turns the blank into
    // a hyphen and keeps the part before the first dot. When nothing usable remains it falls back
    // to "this-computer".
    EXPECT_EQ(MeshNode::localName("John's Laptop"), "johns-laptop.local");
    EXPECT_EQ(MeshNode::localName("Box.example.org"), "box.local");
    EXPECT_EQ(MeshNode::localName("\u00e9\u00e9"), "this-computer.local");
}

// Runs a library server on loopback for the store to publish to. The server is started before a
// test makes its store, so the route can be asked while that store is still being built.
class CalendarRoute : public UpNextFixture {
protected:
    // Must stay declared before node, whose initialiser takes *library: members are built in the
    // order of declaration and destroyed in reverse.
    std::unique_ptr<LibraryStore> library = std::move(*LibraryStore::open(support / "library.sqlite"));
    MeshNode node{*library, "John's Laptop", support / "art", routes, std::make_shared<MeshStreamClock>(Clock::system())};
    // What the route answered while the store was being made, before its
    // first publish (asked from the catalogue look-up the start-up makes).
    std::optional<std::string> duringStart;

    // Port 0 lets the system choose a free one, so requests take the real number from node.port().
    void SetUp() override { ASSERT_TRUE(node.start(0, true, false)); }
    void TearDown() override { node.stop(); }

    // Makes a store whose first channel look-up asks the route for the feed. A ledger the test has
    // already made is kept.
    std::unique_ptr<UpNextLedgerStore> storeAskingEarly(UpNextRun verify) {
        if (!ledger) ledger = make(verify.fixtures);
        auto s = services(*ledger, verify);
        // plain holds the original look-up, copied before the assignment; calling s.channelOf from
        // inside would come back to this lambda. Only the first look-up asks the route. The
        // request waits within the store's start-up, so the route has to answer without waiting
        // for the store.
        s.channelOf = [this, plain = s.channelOf](const std::string& id) {
            if (!duringStart) duringStart = get("/upnext.ics");
            return plain(id);
        };
        return std::make_unique<UpNextLedgerStore>(std::move(s));
    }
    std::string get(const std::string& path) { return rawGet(node.port(), path); }
    static std::string body(const std::string& answer) { return bodyOf(answer); }
};

TEST_F(CalendarRoute, FixturesFeedIsServedAfterAnEmptyAnswerBeforeTheFirstPublish) {
    auto store = storeAskingEarly(UpNextRun{true, std::nullopt});
    // Also fails if the start-up made no look-up at all, in which case the early answer was never
    // taken. Before the first publish the route answers 200 with an empty body, not an error.
    ASSERT_TRUE(duringStart);
    EXPECT_TRUE(duringStart->starts_with("HTTP/1.1 200")) << *duringStart;
    EXPECT_EQ(body(*duringStart), "");

    const std::string answer = get("/upnext.ics");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_NE(answer.find("Content-Type: text/calendar; charset=utf-8\r\n"), std::string::npos) << answer;
    const std::string text = body(answer);
    EXPECT_EQ(text, store->calendarText());
    const auto lib = readWithLibical(text);
    EXPECT_EQ(lib.errors, 0) << lib.detail;
    EXPECT_TRUE(lib.restrictionsHold) << lib.detail;
    EXPECT_EQ(lib.events, 13);
    EXPECT_EQ(readWithPython(text, support).events, 13);

    // Per show: its events and their start lines.
    std::map<std::int64_t, std::vector<std::string>> starts;
    // UID stands before DTSTART in an event, so current is already set when a start line is
    // reached. "UID:orlen-" has 10 characters, and stoll stops at the hyphen after the number:
    // "5-s1e1" gives 5.
    std::int64_t current = 0;
    for (const auto& line : linesOf(text)) {
        if (line.starts_with("UID:orlen-")) current = std::stoll(line.substr(10));
        if (line.starts_with("DTSTART")) starts[current].push_back(line);
    }
    ASSERT_EQ(starts[5].size(), 6u);
    std::map<std::string, int> fiveDays;
    for (const auto& l : starts[5]) {
        EXPECT_TRUE(l.starts_with("DTSTART;VALUE=DATE:")) << l;
        ++fiveDays[l];
    }
    // The map sorts its keys as text, and dates written as YYYYMMDD then sort by day, so begin()
    // is the earlier of the two.
    EXPECT_EQ(fiveDays.size(), 2u);
    EXPECT_EQ(fiveDays.begin()->second, 5);  // five on the first of the two days
    ASSERT_EQ(starts[2].size(), 2u);
    for (const auto& l : starts[2]) EXPECT_TRUE(std::regex_match(l, std::regex("DTSTART:\\d{8}T\\d{6}Z"))) << l;
    EXPECT_EQ(starts[4].size(), 1u);
    // The row's order of the same fixtures.
    EXPECT_EQ(ids(store->ordered()), (std::vector<std::int64_t>{1, 5, 2, 3, 4}));
}

TEST_F(CalendarRoute, NormalModePublishesAtStartAndAgainWithEverySave) {
    madeWithoutOlderFiles();
    ASSERT_TRUE(ledger->follow(7, ledgertest::seed("Seven")));
    auto cachedSeven = show(7, "Seven", "netflix", {untimed(1, 1, "Pilot", LocalDays().isoDate(kStart + 3 * 86400))});
    // Written before the store is made, so that the start-up finds the episode in it. The early
    // answer is still empty, because nothing has been published by then.
    write(showsFile(), ShowsFile::encode({cachedSeven}));

    auto store = storeAskingEarly({});
    ASSERT_TRUE(duringStart);
    EXPECT_EQ(body(*duringStart), "");
    std::string text = body(get("/upnext.ics"));
    EXPECT_NE(text.find("UID:orlen-7-s1e1" + std::string(domain) + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SUMMARY:Seven S1 E1 \u2022 Pilot\r\n"), std::string::npos) << text;

    ASSERT_TRUE(store->unfollow(7));
    // The same server now gives the feed without the show, with no restart in between. What
    // remains is the empty calendar with its header, not the empty body from before the first
    // publish.
    EXPECT_EQ(body(get("/upnext.ics")), header + "END:VCALENDAR\r\n");
}

TEST_F(CalendarRoute, TheAddressNamesTheHomeNetworkNeverThePrettyName) {
    // No Avahi here: a system bus address that leads nowhere (the namespace
    // scenarios of the library server's tests read Avahi's own name).
    test::EnvScope bus("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (support / "no-bus").string()).c_str());
    ledger = make();
    auto store = makeStore();
    const std::string name = node.homeNetworkName();
    // With no bus to ask, the name comes from the computer's host name put through localName, not
    // from the "John's Laptop" the node was given.
    EXPECT_EQ(name, MeshNode::localName(hostName()));
    EXPECT_TRUE(std::regex_match(name, std::regex("[a-z0-9-]+\\.local"))) << name;
    EXPECT_EQ(store->calendarURL(name), std::nullopt);  // no port remembered yet
    // The address takes the remembered port from the settings, not the one this node listens on.
    // That is why the URL is absent before this line and has 8123 after it.
    defaults.set(SupportSettings::meshPort.key(), std::int64_t{8123});
    auto address = store->calendarURL(name);
    ASSERT_TRUE(address);
    EXPECT_EQ(*address, "webcal://" + name + ":8123/upnext.ics");
    EXPECT_EQ(address->find("John"), std::string::npos);
}

}  // namespace
}  // namespace orlen::upnexttest
