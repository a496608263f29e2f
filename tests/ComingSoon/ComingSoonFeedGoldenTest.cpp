// One household's feed built in five time zones, every field written out
// and compared line by line with the feed kept for that zone in
// fixtures/feed-<zone>.txt. The zones move the day of a timed airing, the
// start of the window (Kiritimati is a day ahead of UTC, Pago Pago eleven
// hours behind) and so which film arrivals fall in it.
#include <sstream>

#include <gtest/gtest.h>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "FeedFixtures.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using namespace feedtest;
using Feed = ComingSoonFeed;
using Kind = TVmazeAiring::Kind;

// Each airing or arrival is picked for a case that the printed text must settle. Timed airings
// carry a UTC instant and can change day with the zone: 2026-01-06T02:00Z is January 5, 21:00 in
// New York but January 6 in Berlin. Airings with no instant have only their written date to go by.
// Changing a value here changes the text in the five kept files.
ComingSoonSnapshot household() {
    auto thrones = show(1399, "Thrones", {
        airing(8, 3, "2026-01-05", "2026-01-06T02:00:00Z", "The Long Night", Kind::broadcast, "HBO", "US"),
        airing(0, std::nullopt, "2026-01-10", std::nullopt, "Behind the Scenes", Kind::broadcast, "HBO", "US"),
        airing(9, 1, "2026-01-20", "2026-01-20T08:00:00Z", "TBA", Kind::streaming, "Max"),
    }, "Max");
    thrones.imdbID = "tt0944947";
    auto alpha = show(200, "alpha", {
        airing(1, 5, "2026-01-05", std::nullopt, "Five", Kind::broadcast, "Nippon TV", "JP"),
        airing(1, 6, "2026-01-12", std::nullopt, "Six", Kind::broadcast, "Nippon TV", "JP"),
    }, "Crunchyroll");
    alpha.isAnime = true;
    auto beta = show(300, "Beta", {
        airing(2, 1, "2026-01-05", "2026-01-05T12:00:00Z", "Return", Kind::streaming),
        airing(2, 2, "2026-02-05", "2026-02-05T23:30:00Z", "Episode 2", Kind::streaming),
    });
    beta.scheduleNote = "Dates from the network";
    // Both Dune arrivals carry movie id 603 and stand a minute apart on two services, so the kept
    // text pins how one film with two offers is listed.
    auto dune = arrival("Dune", 603, "netflix", 1768010400);  // 2026-01-10 02:00 UTC
    dune.year = 2021;
    dune.imdbID = "tt1160419";
    dune.posterURL = "https://img.example/dune.jpg";
    // Solaris has no movie id, unlike the other arrivals, so the queue entry for 603 cannot match
    // it by id. Its access is free, which gives the offer lines another caption.
    auto solaris = arrival("Solaris", std::nullopt, "prime", 1770292800, StreamingAvailabilityAccess::free);  // Feb 5 12:00
    solaris.showID = "82811";
    return snapshot({thrones, alpha, beta},
                    {dune, arrival("Dune", 603, "prime", 1768010400 + 60),
                     arrival("Midnight", 77, "netflix", 1767589200),  // 2026-01-05 05:00 UTC, midnight in New York
                     solaris},
                    mondayJan5 - 3 * day, mondayJan5 - 7 * 3600);
}

// An absent text prints as a dash while an empty one prints as nothing, so the two stay apart in
// the kept files.
std::string opt(const std::optional<std::string>& text) { return text ? *text : "-"; }

// Writes the feed in a fixed order, keeping the order of each list as the feed holds it, so a
// change of sorting shows up as well as a change of value. Any change to the wording or separators
// here needs all five kept files written again.
std::string describe(const Feed& feed) {
    std::ostringstream out;
    // The instant is cut to whole seconds and printed as an integer, which keeps floating-point
    // formatting out of the comparison.
    auto episode = [&](const Feed::EpisodeItem& e, const char* indent) {
        out << indent << "episode " << e.id << " | " << e.code << " | " << opt(e.title) << " | " << e.day.raw << " | "
            << (e.instant ? std::to_string(static_cast<long long>(*e.instant)) : "-") << " | " << opt(e.timeText)
            << " | " << (e.isBroadcast ? "broadcast" : "streaming") << " " << opt(e.outlet) << " | " << e.whereText
            << " | " << e.whenText << " | " << e.label() << (e.aired ? " aired" : "") << (e.seen ? " seen" : "")
            << "\n";
    };
    out << "window " << feed.today.raw << " to " << feed.end.raw << ", this week to " << feed.thisWeekEnd.raw << "\n";
    out << "title " << feed.title << "\nsubtitle " << feed.subtitle << "\n";
    out << "counts " << feed.episodeCount << " episodes, " << feed.filmCount << " films\n";
    for (const auto& d : feed.days) {
        out << "day " << d.key.raw << (d.isToday ? " today" : "") << " | " << d.heading << " | " << d.summary << "\n";
        for (const auto& entry : d.entries) {
            // An entry holds either an episode or a group of films, and a null episode pointer
            // means the group. Only the group's id and size are written here because the films are
            // written in full further down.
            if (const auto* e = entry.episodeItem()) episode(*e, "  ");
            else out << "  " << entry.id() << " " << ids(*entry.filmItems()).size() << "\n";
        }
    }
    for (const auto& w : feed.weeks) {
        out << "week " << w.start.raw << " | " << w.label << " |";
        // The date loses its year, then takes one mark: "!" for today, "x" for a cell outside the
        // window, none for other cells. Today is tested first, so it wins. A "*" follows when the
        // cell carries a day, as in "01-05!*".
        for (const auto& c : w.cells)
            out << " " << c.key.raw.substr(5) << (c.isToday ? "!" : c.inWindow ? "" : "x") << (c.day ? "*" : "");
        out << "\n";
    }
    for (const auto& f : feed.films) {
        out << "film " << f.id << " | " << f.title << " | " << (f.year ? std::to_string(*f.year) : "-") << " | "
            << opt(f.imdbID) << " | " << f.day.raw << " | " << opt(f.posterURL) << " | " << f.whenText << " | "
            << (f.inQueue ? "queued" : "not queued") << (f.watched ? " watched" : "") << " | " << f.links.size()
            << " links\n";
        for (const auto& o : f.offers)
            out << "  offer " << o.serviceID << " | " << o.serviceName << " | " << opt(o.channelID) << " | "
                << o.accessLabel << " | " << opt(o.link) << "\n";
    }
    for (const auto& r : feed.shows) {
        out << "row " << r.showID << " " << r.name << " | " << r.channelName << " | seen " << opt(r.seenThrough)
            << " | next " << (r.next ? r.next->description() : "-") << " | " << opt(r.nextText) << " | "
            << opt(r.nextTitle) << (r.nextIsOut ? " | out" : "") << " | " << r.unwatchedOut << " "
            << opt(r.unwatchedText) << " | " << r.whereText << " | " << r.links.size() << " links | "
            << opt(r.scheduleNote) << "\n";
        for (const auto& e : r.upcoming) out << "  upcoming " << e.id << "\n";
    }
    out << "next for you";
    for (const auto& r : feed.nextForYou) out << " " << r.showID;
    out << "\nspotlight " << (feed.spotlight ? feed.spotlight->id : "-") << "\n";
    out << "this week " << feed.thisWeek.size() << ", later " << feed.later.size() << "\n";
    for (const auto& n : feed.notes) out << "note " << n << "\n";
    for (const auto& c : feed.credits) out << "credit " << c.lead << " | " << c.linkText << " | " << c.url << "\n";
    return out.str();
}

// A final newline adds no empty line: "a\nb" and "a\nb\n" both give two lines. A kept file
// therefore matches with or without one.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(ComingSoonFeedGolden, OneHouseholdInFiveZones) {
    // The queue is shared by the five zones: episode S8 E3 of show 1399 is ticked and film 603 is
    // in the queue, so the seen and queued marks appear in the text.
    QueueState queue;
    queue.progress[1399].tmdbTVID = 1399;
    queue.progress[1399].ticks[{8, 3}] = {true, {}};
    queue.films[603] = QueueFilm{603, {}, true, false};
    for (const char* zoneId : {"UTC", "America/New_York", "Europe/Berlin", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        SCOPED_TRACE(zoneId);
        std::string name = zoneId;
        // A zone's slash would be read as a folder, so "America/New_York" is kept in
        // feed-America_New_York.txt.
        std::replace(name.begin(), name.end(), '/', '_');
        const auto path = test::sourceDir() / "tests/ComingSoon/fixtures" / ("feed-" + name + ".txt");
        // The clock stands at the same instant for each zone, January 5, 15:00 UTC. That is
        // already January 6, 05:00 in Kiritimati and still 04:00 on January 5 in Pago Pago.
        const std::string actual = describe(build(household(), zoneId, ComingSoonFilter::everything, mondayJan5, queue));
        const auto want = lines(test::slurp(path)), got = lines(actual);
        // Running to the longer of the two lists makes surplus or lost lines at the end count as
        // differences too.
        for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
            const std::string w = i < want.size() ? want[i] : "(no line)", g = i < got.size() ? got[i] : "(no line)";
            if (w != g) {
                ADD_FAILURE() << path << " line " << i + 1 << "\n  kept:  " << w << "\n  built: " << g
                              << "\nthe whole feed built:\n" << actual;
                // One shifted line would make those after it differ as well, so only the first
                // difference is reported, with the full text beside it. The failure does not end
                // the test, and the next zone is still compared.
                break;
            }
        }
    }
}

}  // namespace
}  // namespace orlen
