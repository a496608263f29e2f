// The Coming Soon model over real stores: the household route, the layout
// and filter, the selected day, the actions with their trace lines, the
// debounce and the midnight rebuild on the manual time line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ComingSoonModelFixture.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"
#include "ComingSoonScreenVerify/ComingSoonVerify.hpp"
#include "MediaLibrary/LibraryStore.hpp"
#include "MediaServe/MeshNode.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Keychain.hpp"
#include "support/LoopbackGet.hpp"
#include "support/Waits.hpp"

namespace orlen {
namespace {

using test::bodyOf;
using test::rawGet;
namespace fs = std::filesystem;

// The tests drive one model directly and observe it through its properties, the stores, the served
// JSON and the trace file. Two helpers read that file: one splits it into lines, where an
// unreadable file gives none and a final line break adds no extra entry, and the other also drops
// the time stamps. Time moves only when a test advances the manual clock, so the debounce and
// midnight tests can stop just short of a moment and then step past it. The later tests write
// traces without any model.
std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> out;
    auto text = AtomicFile::read(file).value_or("");
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Each line without its "<seconds> " stamp.
std::vector<std::string> texts(const fs::path& file) {
    // Cuts after the first space, so "1800000000 first" becomes "first". A line with no space is
    // kept whole, since npos + 1 wraps to 0. Summary lines carry no stamp and would lose their
    // first word, so tests of the summary use lines().
    auto out = lines(file);
    for (auto& l : out) l = l.substr(l.find(' ') + 1);
    return out;
}

class ComingSoonModelTest : public ComingSoonModelFixture {};

// kStart is 2027-01-15 08:00 UTC.
const DayKey kToday{2027, 1, 15};

// Looks at the route while the model is still being built, which is the one time it has no
// snapshot to give.
TEST_F(ComingSoonModelTest, RouteAnswersAnEmptyObjectUntilTheFirstRebuildThenTheSnapshot) {
    auto library = std::move(*LibraryStore::open(support / "library.sqlite"));
    MeshNode node{*library, "Test Box", support / "art", routes, std::make_shared<MeshStreamClock>(Clock::system())};
    // Port 0 lets the system pick a free one; the requests below ask the node which it got.
    ASSERT_TRUE(node.start(0, true, false));
    std::optional<std::string> early;
    int calls = 0;
    // The second calendar look-up comes after the route is set, before the
    // first rebuild.
    onCalendar = [&] {
        // The request is made from inside the model's constructor. Counting the look-ups picks the
        // moment: on the first one the route is not there yet.
        if (++calls == 2) early = rawGet(node.port(), ComingSoonModel::routePath);
    };
    auto m = model(false);
    // Stops here if the hook was never reached a second time, since the next lines read the value.
    ASSERT_TRUE(early);
    EXPECT_NE(early->find("Content-Type: application/json"), std::string::npos) << *early;
    EXPECT_EQ(bodyOf(*early), "{}");
    // Nothing followed, nothing arriving: still the whole snapshot.
    EXPECT_EQ(bodyOf(rawGet(node.port(), ComingSoonModel::routePath)),
              ComingSoonSnapshot(kStart, {}, {}, std::nullopt).encoded());
    // An empty list is written out and not left away, so a reader of the route finds the key.
    EXPECT_TRUE(bodyOf(rawGet(node.port(), ComingSoonModel::routePath)).starts_with("{\"arrivals\":[]"));
    // Stops the node while the library and the model it serves still exist.
    node.stop();
}

// Compares the served text with the stores by decoding it, so the check does not depend on how the
// JSON is laid out.
TEST_F(ComingSoonModelTest, FixtureStoresAreServedAsTheirSnapshot) {
    stores(true);
    auto m = model(false);
    const auto served = ComingSoonSnapshot::decode(m->served());
    EXPECT_EQ(served.shows.size(), store->shows->size());
    EXPECT_EQ(served.arrivals, arrivals->arrivals.get());
    // The lines below index the first show, so an empty list has to stop the test.
    ASSERT_FALSE(served.shows.empty());
    EXPECT_EQ(served.shows[0].channelName, ChannelCatalog::channel(store->shows->front().channelID, defaults)->name);

    // The text is written when asked for: after a later rebuild it is that
    // rebuild's snapshot, and asking again gives the same bytes.
    auto renamed = store->shows.get();
    // The list is copied, changed and assigned back as a whole. The explicit rebuild that follows
    // takes the place of waiting for the debounce.
    renamed[0].name += " (renamed)";
    store->shows = renamed;
    m->rebuild();
    const std::string text = m->served();
    EXPECT_EQ(ComingSoonSnapshot::decode(text).shows[0].name, renamed[0].name);
    EXPECT_EQ(m->served(), text);
}

// Goes through the sources of a layout in turn: forced by the run, read from the store, and then
// chosen by the user.
TEST_F(ComingSoonModelTest, LayoutComesFromTheRunOrTheStoreAndIsStoredOnceOnChange) {
    {
        auto m = model(true, std::string());
        EXPECT_EQ(m->layout.get(), ComingSoonLayout::agenda);
        EXPECT_FALSE(m->persistsLayout());
        // A layout the run has forced can still be changed on screen, but the choice must not
        // reach the store, or a verifying run would alter the user's setting.
        m->select(ComingSoonLayout::shelves);
        EXPECT_FALSE(layoutStore.has(std::string("orlen.comingSoon.layout")));
    }
    // The forced name is accepted as a layout and wins over the store.
    EXPECT_EQ(model(true, "shelves")->layout.get(), ComingSoonLayout::shelves);
    layoutStore.set(std::string("orlen.comingSoon.layout"), "Agenda");
    EXPECT_EQ(model(false)->layout.get(), ComingSoonLayout::agenda);

    layoutStore.set(std::string("orlen.comingSoon.layout"), "agenda");
    auto m = model(true);
    // The count is taken after the model has started, so lines written at start are not mistaken
    // for the effect of select().
    const auto before = lines(traceFile).size();
    m->select(ComingSoonLayout::agenda);
    EXPECT_EQ(lines(traceFile).size(), before) << "the current layout traces nothing";
    int writes = 0;
    // Counts the writes themselves, as reading the value afterwards could not tell one write from
    // two.
    auto token = layoutStore.observe(std::string("orlen.comingSoon.layout"),
                                     [&](const std::string&, const std::optional<Defaults::Value>&) { ++writes; });
    m->select(ComingSoonLayout::showBoard);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(layoutStore.string(std::string("orlen.comingSoon.layout")), "showBoard");
    EXPECT_EQ(texts(traceFile).back(), "layout showBoard");
    EXPECT_EQ(trace->lastLine(), "layout showBoard");
}

// Setting the filter it already has changes nothing in the feed. A new filter is applied to the
// snapshot the model holds, so the stores are not read again.
TEST_F(ComingSoonModelTest, FilterRefiltersTheLastSnapshotOnlyOnChange) {
    auto m = model(false);
    const int snapshots = m->snapshotsTaken();
    const auto feedBefore = m->feed->filter;
    m->filter = ComingSoonFilter::everything;
    EXPECT_EQ(m->feed->filter, feedBefore);
    m->filter = ComingSoonFilter::films;
    EXPECT_EQ(m->feed->filter, ComingSoonFilter::films);
    EXPECT_EQ(m->snapshotsTaken(), snapshots) << "a refilter takes no snapshot";
}

// A day before today is moved to today at the next rebuild. A later one is kept even with nothing
// in the feed on it: 24 February is 16 + 24 = 40 days after 15 January.
TEST_F(ComingSoonModelTest, SelectedDayIsRepairedOnlyWhenBeforeToday) {
    auto m = model(false);
    EXPECT_EQ(m->selectedDay.get(), kToday) << "no days: today";
    m->selectedDay = DayKey(2027, 1, 14);
    m->rebuild();
    EXPECT_EQ(m->selectedDay.get(), kToday);
    m->selectedDay = DayKey(2027, 2, 24);
    m->rebuild();
    EXPECT_EQ(m->selectedDay.get(), DayKey(2027, 2, 24)) << "40 days ahead stays";
}

// The same call has two outcomes. In the month grid with an inline panel it only selects the day;
// once the panel is not inline it opens the day as a detail.
TEST_F(ComingSoonModelTest, OpeningADayUsesThePanelOnlyInTheMonthGrid) {
    auto m = model(true);
    m->layout = ComingSoonLayout::monthGrid;
    m->openDay(DayKey(2027, 1, 20));
    EXPECT_EQ(texts(traceFile).back(), "day 2027-01-20 -> panel");
    EXPECT_FALSE(m->detail.get());
    EXPECT_EQ(m->selectedDay.get(), DayKey(2027, 1, 20));
    m->monthPanelInline = false;
    m->openDay(DayKey(2027, 1, 21));
    EXPECT_EQ(texts(traceFile).back(), "day 2027-01-21 -> detail");
    ASSERT_TRUE(m->detail.get());
    EXPECT_EQ(m->detail.get()->id(), "day:2027-01-21");
}

// The address stored with a show is used when it belongs to the channel's own site. Otherwise the
// episode opens on the channel's search for the show's name.
TEST_F(ComingSoonModelTest, EpisodesOpenOnTheirChannelAtTheSafestKnownAddress) {
    stores(false);
    auto known = followed(1, "Known Show", "netflix");
    known.lastURL = "https://www.netflix.com/watch/81";
    auto foreign = followed(2, "Foreign Show", "netflix");
    // Here the channel's host name appears in the path and not as the host, so the address does
    // not count as the channel's.
    foreign.lastURL = "https://evil.example/netflix.com";
    auto none = followed(3, "Plain Show", "netflix");
    store->shows = std::vector{known, foreign, none};
    auto m = model(true);
    const auto netflix = *ChannelCatalog::channel("netflix", defaults);
    const auto sites = ChannelSearch::publicSites();

    ComingSoonFeed::EpisodeItem e;
    e.channelID = "netflix";
    e.code = "S1 E2";
    struct Case {
        std::int64_t show;
        std::string name;
        std::string address;
    } cases[] = {
        {1, "Known Show", "https://www.netflix.com/watch/81"},
        {2, "Foreign Show", ChannelSearch::searchURL(netflix, "Foreign Show", sites)},
        {3, "Plain Show", ChannelSearch::searchURL(netflix, "Plain Show", sites)},
        {4, "Gone Show", ChannelSearch::searchURL(netflix, "Gone Show", sites)},
    };
    // One item is reused for the four shows. The fourth is not among the followed ones, so it has
    // no stored address and goes to the search.
    for (const auto& c : cases) {
        e.id = std::to_string(c.show) + "-S1E2";
        e.showID = c.show;
        e.showName = c.name;
        // A detail is opened first on each round, so that finding it closed afterwards proves
        // openEpisode() closed it.
        m->detail = ComingSoonModel::Detail::show(9);
        m->openEpisode(e, channels);
        EXPECT_EQ(channels.pendingURL.get(), c.address) << c.name;
        EXPECT_EQ(texts(traceFile).back(), "episode " + e.id + " " + c.name + " S1 E2 -> netflix " + c.address);
        EXPECT_FALSE(m->detail.get());
        ASSERT_TRUE(channels.active.get());
        EXPECT_EQ(channels.active.get()->id, "netflix");
    }
}

// With no such channel to open, the model falls back to the show's detail. It traces both steps
// and leaves the channel state without a pending address.
TEST_F(ComingSoonModelTest, AnUnknownChannelShowsTheShowInstead) {
    auto m = model(true);
    ComingSoonFeed::EpisodeItem e;
    e.id = "7-S1E1";
    e.showID = 7;
    e.showName = "Lost";
    e.channelID = "nowhere";
    e.code = "S1 E1";
    // Counting first lets the test check that exactly two lines were added, and in which order.
    const auto before = texts(traceFile).size();
    m->openEpisode(e, channels);
    const auto after = texts(traceFile);
    ASSERT_EQ(after.size(), before + 2);
    EXPECT_EQ(after[before], "episode 7-S1E1: no channel nowhere, showing the show instead");
    EXPECT_EQ(after[before + 1], "show 7 -> detail");
    EXPECT_EQ(m->detail.get(), ComingSoonModel::Detail::show(7));
    EXPECT_FALSE(channels.pendingURL.get());
}

// An offer with a channel always opens somewhere: its own link if that is on the channel's site,
// else a search for the film's title. A host that merely begins with the channel's name is not its
// site.
TEST_F(ComingSoonModelTest, OffersOpenOnlySafeAddresses) {
    auto m = model(true);
    const auto netflix = *ChannelCatalog::channel("netflix", defaults);
    const auto search = ChannelSearch::searchURL(netflix, "Arriving", ChannelSearch::publicSites());
    ComingSoonFeed::FilmItem film;
    film.id = "film-1";
    film.title = "Arriving";
    ComingSoonFeed::Offer offer;
    offer.channelID = "netflix";
    struct Case {
        std::optional<std::string> link;
        std::string address;
    } cases[] = {
        {"https://www.netflix.com/title/1", "https://www.netflix.com/title/1"},
        {"javascript:alert(1)", search},
        {"https://netflix.com.evil.example/title/1", search},
        {std::nullopt, search},
    };
    for (const auto& c : cases) {
        offer.link = c.link;
        m->openOffer(offer, film, channels);
        EXPECT_EQ(channels.pendingURL.get(), c.address) << c.link.value_or("<none>");
        EXPECT_EQ(texts(traceFile).back(), "offer film-1 -> netflix " + c.address);
    }
    // No channel: only an http or https link goes to the browser.
    offer.channelID = std::nullopt;
    // The two attempts below must leave no mark, neither a browser call nor a trace line, so the
    // count is taken before them.
    const auto before = lines(traceFile).size();
    offer.link = "javascript:alert(1)";
    m->openOffer(offer, film, channels);
    offer.link = std::nullopt;
    m->openOffer(offer, film, channels);
    EXPECT_TRUE(browsed.empty());
    EXPECT_EQ(lines(traceFile).size(), before);
    // Without a channel there is no site to compare with, so a plain https link is passed on as it
    // is.
    offer.link = "https://tv.example/film";
    m->openOffer(offer, film, channels);
    EXPECT_EQ(browsed, std::vector<std::string>{"https://tv.example/film"});
    EXPECT_EQ(texts(traceFile).back(), "offer film-1 -> browser https://tv.example/film");
}

// Takes one film through the cases in turn: no id, an id with no arrival, then add, remove and
// watched. The counts of ledger entries, rebuilds and trace lines show how far each call went.
TEST_F(ComingSoonModelTest, QueueActionsGoThroughTheLedger) {
    stores(false);
    // Set before the model is made, so its first build already holds the arrival.
    arrivals->arrivals = std::vector{arrival(603)};
    auto m = model(true);
    ComingSoonFeed::FilmItem film;
    film.id = "film-603";
    film.title = "Arriving";

    // Baselines for the calls that should record nothing.
    const auto ops = ledger->ledger().ops().size();
    const int rebuilds = m->rebuilds();
    m->toggleQueue(film);
    EXPECT_EQ(m->rebuilds(), rebuilds) << "no TMDB id: nothing";

    film.tmdbMovieID = 604;  // its arrival has left the list
    const auto traced = lines(traceFile).size();
    m->toggleQueue(film);
    // The model does rebuild here, which brings the screen up to date with the list, but no entry
    // is recorded and nothing is traced.
    EXPECT_EQ(m->rebuilds(), rebuilds + 1);
    EXPECT_EQ(ledger->ledger().ops().size(), ops);
    EXPECT_EQ(lines(traceFile).size(), traced);

    film.tmdbMovieID = 603;
    m->toggleQueue(film);
    EXPECT_EQ(texts(traceFile).back(), "queue add 603");
    ASSERT_TRUE(store->queue->films.contains(603));
    EXPECT_TRUE(store->queue->films.at(603).inQueue);
    // The rebuild shows the queued arrival.
    ASSERT_EQ(m->feed->films.size(), 1u);
    EXPECT_TRUE(m->feed->films[0].inQueue);
    // The id is taken from the feed because the feed makes it; the one typed in above is used for
    // tracing alone.
    EXPECT_EQ(m->film(m->feed->films[0].id)->tmdbMovieID, 603);
    EXPECT_FALSE(m->film("film-none"));

    // The item is the test's own copy and does not follow the store. toggleQueue() takes its
    // direction from this flag, so it has to be set by hand to ask for a removal.
    film.inQueue = true;
    m->toggleQueue(film);
    EXPECT_EQ(texts(traceFile).back(), "queue remove 603");
    // Removing clears the flag and leaves the film's entry in place, so at() still finds it.
    EXPECT_FALSE(store->queue->films.at(603).inQueue);

    // Marking as watched works on a film that is no longer queued.
    m->setWatched(film, true);
    EXPECT_EQ(texts(traceFile).back(), "watched 603 true");
    EXPECT_TRUE(store->queue->films.at(603).watched);
}

// Until a schedule has loaded, the last and next episodes from TMDB stand in for it. They give two
// episodes here, numbers 3 and 4.
TEST_F(ComingSoonModelTest, SnapshotShowsFallBackToTMDBOnlyBeforeAScheduleLoaded) {
    auto m = model(false);
    auto show = followed(5, "Anime", "crunchyroll");
    show.last = TMDBEpisode{1, 3, "Three", "2027-01-01", std::nullopt};
    show.next = TMDBEpisode{1, 4, "Four", "2027-01-20", std::nullopt};
    auto s = m->snapshotShow(show);
    EXPECT_TRUE(s.isAnime);
    EXPECT_EQ(s.channelName, "Crunchyroll");
    ASSERT_EQ(s.episodes.size(), 2u);
    EXPECT_EQ(s.episodes[0].number, 3);
    EXPECT_EQ(s.episodes[1].airDate, "2027-01-20");
    // TMDB gives a date without a time of day, so the episode must not claim one.
    EXPECT_FALSE(s.episodes[1].hasTime);
    EXPECT_EQ(s.episodes[1].kind, TVmazeAiring::Kind::streaming);

    show.scheduleOKAt = kStart;
    EXPECT_TRUE(m->snapshotShow(show).episodes.empty());
    // A channel that is not in the catalogue is shown by its id and is not taken for anime.
    show.channelID = "unknown-site";
    const auto unknown = m->snapshotShow(show);
    EXPECT_FALSE(unknown.isAnime);
    EXPECT_EQ(unknown.channelName, "unknown-site");
}

// Changes that follow closely restart the wait, so a burst ends in a single rebuild.
TEST_F(ComingSoonModelTest, StoreChangesAreFoldedIntoOneRebuild) {
    auto m = model(false);
    // Lets the rebuild caused by starting up happen first, so it is not counted below.
    time->advance(ComingSoonModel::debounce);  // the start's delivery
    const int start = m->rebuilds();
    // Five changes 20 ms apart. The first is 199 ms old at the next check and still nothing has
    // been rebuilt, so the wait runs from the last change and not from the first.
    for (int i = 0; i < 5; ++i) {
        store->queue = QueueState();
        time->advance(0.02);
    }
    time->advance(0.099);  // 119 ms after the last change
    EXPECT_EQ(m->rebuilds(), start);
    // This step goes from 119 to 121 ms after the last change and so crosses the debounce.
    time->advance(0.002);
    EXPECT_EQ(m->rebuilds(), start + 1);
    // A further second brings nothing more: no change left a rebuild of its own behind.
    time->advance(1);
    EXPECT_EQ(m->rebuilds(), start + 1);
}

// The clock starts at 08:00, sixteen hours before midnight, and the test stops just under a second
// short of it before stepping over.
TEST_F(ComingSoonModelTest, MidnightRebuildsWithTheNewToday) {
    auto m = model(false);
    time->advance(ComingSoonModel::debounce);
    EXPECT_EQ(m->feed->today, kToday);
    time->advance(16 * 3600 - 1);  // 23:59:59.12
    EXPECT_EQ(m->feed->today, kToday);
    // Now 00:00:01.12. The selected day moves along because it has become a day before today.
    time->advance(2);
    EXPECT_EQ(m->feed->today, DayKey(2027, 1, 16));
    EXPECT_EQ(m->selectedDay.get(), DayKey(2027, 1, 16));
    // Rebuilds in between leave one midnight waiting, not one each.
    const auto waiting = time->waiting();
    // A rebuild sets the timer for the next midnight. If it did not replace the earlier one, three
    // rebuilds would leave three more timers waiting.
    for (int i = 0; i < 3; ++i) m->rebuild();
    EXPECT_EQ(time->waiting(), waiting);
}

// For the main and the press variable, words such as "true" or "yes" do not switch verifying on;
// it takes exactly "1".
TEST(ComingSoonVerifySwitch, OnlyExactValuesVerify) {
    struct Case {
        EnvMap env;
        bool verifying;
    } cases[] = {
        {{}, false},
        {{{"ORLEN_VERIFY_COMINGSOON", "true"}}, false},
        {{{"ORLEN_VERIFY_COMINGSOON", ""}}, false},
        {{{"ORLEN_VERIFY_COMINGSOON", "1"}}, true},
        {{{"ORLEN_VERIFY_COMINGSOON_PRESS", "1"}}, true},
        {{{"ORLEN_VERIFY_COMINGSOON_PRESS", "yes"}}, false},
        {{{"ORLEN_VERIFY_COMINGSOON_LAYOUT", ""}}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(ComingSoonVerify::read(c.env).verifying, c.verifying);
    EXPECT_EQ(ComingSoonVerify::read({{"ORLEN_VERIFY_COMINGSOON_LAYOUT", ""}}).forcedLayout, "");
}

// The clock stands at three quarters of a second, so the stamps in these tests show that the
// fraction is cut off and not rounded up.
class ComingSoonTraceTest : public ::testing::Test {
protected:
    fs::path folder = test::freshFolder("comingsoon-trace-file");
    fs::path file = folder / "orlen-comingsoon.txt";
    std::shared_ptr<ManualTimeline> clock = std::make_shared<ManualTimeline>(1'800'000'000.75);
};

// The first trace is made with verifying off and must not even create the file. The second works
// on the same path afterwards.
TEST_F(ComingSoonTraceTest, WritesOnlyWhileVerifyingInOrder) {
    ComingSoonTrace off(false, clock, file);
    off.trace("layout shelves");
    off.verdict("PASS x");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(off.lastLine(), "");

    ComingSoonTrace on(true, clock, file);
    on.trace("first");
    EXPECT_EQ(lines(file), std::vector<std::string>{"1800000000 first"});
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type. The file is readable and
    // writable by its owner alone.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    on.trace("second");
    on.verdict("PASS done");
    EXPECT_EQ(lines(file), (std::vector<std::string>{"1800000000 first", "1800000000 second", "1800000000 PASS done"}));
    // A verdict goes to the file like any other line, but lastLine() still gives the last traced
    // one.
    EXPECT_EQ(on.lastLine(), "second");
}

// The trace path is a symbolic link to another file. After a line is written, that file is
// unchanged and the path holds a regular file in place of the link.
TEST_F(ComingSoonTraceTest, APlantedLinkIsNotFollowed) {
    const auto target = folder / "victim.txt";
    // The write reports an error when it fails, so false means that it worked.
    ASSERT_FALSE(AtomicFile::write(target, "keep\n", 0644));
    fs::create_symlink(target, file);
    ComingSoonTrace on(true, clock, file);
    on.trace("line");
    EXPECT_EQ(AtomicFile::read(target), "keep\n");
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(lines(file), std::vector<std::string>{"1800000000 line"});
}

// Writes two summaries, a short one checked word for word and a longer one that has to be cut.
TEST_F(ComingSoonTraceTest, SummaryHasAHeaderAndAtMostSixDays) {
    // Builds a feed of consecutive days from 15 January, one episode a day. It is filled in
    // directly, so no store or snapshot takes part.
    auto feedOf = [](int days) {
        ComingSoonFeed feed(*ComingSoonFeed::screenCalendar("UTC"));
        for (int i = 0; i < days; ++i) {
            ComingSoonFeed::Day day;
            day.key = DayKey(2027, 1, 15 + i);
            day.summary = "1 episode";
            ComingSoonFeed::EpisodeItem e;
            e.id = "1-S1E" + std::to_string(i + 1);
            day.entries.push_back(ComingSoonFeed::Entry::episode(e));
            // The first day gets its episode twice, to show how entries on one line are joined.
            if (i == 0) day.entries.push_back(ComingSoonFeed::Entry::episode(e));
            feed.days.push_back(day);
        }
        // Set by hand to the number of days, so it differs from the three entries of the two-day
        // feed. The header says 2 because it repeats this count and does not add up the entries.
        feed.episodeCount = days;
        return feed;
    };
    ComingSoonTrace on(true, clock, file);
    // This line is gone in the check below: a summary replaces the file's content and is not added
    // to it.
    on.trace("before");
    on.writeSummary(ComingSoonLayout::agenda, feedOf(2));
    EXPECT_EQ(lines(file), (std::vector<std::string>{"layout=agenda days=2 episodes=2 films=0 shows=0",
                                                     "day 2027-01-15 1 episode: 1-S1E1, 1-S1E1",
                                                     "day 2027-01-16 1 episode: 1-S1E2"}));
    // Ten days give seven lines, the header and six days, so the last one is 15 + 5 = 20 January.
    // The header still counts all ten.
    on.writeSummary(ComingSoonLayout::shelves, feedOf(10));
    const auto ten = lines(file);
    ASSERT_EQ(ten.size(), 7u);
    EXPECT_EQ(ten[0], "layout=shelves days=10 episodes=10 films=0 shows=0");
    EXPECT_EQ(ten[6], "day 2027-01-20 1 episode: 1-S1E6");
}

// A verifying model leaves a summary as soon as it is built, before anything is pressed.
TEST_F(ComingSoonModelTest, VerifyingWritesTheSummaryOnceAtStart) {
    auto m = model(true);
    EXPECT_EQ(lines(traceFile), std::vector<std::string>{"layout=agenda days=0 episodes=0 films=0 shows=0"});
    m->rebuild();
    m->openShow(3);
    // The summary stays as the first line and opening the show adds its trace line after it.
    EXPECT_EQ(lines(traceFile).size(), 2u);
}

}  // namespace
}  // namespace orlen
