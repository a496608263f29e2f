// The layouts and filters, and the feed's values: identities, equality and
// hashing, derived values, lookups and the order check of a day's entries.
#include <unordered_set>

#include <gtest/gtest.h>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "ComingSoon/ComingSoonLayout.hpp"
#include "ComingSoon/ComingSoonSettings.hpp"
#include "MediaMetadata/TMDB.hpp"

namespace orlen {
namespace {

using Feed = ComingSoonFeed;

// The ids are what resolve reads back, so renaming one would turn a choice saved under the old id
// into the default. The captions can change without that effect. The order of allCases is pinned
// along with both.
TEST(ComingSoonLayout, IdsCaptionsAndResolve) {
    std::vector<std::string> ids, titles;
    for (auto c : ComingSoonLayout::allCases) {
        ids.emplace_back(ComingSoonLayout(c).id());
        titles.emplace_back(ComingSoonLayout(c).title());
        // Going from a layout to its id and back has to give the same layout.
        EXPECT_EQ(ComingSoonLayout::fromId(ComingSoonLayout(c).id()), ComingSoonLayout(c));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"monthGrid", "showBoard", "agenda", "posterTimeline", "shelves"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Month grid", "Show board", "Agenda", "Poster timeline", "Shelves"}));
    EXPECT_EQ(ComingSoonLayout(ComingSoonLayout::showBoard).symbol(), "rectangle.grid.1x2");
    EXPECT_EQ(ComingSoonLayout(ComingSoonLayout::shelves).symbol(), "square.stack.3d.up");
    EXPECT_EQ(ComingSoonLayout::defaultLayout(), ComingSoonLayout::agenda);
    EXPECT_STREQ(ComingSoonSettings::layout.key(), "orlen.comingSoon.layout");

    // Matching is exact, with no trimming or case folding, and captions are not accepted. Thus
    // "shelves " with its trailing space gives agenda, as do no text and an empty text. "Agenda"
    // gives agenda through this fallback, not through a match.
    const std::vector<std::pair<std::optional<std::string_view>, ComingSoonLayout>> stored = {
        {std::nullopt, ComingSoonLayout::agenda}, {"", ComingSoonLayout::agenda},
        {"Agenda", ComingSoonLayout::agenda},     {"showBoard", ComingSoonLayout::showBoard},
        {"ShowBoard", ComingSoonLayout::agenda},  {"Month grid", ComingSoonLayout::agenda},
        {"shelves ", ComingSoonLayout::agenda},   {"posterTimeline", ComingSoonLayout::posterTimeline},
    };
    for (const auto& [text, layout] : stored)
        EXPECT_EQ(ComingSoonLayout::resolve(text), layout) << (text ? *text : "(none)");
}

TEST(ComingSoonFilter, IdsAndCaptions) {
    EXPECT_EQ(ComingSoonFilter::fromId("films"), ComingSoonFilter::films);
    // An unknown id gives an empty optional here, and case matters: "films" is known and "Films"
    // is not.
    EXPECT_FALSE(ComingSoonFilter::fromId("Films"));
    std::vector<std::string> ids, titles;
    for (auto c : ComingSoonFilter::allCases) {
        ids.emplace_back(ComingSoonFilter(c).id());
        titles.emplace_back(ComingSoonFilter(c).title());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"everything", "episodes", "films"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Everything", "Episodes", "Films"}));
    // Hooks made without arguments have both switches off, so a caller has to turn one on to get
    // other behaviour.
    ComingSoonTestHooks hooks;
    EXPECT_FALSE(hooks.filmsFirst);
    EXPECT_FALSE(hooks.filmDayInScreenZone);
}

// Fills only what these tests read and leaves the rest at its defaults. Every episode made here is
// S2 E1 of show 1399, so two of them differ only by the id and day passed in.
Feed::EpisodeItem episode(std::string id, DayKey day) {
    Feed::EpisodeItem e;
    e.id = std::move(id);
    e.showID = 1399;
    e.showName = "Show";
    e.key = EpisodeKey{2, 1};
    e.code = "S2 E1";
    e.title = "Pilot";
    e.day = std::move(day);
    return e;
}

// Has no offers and no movie id, which is the state in which a film has an empty access label and
// cannot be queued.
Feed::FilmItem film(std::string id, DayKey day) {
    Feed::FilmItem f;
    f.id = std::move(id);
    f.title = "A Film";
    f.day = std::move(day);
    return f;
}

// Sets the entries but not the separate films list. A test that needs both to agree has to fill
// films itself.
Feed::Day dayOf(DayKey key, std::vector<Feed::Entry> entries) {
    Feed::Day d;
    d.key = std::move(key);
    d.entries = std::move(entries);
    return d;
}

Feed::Cell cellOf(DayKey key, std::optional<Feed::Day> day = std::nullopt) {
    Feed::Cell c;
    c.key = std::move(key);
    c.day = std::move(day);
    return c;
}

// Takes any number of cells, so the identity test can pass none.
Feed::Week weekOf(DayKey start, std::vector<Feed::Cell> cells) {
    Feed::Week w;
    w.start = std::move(start);
    w.cells = std::move(cells);
    return w;
}

Feed::ShowRow rowOf(std::int64_t showID, std::string name = "") {
    Feed::ShowRow r;
    r.showID = showID;
    r.name = std::move(name);
    return r;
}

// The name is read from the new offer's own id, since the argument has been moved from by then.
Feed::Offer offerOf(std::string serviceID, std::string accessLabel) {
    Feed::Offer o;
    o.serviceID = std::move(serviceID);
    o.serviceName = o.serviceID;
    o.accessLabel = std::move(accessLabel);
    return o;
}

TEST(ComingSoonFeed, Identities) {
    DayKey day(2026, 3, 4);
    EXPECT_EQ(Feed::Entry::episode(episode("1399-S2E1", day)).id(), "1399-S2E1");
    // A films group is named by its first film's day, not by its films.
    EXPECT_EQ(Feed::Entry::films({film("film-9-2026-03-04", day), film("film-1-x", DayKey(2026, 3, 5))}).id(),
              "films-2026-03-04");
    // A group with no films must still give an id without reading a first film. Two such groups
    // would share it.
    EXPECT_EQ(Feed::Entry::films({}).id(), "films-");
    EXPECT_EQ(dayOf(day, {}).id(), "2026-03-04");
    EXPECT_EQ(cellOf(day).id(), "2026-03-04");
    EXPECT_EQ(weekOf(DayKey(2026, 3, 1), {}).id(), "2026-03-01");
    // A row is identified by the show's number itself, not by a text.
    EXPECT_EQ(rowOf(77).id(), 77);
}

// Equal values must hash alike, but unequal ones may collide. Films and rows use that freedom: a
// change such as joining the queue alters equality and leaves the hash alone.
TEST(ComingSoonFeed, FilmsAndRowsHashByIdentityButCompareWhole) {
    DayKey day(2026, 3, 4);
    Feed::FilmItem a = film("film-1", day), b = a;
    b.inQueue = true;
    EXPECT_NE(a, b);
    EXPECT_EQ(std::hash<Feed::FilmItem>{}(a), std::hash<Feed::FilmItem>{}(b));
    // So do the values that hold films.
    Feed::Day withA = dayOf(day, {Feed::Entry::films({a})}), withB = dayOf(day, {Feed::Entry::films({b})});
    // A day holds its films twice, inside an entry and in its own list. Both copies are set, so
    // the equal hashes below show that neither lets the changed flag through.
    withA.films = {a};
    withB.films = {b};
    EXPECT_NE(withA, withB);
    EXPECT_EQ(std::hash<Feed::Day>{}(withA), std::hash<Feed::Day>{}(withB));
    EXPECT_EQ(std::hash<Feed::Cell>{}(cellOf(day, withA)), std::hash<Feed::Cell>{}(cellOf(day, withB)));

    Feed::ShowRow r = rowOf(5, "One"), s = rowOf(5, "Two");
    s.unwatchedOut = 3;
    EXPECT_NE(r, s);
    EXPECT_EQ(std::hash<Feed::ShowRow>{}(r), std::hash<Feed::ShowRow>{}(s));

    // Episodes hash every field; sets of films keep one per equal value.
    Feed::EpisodeItem e = episode("e", day), seen = e;
    seen.seen = true;
    EXPECT_NE(e, seen);
    // Unequal values are free to share a hash, so this goes beyond what equality demands: it pins
    // that the seen flag takes part.
    EXPECT_NE(std::hash<Feed::EpisodeItem>{}(e), std::hash<Feed::EpisodeItem>{}(seen));
    // Both films fall under one hash and equality has to separate them. The repeated a is dropped,
    // which leaves two.
    std::unordered_set<Feed::FilmItem> films{a, b, a};
    EXPECT_EQ(films.size(), 2u);
    EXPECT_NE(Feed::Entry::episode(e), Feed::Entry::films({}));
}

// The accepted form is any number of episodes followed by at most one films group. An empty day
// passes, while two groups fail even when they stand side by side, as does an episode after a
// group.
TEST(ComingSoonFeed, EpisodesPrecedeFilms) {
    DayKey day(2026, 3, 4);
    auto ep = Feed::Entry::episode(episode("e", day));
    auto fs = Feed::Entry::films({film("film-1", day)});
    const std::vector<std::pair<std::vector<Feed::Entry>, bool>> cases = {
        {{}, true},          {{ep, ep, fs}, true}, {{fs}, true},         {{ep}, true},
        {{fs, ep}, false},   {{ep, fs, fs}, false}, {{ep, fs, ep}, false}, {{fs, fs}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Feed::episodesPrecedeFilms(dayOf(day, cases[i].first)), cases[i].second) << i;
}

TEST(ComingSoonFeed, DerivedValues) {
    auto server = *ServiceBase::parse(TMDB::defaultImageBase);
    DayKey day(2026, 3, 4);
    Feed::EpisodeItem e = episode("e", day);
    // The path is joined straight to the server's base and the size w185, so it must begin with a
    // slash. A path without one gives no URL, just like an absent path.
    e.posterPath = "/abc.jpg";
    EXPECT_EQ(e.posterURL(server), "https://image.tmdb.org/t/p/w185/abc.jpg");
    e.posterPath = "abc.jpg";
    EXPECT_FALSE(e.posterURL(server));
    e.posterPath.reset();
    EXPECT_FALSE(e.posterURL(server));
    Feed::ShowRow row = rowOf(1);
    row.posterPath = "/abc.jpg";
    EXPECT_EQ(row.posterURL(server), "https://image.tmdb.org/t/p/w185/abc.jpg");

    EXPECT_EQ(e.label(), "S2 E1");
    e.isPremiere = true;
    EXPECT_EQ(e.label(), "Season premiere, S2 E1");

    Feed::FilmItem f = film("film-1", day);
    EXPECT_EQ(f.accessLabel(), "");
    EXPECT_FALSE(f.canQueue());
    f.offers = {offerOf("max", "Included with Max"), offerOf("prime", "Rent on Prime Video")};
    f.tmdbMovieID = 693134;
    // The label comes from the first offer, so the order of offers decides what is shown: Max
    // stands before Prime Video here.
    EXPECT_EQ(f.accessLabel(), "Included with Max");
    EXPECT_TRUE(f.canQueue());

    Feed::Day empty = dayOf(day, {});
    EXPECT_TRUE(empty.isEmpty());
    // The films list counts by itself. The day still has no entries, yet it is no longer empty.
    empty.films = {f};
    EXPECT_FALSE(empty.isEmpty());
    // Seven default cells carry no day, so the week has nothing until one of them receives a day.
    Feed::Week week = weekOf(DayKey(2026, 3, 1), std::vector<Feed::Cell>(7));
    EXPECT_FALSE(week.hasAnything());
    week.cells[3].day = empty;
    EXPECT_TRUE(week.hasAnything());
}

TEST(ComingSoonFeed, LookupsAndEmptiness) {
    Feed feed(*Feed::screenCalendar("UTC"));
    EXPECT_TRUE(feed.isEmpty());
    EXPECT_EQ(feed.title, "Coming Soon");
    DayKey a(2026, 3, 4), b(2026, 3, 6);
    // Days b appear twice so that the lookup has a duplicate to decide on. The lookup returns a
    // pointer into this vector, so such a pointer is good only until the vector changes.
    feed.days = {dayOf(a, {}), dayOf(b, {}), dayOf(b, {Feed::Entry::films({})})};
    EXPECT_FALSE(feed.isEmpty());
    EXPECT_EQ(feed.day(a), &feed.days[0]);
    EXPECT_EQ(feed.day(b), &feed.days[1]);  // the first with that key
    EXPECT_EQ(feed.day(DayKey(2026, 3, 5)), nullptr);
    DayKey odd = a;
    odd.day = 5;  // the same text with other numbers is another key
    EXPECT_EQ(feed.day(odd), nullptr);

    feed.days.clear();
    feed.nextForYou = {rowOf(9)};
    // Rows in nextForYou do not make a feed non-empty. Only after shows is filled below does the
    // answer change.
    EXPECT_TRUE(feed.isEmpty());
    EXPECT_EQ(feed.show(9), nullptr);  // rows for you are not searched
    feed.shows = {rowOf(9, "First"), rowOf(9, "Second")};
    ASSERT_NE(feed.show(9), nullptr);
    EXPECT_EQ(feed.show(9)->name, "First");
    EXPECT_FALSE(feed.isEmpty());
}

}  // namespace
}  // namespace orlen
