// The Watching pane: its rules (channels, the followed shows' status line,
// the follow channel, the notes), its TMDB search against a loopback TMDB of
// the test's own that holds each answer until the test lets it go, and the
// pane itself over an Up Next store on a real ledger store, drawn under Xvfb.
#include <gtest/gtest.h>
#include <giomm/appinfo.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/passwordentry.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>

#include "../MediaMetadata/Fixtures.hpp"
#include "../UpNext/UpNextFixture.hpp"
#include "ChannelKeys/UrlParts.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "MediaShell/ArtworkLoader.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/SerialQueue.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "Settings/RenderSample.hpp"
#include "Settings/RenderSampleSettings.hpp"
#include "Settings/SettingsRequest.hpp"
#include "Support/SupportSettings.hpp"
#include "UpNext/ArrivalsStore.hpp"
#include "ComingSoon/DayKey.hpp"
#include "UpNext/LocalDays.hpp"
#include "Watching/ShowSearch.hpp"
#include "Watching/ShowsSettings.hpp"
#include "Watching/ShowsSettingsText.hpp"
#include "support/FakeService.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/Waits.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

// Searches depth first, the root included, and gives the first widget with that name or null. Rows
// repeat the names of their parts, so find the row first and search inside it. Hidden widgets are
// found too: a result says that the widget exists, not that it shows.
Gtk::Widget* named(Gtk::Widget& root, const std::string& name) {
    if (std::string(root.get_name()) == name) return &root;
    for (auto* c = root.get_first_child(); c; c = c->get_next_sibling())
        if (auto* found = named(*c, name)) return found;
    return nullptr;
}

std::string labelOf(Gtk::Widget* w) {
    if (auto* l = dynamic_cast<Gtk::Label*>(w)) return l->get_text();
    if (auto* b = dynamic_cast<Gtk::Button*>(w)) return b->get_label();
    return "<none>";
}

// The tests pass dates in January 2020, so that these episodes count as aired.
TVmazeAiring aired(std::int64_t season, std::int64_t number, const std::string& date) {
    TVmazeAiring a;
    a.season = season;
    a.number = number;
    a.airDate = date;
    a.kind = TVmazeAiring::Kind::streaming;
    return a;
}

// Marks exactly these episodes as seen. The show's number has to be the TMDB id of the show the
// progress is used with.
EpisodeProgress seen(std::int64_t show, std::vector<EpisodeKey> keys) {
    EpisodeProgress p;
    p.tmdbTVID = show;
    for (auto k : keys) p.ticks[k].seen = true;
    return p;
}

// ---- Rules ----

TEST(ShowsSettingsText, ChannelsPutTopLevelFirstAndKeepEachGroupsOrder) {
    auto channel = [](std::string id, std::optional<std::string> parent = std::nullopt) {
        Channel c;
        c.id = std::move(id);
        // Copied from the member, because the parameter `id` was moved from on the line above.
        c.name = c.id;
        c.parentID = std::move(parent);
        return c;
    };
    // The two lists are joined and then split by parent: a, b and site-2 have none and come first,
    // then a-sports and site-1, each group in the order given.
    const auto out = ShowsSettingsText::channels({channel("a"), channel("a-sports", "a"), channel("b")},
                                                 {channel("site-1", "b"), channel("site-2")});
    std::vector<std::string> ids;
    for (const auto& c : out) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "site-2", "a-sports", "site-1"}));
}

TEST(ShowsSettingsText, DetailJoinsItsPartsInOrder) {
    const double now = 1'800'000'000;
    struct Case {
        const char* what;
        // Each case changes a fresh show and a fresh progress, so nothing carries over from one
        // case to the next.
        std::function<void(FollowedShow&, EpisodeProgress&)> set;
        std::string line;
    } cases[] = {
        {"nothing but a refresh", [](FollowedShow& s, EpisodeProgress&) { s.refreshedAt = 1; }, "no dates"},
        {"never fetched", [](FollowedShow&, EpisodeProgress&) {}, "dates not fetched yet"},
        {"auto, seen marks, ended",
         [](FollowedShow& s, EpisodeProgress&) {
             // The three parts are set here in the order they appear in the line: how the show was
             // added, how far it is seen, and that it has ended.
             s.refreshedAt = 1;
             s.addedHow = "auto";
             s.lastSeenSeason = 2;
             s.lastSeenEpisode = 5;
             s.status = "Ended";
         },
         "added from what you watched \u00B7 seen through S2 E5 \u00B7 ended"},
        {"progress wins over the marks; canceled",
         [](FollowedShow& s, EpisodeProgress& p) {
             // The marks say S1 E1 and the tick says S3 E2. The tick is for show 7, the id the
             // loop below gives each show.
             s.refreshedAt = 1;
             s.lastSeenSeason = 1;
             s.lastSeenEpisode = 1;
             s.status = "Canceled";
             s.allEpisodes = std::vector{aired(3, 1, "2020-01-01"), aired(3, 2, "2020-01-08")};
             p = seen(7, {{3, 2}});
         },
         "seen through S3 E2 \u00B7 ended"},
        {"lower-case ended is no status", [](FollowedShow& s, EpisodeProgress&) {
             // The status is compared with its capital letter, so this one adds nothing and the
             // line is the same as with no status.
             s.refreshedAt = 1;
             s.status = "ended";
         }, "no dates"},
        {"a note, verbatim", [](FollowedShow& s, EpisodeProgress&) {
             s.refreshedAt = 1;
             s.scheduleNote = "TVmaze has no schedule";
         }, "TVmaze has no schedule"},
        {"confirmed exactly two days ago", [now](FollowedShow& s, EpisodeProgress&) {
             // The limit itself is not stale yet; only a greater age is. The airings are present
             // but empty, which reads "no dates" rather than "dates not fetched yet" even though
             // `refreshedAt` was never set.
             s.scheduleOKAt = now - ShowsSettingsText::staleAfter;
             s.airings.emplace();
         }, "no dates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FollowedShow show;
        show.tmdbID = 7;
        show.name = "Show";
        EpisodeProgress progress;
        c.set(show, progress);
        EXPECT_EQ(ShowsSettingsText::detail(show, progress, now, "en_US"), c.line);
    }
    // A second older: the day the dates are as of.
    FollowedShow stale;
    stale.scheduleOKAt = now - ShowsSettingsText::staleAfter - 1;
    stale.airings.emplace();
    const auto line = ShowsSettingsText::detail(stale, {}, now, "en_US");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "begins with". The date that follows is left unchecked.
    EXPECT_EQ(line.rfind("dates as of ", 0), 0u) << line;
    // Without a separator the stale date is the only part, so it takes the place of "no dates"
    // instead of being added to it.
    EXPECT_EQ(line.find("\u00B7"), std::string::npos) << line;
}

TEST(ShowsSettingsText, FollowChannelNotesAndTexts) {
    Channel first;
    first.id = "first";
    const std::vector<Channel> offered{first};
    // The user's own choice wins, and it is kept even though "hulu" is not among the offered
    // channels.
    EXPECT_EQ(ShowsSettingsText::followChannel(std::string("hulu"), std::string("netflix"), offered), "hulu");
    // "Channel…" chosen explicitly: the suggestion.
    EXPECT_EQ(ShowsSettingsText::followChannel(std::string(""), std::string("netflix"), offered), "netflix");
    // With neither a choice nor a suggestion the first offered channel is taken; with nothing
    // offered there is no channel at all.
    EXPECT_EQ(ShowsSettingsText::followChannel(std::nullopt, std::nullopt, offered), "first");
    EXPECT_EQ(ShowsSettingsText::followChannel(std::nullopt, std::nullopt, {}), std::nullopt);

    EXPECT_EQ(ShowsSettingsText::noMatch(false, "Lost"), "TMDB found nothing called \u201CLost\u201D.");
    EXPECT_EQ(ShowsSettingsText::noMatch(true, "Lost"), "TMDB found no film called \u201CLost\u201D.");
    EXPECT_EQ(ShowsSettingsText::trimmed(" \t Lost \t"), "Lost");
    EXPECT_EQ(ShowsSettingsText::trimmed(" \t "), "");
    EXPECT_EQ(ShowsSettingsText::emptyText(true),
              "Nothing yet. Search above, or open a channel and watch 15 minutes of an episode in one day to add the show.");
    // With automatic following off, the text must not promise that watching adds a show.
    EXPECT_EQ(ShowsSettingsText::emptyText(false), "Nothing yet. Search above to add shows you want to follow.");
    EXPECT_EQ(ShowsSettingsText::earlierTooltip({{1, 2}, {1, 3}, {2, 1}}),
              "Unseen before the furthest one you have seen: S1 E2, S1 E3, S2 E1");
    // An id that stands for no channel is passed over and the next one decides; if none is known
    // there is no suggestion.
    EXPECT_EQ(ShowsSettingsText::suggestion({99999, 8}), "netflix");
    EXPECT_EQ(ShowsSettingsText::suggestion({99999}), std::nullopt);
}

// ---- The search ----

// A loopback TMDB whose answers wait until the test opens the gate.
class HeldTMDB {
public:
    test::FakeService tmdb;
    ProviderCooldown cooldown;
    // When false, the maker below hands out no client, which is how the search meets a missing
    // key.
    std::atomic<bool> withKey{true};

    // Closes the gate for answers that reach it from now on; those already past it are not called
    // back.
    void hold() {
        std::lock_guard g(lock_);
        open_ = false;
    }
    void release() {
        {
            // The lock is let go before the waiting threads are woken, so they do not wake only to
            // wait for it again.
            std::lock_guard g(lock_);
            open_ = true;
        }
        // Wakes all of them, since more than one answer can be waiting, as when a second search
        // starts before the first is answered.
        gate_.notify_all();
    }
    // Each answer waits at the gate first.
    test::FakeReply held(test::FakeReply reply) {
        std::unique_lock g(lock_);
        // With the gate open this returns at once. The 20 seconds are a ceiling: a test that
        // forgets to release gets its answer late instead of hanging.
        gate_.wait_for(g, std::chrono::seconds(20), [this] { return open_; });
        return reply;
    }
    void route(const std::string& path, std::function<test::FakeReply(const test::FakeRequest&)> answer) {
        // The reply is worked out first and then held, so closing the gate delays an answer
        // without changing it. The function is copied into the route, which outlives this call.
        tmdb.route(path, [this, answer](const test::FakeRequest& r, std::size_t) { return held(answer(r)); });
    }
    // The key is looked at when the maker is called, not when it is made, so a test can take the
    // key away after the search was built. The maker refers to this object, which therefore has to
    // outlive the search.
    ShowSearch::MakeTMDB maker() {
        return [this]() -> std::unique_ptr<TMDB> {
            if (!withKey) return nullptr;
            return test::tmdbOf(tmdb, cooldown);
        };
    }
    // Lets answers still at the gate go, so that a test that ended early does not wait out their
    // 20 seconds.
    ~HeldTMDB() { release(); }

private:
    std::mutex lock_;
    std::condition_variable gate_;
    bool open_ = true;
};

// Builds a TMDB answer with ids from 1 up: shows("New", 2) gives "New 1", dated 2019-03-01, and
// "New 2", whose date is just "20". The prefix goes into the JSON unescaped, so it must not hold
// quotes or backslashes.
std::string shows(const std::string& prefix, int count) {
    std::string rows;
    for (int i = 1; i <= count; ++i)
        rows += (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"name":")" + prefix + " " +
                std::to_string(i) + R"(","first_air_date":")" + (i == 2 ? "20" : "2019-03-01") + R"("})";
    return R"({"results":[)" + rows + "]}";
}

class ShowSearchTest : public ::testing::Test {
protected:
    // The search is handed the service and the queue, so both are declared before it: they are
    // built first and destroyed last.
    HeldTMDB fake;
    SerialQueue queue{"watching-search-test"};
    int changes = 0;
    ShowSearch search{queue, fake.maker(), [this] { ++changes; }};

    void SetUp() override {
        // The names repeat the query, so a result tells which search it belongs to. The query
        // "none" stands for a search that finds nothing.
        fake.route("/3/search/tv", [](const test::FakeRequest& r) {
            const auto q = r.param("query").value_or("");
            return test::FakeReply::json(q == "none" ? std::string(R"({"results":[]})") : shows(q, 8));
        });
        fake.route("/3/search/movie", [](const test::FakeRequest& r) {
            const auto q = r.param("query").value_or("");
            return test::FakeReply::json(q == "none" ? std::string(R"({"results":[]})")
                                                     : R"({"results":[{"id":5,"title":")" + q +
                                                           R"(","overview":"","popularity":1,"vote_count":1}]})");
        });
        // All eight shows have a provider that leads to Netflix. A show without a suggestion is
        // therefore one that was not asked about.
        for (int i = 1; i <= 8; ++i)
            fake.route("/3/tv/" + std::to_string(i) + "/watch/providers", [](const test::FakeRequest&) {
                return test::FakeReply::json(R"({"results":{"US":{"flatrate":[{"provider_id":8}]}}})");
            });
    }
    // Waits until no search is running and says whether that happened in time, so the result has
    // to be asserted.
    bool settle() {
        return test::waitFor([&] { return !search.searching(); });
    }
};

TEST_F(ShowSearchTest, SpacesOnlySearchNothing) {
    search.query = " \t ";
    EXPECT_FALSE(search.canSearch());
    search.search();
    EXPECT_FALSE(search.searching());
    // The token still at 0 and no request counted show that the search did not start, rather than
    // starting and finding nothing.
    EXPECT_EQ(search.token(), 0);
    EXPECT_EQ(fake.tmdb.count(), 0u);
}

TEST_F(ShowSearchTest, SuggestionsForTheFirstFiveAndOnlyTheNewestAnswerShows) {
    // Both searches have to be in flight together, which the closed gate makes certain.
    fake.hold();
    search.query = "Old";
    search.search();
    EXPECT_TRUE(search.searching());
    // The same words cannot be searched again while their search runs; the changed query below
    // can.
    EXPECT_FALSE(search.canSearch());
    search.query = "  New ";
    search.search();
    fake.release();
    ASSERT_TRUE(settle());
    // The first answer came back too, and was dropped.
    ASSERT_TRUE(MainQueue::runUntil([&] { return fake.tmdb.count() >= 12; }, test::waitCeiling));
    // The twelve requests are two searches with five provider look-ups each. Draining the loop
    // then lets a late answer land, so the checks below see its effect if it had one.
    ASSERT_TRUE(test::drainMainLoop());
    ASSERT_EQ(search.results().size(), 8u);
    // "New 1" rather than "Old 1" shows that the newer search won, and that the spaces around
    // "New" were not sent.
    EXPECT_EQ(search.results()[0].name, "New 1");
    EXPECT_EQ(search.results()[1].firstAirYear, std::nullopt);  // "20" is no year
    for (std::int64_t id = 1; id <= 8; ++id)
        EXPECT_EQ(search.selection(id), id <= 5 ? "netflix" : "") << id;
    // A channel picked by hand is what the selection gives, here for a show that had no
    // suggestion.
    search.pick[6] = "hulu";
    EXPECT_EQ(search.selection(6), "hulu");
    EXPECT_FALSE(search.note);
}

TEST_F(ShowSearchTest, AKindChangeVoidsTheAnswerInFlight) {
    search.query = "Lost";
    search.search();
    ASSERT_TRUE(settle());
    ASSERT_FALSE(search.results().empty());
    // The first search ran to its end so that there are results to clear; the second is held so
    // that its answer is still on the way when the kind changes.
    fake.hold();
    search.query = "Other";
    search.search();
    search.setKind(ShowSearch::Kind::films);
    // The change takes effect at once, before the held answer arrives, and it leaves the typed
    // words alone.
    EXPECT_FALSE(search.searching());
    EXPECT_TRUE(search.results().empty());
    EXPECT_FALSE(search.note);
    EXPECT_EQ(search.query, "Other");
    fake.release();
    // One search and five look-ups for "Lost", and one search for "Other", whose answer is the one
    // to be ignored.
    ASSERT_TRUE(fake.tmdb.waitForRequests(1 + 5 + 1, 20));
    // An empty job on the serial queue returns once the work before it is done, and the drain
    // below runs what that work sent to the main loop. Without both, the checks could pass only
    // because the answer had not come yet.
    queue.sync([] {});
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_TRUE(search.results().empty());
    EXPECT_TRUE(search.filmResults().empty());
    EXPECT_FALSE(search.note);
}

TEST_F(ShowSearchTest, NoMatchNoKeyAndFailureNotes) {
    struct Case {
        ShowSearch::Kind kind;
        std::string query;
        bool key;
        std::string note;
    } cases[] = {
        {ShowSearch::Kind::shows, " none ", true, "TMDB found nothing called \u201Cnone\u201D."},
        {ShowSearch::Kind::films, "none", true, "TMDB found no film called \u201Cnone\u201D."},
        {ShowSearch::Kind::shows, "Lost", false, ShowsSettingsText::needsKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Changing the kind also clears the lists and the note of the case before.
        search.setKind(c.kind);
        fake.withKey = c.key;
        search.query = c.query;
        search.search();
        ASSERT_TRUE(settle());
        // The note quotes the trimmed words: " none " is reported without its spaces. Without a
        // key the note asks for one and no match is mentioned.
        EXPECT_EQ(search.note, c.note);
        EXPECT_TRUE(search.results().empty());
        EXPECT_TRUE(search.filmResults().empty());
    }
    // The last case took the key away. It has to be back, or the failure below would be reported
    // as a missing key.
    fake.withKey = true;
    // Takes the place of the film route from SetUp and does not pass the gate.
    fake.tmdb.route("/3/search/movie", test::FakeReply::withStatus(500));
    search.setKind(ShowSearch::Kind::films);
    search.query = "Lost";
    search.search();
    ASSERT_TRUE(settle());
    EXPECT_EQ(search.note, "Could not search: TMDB returned HTTP 500");
}

// ---- The pane ----

class ShowsSettingsTest : public upnexttest::UpNextFixture {
protected:
    HttpClient http;
    ArtworkLoader artwork{http};
    FakeAppearance appearance;
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    SettingsRequest requests{[] {}};
    HeldTMDB fake;
    SerialQueue queue{"watching-pane-test"};
    // Held by pointer because they are made in SetUp, and because some tests drop the store and
    // make another over a different ledger.
    std::unique_ptr<UpNextLedgerStore> store;
    std::unique_ptr<ArrivalsStore> arrivals;
    Gtk::Window window;
    // Not owned here: the window holds the pane, and the pointer is stale once the window lets it
    // go. `open` sets it anew.
    ShowsSettings* pane = nullptr;
    // What the pane is told of the channels on Home, this computer's name
    // and the review render.
    std::vector<Channel> visible;
    std::string host = "living-room.local";
    Defaults renderSuite{"render-suite", support, Defaults::Mode::Memory};
    SettingsRun renderVerify;
    // The pane is handed this object by reference, so a test that wants another render replaces it
    // before making the pane.
    std::unique_ptr<RenderSample> render = std::make_unique<RenderSample>(renderVerify, renderSuite);

    void SetUp() override {
        madeWithoutOlderFiles();
        store = makeStore();
        ArrivalsStore::Services services;
        services.support = support;
        services.fixtures = true;
        services.transport = StreamingAvailability::over();
        // An address on this computer, so a request made from it does not reach the real service.
        services.setup.base = *ServiceBase::parse("http://127.0.0.1:9");
        // Keys live in memory for the length of the test and do not touch the user's own keychain.
        services.setup.keychain = std::make_shared<MemoryKeychain>();
        services.log = [](std::string_view) {};
        arrivals = std::make_unique<ArrivalsStore>(time, std::move(services));
        // Two shows per search, which is why a search from the pane makes three requests: the
        // search itself and one provider look-up for each show.
        fake.route("/3/search/tv", [](const test::FakeRequest& r) {
            return test::FakeReply::json(shows(r.param("query").value_or(""), 2));
        });
    }
    // A managed widget belongs to the container it is put into, so the caller has to place it in a
    // window. The clock, the visible channels and the computer's name are read through functions,
    // so a test may change them later and call `rebuild`.
    ShowsSettings* makePane(std::optional<std::string> scroll = std::nullopt) {
        return Gtk::make_managed<ShowsSettings>(
            SettingsContext{appearance, defaults, popups},
            ShowsSettings::Services{*store, *arrivals, *ledger, requests, queue, fake.maker(), artwork, "en_US",
                                    [this] { return time->wall(); }, std::move(scroll),
                                    [this] { return visible; }, [this] { return host; }, *render});
    }
    // Puts a new pane into the fixture's window and lets the main loop settle. It can be called
    // again in one test after `unset_child`, which is how a changed setting is tried on a fresh
    // pane.
    void open(std::optional<std::string> scroll = std::nullopt) {
        pane = makePane(std::move(scroll));
        window.set_child(*pane);
        window.set_default_size(744, 700);
        window.present();
        ASSERT_TRUE(test::drainMainLoop());
    }
    void TearDown() override {
        // The pane goes while the stores, the queue and the services it uses still exist; as
        // members they are destroyed after this.
        window.unset_child();
        window.destroy();
    }
    FollowedShow show(std::int64_t id, const std::string& name) {
        FollowedShow s;
        s.tmdbID = id;
        s.name = name;
        s.channelID = "netflix";
        s.addedHow = "search";
        // A time is set so that the row does not read "dates not fetched yet"; the episode list
        // stays missing unless the test adds one.
        s.refreshedAt = time->wall();
        return s;
    }
};

TEST_F(ShowsSettingsTest, SwitchIsOnByDefaultAndEmptyTextsFollowIt) {
    open();
    auto* sw = dynamic_cast<Gtk::Switch*>(named(*pane, "shows-autofollow-switch"));
    ASSERT_NE(sw, nullptr);
    EXPECT_TRUE(sw->get_active());
    EXPECT_EQ(labelOf(named(*pane, "shows-empty")), ShowsSettingsText::emptyText(true));
    // With no followed show there is nothing to refresh, so the button is off.
    EXPECT_FALSE(named(*pane, "shows-refresh")->get_sensitive());
    EXPECT_EQ(named(*pane, "shows-offers-title"), nullptr);
    // Setting the switch from code runs the same handler as a click, and the preference is written
    // before the call returns.
    sw->set_active(false);
    EXPECT_EQ(defaults.boolean("orlen.upnext.autoFollow"), false);
    EXPECT_EQ(labelOf(named(*pane, "shows-empty")), ShowsSettingsText::emptyText(false));
    sw->set_active(true);
    EXPECT_EQ(defaults.boolean("orlen.upnext.autoFollow"), true);
    EXPECT_NE(named(*pane, "films"), nullptr);
    EXPECT_NE(named(*pane, "arrivals"), nullptr);
    EXPECT_NE(named(*pane, "upnext-credit"), nullptr);
}

TEST_F(ShowsSettingsTest, APrefillIsTakenOnceAndSpacesSearchNothing) {
    // Asked for before the pane exists: the words wait in the request until a pane opens and takes
    // them.
    requests.openSettingsSearching("shows", "Some Show");
    open();
    // Taking the words empties the request. That keeps the second `shown` below from searching
    // again.
    EXPECT_FALSE(requests.prefillSearch());
    EXPECT_EQ(pane->search().query, "Some Show");
    ASSERT_TRUE(MainQueue::runUntil([&] { return named(*pane, "shows-result-1") != nullptr; }, test::waitCeiling));
    EXPECT_EQ(fake.tmdb.count(), 3u);  // the search and two provider look-ups
    // Shown again: nothing left to take.
    pane->shown();
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_EQ(fake.tmdb.count(), 3u);

    // Spaces are still put into the field, so the user sees what was handed over, but they start
    // no search and leave the button off.
    requests.openSettingsSearching("shows", "   ");
    pane->shown();
    EXPECT_EQ(pane->search().query, "   ");
    EXPECT_FALSE(pane->search().searching());
    EXPECT_FALSE(named(*pane, "shows-search-button")->get_sensitive());
}

TEST_F(ShowsSettingsTest, FollowedRowsShowTheirStateAndActions) {
    const double now = time->wall();
    auto next = show(1, "Aired Next");
    // Five aired episodes, S2 E3 to E7. With E6 seen, three lie unseen before it and E7 is the
    // next.
    next.allEpisodes = std::vector{aired(2, 3, "2020-01-01"), aired(2, 4, "2020-01-08"), aired(2, 5, "2020-01-15"),
                                   aired(2, 6, "2020-01-22"), aired(2, 7, "2020-01-29")};
    next.scheduleOKAt = now;
    next.airings = next.allEpisodes;
    // This show knows its last aired episode but has no list, so there is nothing for the episodes
    // button to open and no next episode to name.
    auto noList = show(2, "No List");
    noList.addedHow = "auto";
    noList.channelID = "no-such-channel";
    noList.last = TMDBEpisode{};
    noList.last->season = 1;
    noList.last->number = 1;
    noList.last->airDate = "2020-01-01";
    // Long enough to push the pane wider than the window if the label asked for its full width.
    auto longName = show(3, std::string(2000, 'x'));
    store->shows = std::vector{next, noList, longName};
    QueueState queue;
    // S2 E6 seen: S2 E7 (aired) is next, S2 E3 to E5 are earlier and unseen.
    queue.progress[1] = seen(1, {{2, 6}});
    store->queue = queue;
    open();

    // The parts of a row carry the same names in each row, so the searches below start from the
    // row and not from the pane.
    auto* row = named(*pane, "shows-followed-1");
    ASSERT_NE(row, nullptr);
    // A show found by searching is removed; one added from watching, as the second row has it, is
    // no longer followed. The button's words follow `addedHow`.
    EXPECT_EQ(labelOf(named(*row, "shows-followed-remove")), "Remove");
    EXPECT_EQ(labelOf(named(*row, "shows-followed-earlier")), "Mark 3 earlier as seen");
    EXPECT_EQ(named(*row, "shows-followed-earlier")->get_tooltip_text(),
              "Unseen before the furthest one you have seen: S2 E3, S2 E4, S2 E5");
    EXPECT_EQ(labelOf(named(*row, "shows-followed-seen")), "Seen S2 E7");
    EXPECT_TRUE(named(*row, "shows-followed-episodes")->get_sensitive());

    auto* other = named(*pane, "shows-followed-2");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(labelOf(named(*other, "shows-followed-remove")), "Stop following");
    EXPECT_FALSE(named(*other, "shows-followed-episodes")->get_sensitive());
    EXPECT_EQ(named(*other, "shows-followed-seen"), nullptr);
    // Without a known next episode the "Seen" button gives way to this one.
    EXPECT_NE(named(*other, "shows-followed-watched"), nullptr);
    EXPECT_EQ(labelOf(named(*other, "shows-followed-detail")).rfind("added from what you watched", 0), 0u);

    // The long name stays on one line, ellipsised.
    auto* name = dynamic_cast<Gtk::Label*>(named(*named(*pane, "shows-followed-3"), "shows-followed-name"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->get_single_line_mode());
    EXPECT_EQ(name->get_ellipsize(), Pango::EllipsizeMode::END);
    // Checks the whole pane and not just the label: one long name must not stretch the layout past
    // the window's 744.
    EXPECT_LE(pane->get_width(), 744);

    // "Seen S2 E7" ticks it in the ledger and the queue.
    dynamic_cast<Gtk::Button*>(named(*row, "shows-followed-seen"))->activate();
    // The click goes to the ledger, and the store's queue changes afterwards, so the test waits
    // for the queue.
    ASSERT_TRUE(MainQueue::runUntil([&] { return store->queue.get().progressFor(1).isSeen({2, 7}); }, test::waitCeiling));
}

TEST_F(ShowsSettingsTest, OneEpisodeListOpenAtATime) {
    auto a = show(1, "A");
    auto b = show(2, "B");
    // Both shows need a list, since a row without one has its episodes button off.
    for (auto* s : {&a, &b}) s->allEpisodes = std::vector{aired(1, 1, "2020-01-01"), aired(1, 2, "2020-01-08")};
    store->shows = std::vector{a, b};
    open();
    pane->openEpisodes(1);
    ASSERT_TRUE(MainQueue::runUntil([&] { return pane->episodesFor() == std::optional<std::int64_t>(1); }, test::waitCeiling));
    // Taken after the list has opened, so the count shows whether the change below redraws the
    // pane under it.
    const int before = pane->rebuilds();
    // A change while a list is open waits for it to close.
    store->problem = std::string("TVmaze returned HTTP 503");
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_EQ(pane->rebuilds(), before);
    pane->openEpisodes(2);
    ASSERT_TRUE(MainQueue::runUntil([&] { return pane->episodesFor() == std::optional<std::int64_t>(2); }, test::waitCeiling));
    // Opening the second show's list has to close the first one. The first popover still exists,
    // so its visibility is checked and not its presence.
    auto* first = dynamic_cast<Gtk::MenuButton*>(named(*named(*pane, "shows-followed-1"), "shows-followed-episodes"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->get_popover(), nullptr);
    EXPECT_FALSE(first->get_popover()->get_visible());
    pane->closeEpisodes();
    // Closing the list lets the held redraw run, and the problem line set above appears.
    ASSERT_TRUE(MainQueue::runUntil([&] { return named(*pane, "shows-problem") != nullptr; }, test::waitCeiling));
}

TEST_F(ShowsSettingsTest, ARefusedFollowShowsTheLedgersReason) {
    // A ledger showing fixture data records nothing.
    store.reset();
    // The old store was built over the old ledger, so it was dropped first and a new one is made
    // over this ledger.
    ledger = LedgerFixture::make(true);
    store = makeStore();
    open();
    pane->search().query = "Found";
    pane->search().search();
    ASSERT_TRUE(MainQueue::runUntil([&] { return named(*pane, "shows-result-1") != nullptr; }, test::waitCeiling));
    // Matches the first result, which has id 1 and the name "Found 1".
    TMDBSeries series;
    series.tmdbID = 1;
    series.name = "Found 1";
    pane->follow(series);
    // The reason is taken from the ledger's last line, so the pane's note and the ledger cannot
    // tell different stories.
    EXPECT_EQ(pane->search().note, "Could not follow Found 1: " + ledger->lastLine());
    EXPECT_NE(ledger->lastLine().find("fixture data"), std::string::npos) << ledger->lastLine();
    EXPECT_TRUE(store->shows.get().empty());
}

TEST_F(ShowsSettingsTest, TheScrollTargetComesToTheTop) {
    std::vector<FollowedShow> many;
    // Twelve rows above the target make the pane taller than the window; with less there would be
    // nothing to scroll.
    for (int i = 1; i <= 12; ++i) many.push_back(show(i, "Show " + std::to_string(i)));
    store->shows = many;
    open(std::string("arrivals"));
    // The scroll waits for the pane's layout, which a slow machine may finish while the pane opens.
    auto adjustment = pane->get_vadjustment();
    ASSERT_TRUE(MainQueue::runUntil([&] { return adjustment->get_value() > 0; }, test::waitCeiling));
    // An unknown name is answered with false and does not throw.
    EXPECT_FALSE(pane->scrollTo("no-such-view"));
}

// An offer the store cannot follow turns into a search for its title, with
// its line while that search runs; "Not this one" takes the row away.
TEST_F(ShowsSettingsTest, AnOfferThatCannotBeFollowedBecomesASearch) {
    open();
    // The first offer is for a known channel, the second for one that nothing knows, so its row
    // has to fall back to the raw id.
    store->offers = std::vector<FollowOffer>{
        FollowOffer{"netflix", "Some Show", "some show", "https://www.netflix.com/watch/1", 3},
        FollowOffer{"no-such-channel", "Other Show", "other show", "https://example.com/watch/2", 2}};
    ASSERT_TRUE(test::drainMainLoop());
    ASSERT_NE(named(*pane, "shows-offers-title"), nullptr);
    EXPECT_EQ(labelOf(named(*named(*pane, "shows-offer-no-such-channel|other show"), "shows-offer-channel")),
              "no-such-channel");
    // Held so that the state during the search lasts long enough to be looked at.
    fake.hold();
    pane->acceptOffer(store->offers.get().front());
    ASSERT_TRUE(MainQueue::runUntil([&] { return pane->search().searching(); }, test::waitCeiling));
    EXPECT_EQ(pane->search().query, "Some Show");
    // The pane explains why a search began when the user asked to follow. The line goes away once
    // the results are there.
    EXPECT_EQ(pane->search().note, std::optional<std::string>(ShowsSettingsText::pickRightOne));
    EXPECT_EQ(labelOf(named(*pane, "shows-note")), ShowsSettingsText::pickRightOne);
    EXPECT_EQ(labelOf(named(*pane, "shows-search-button")), "Searching\u2026");
    fake.release();
    ASSERT_TRUE(MainQueue::runUntil([&] { return named(*pane, "shows-result-1") != nullptr; }, test::waitCeiling));
    EXPECT_FALSE(pane->search().note);

    // The search goes through the whole pane and gives the first button of that name, which is the
    // one in the first offer's row.
    dynamic_cast<Gtk::Button*>(named(*pane, "shows-offer-dismiss"))->activate();
    ASSERT_TRUE(MainQueue::runUntil([&] { return named(*pane, "shows-offer-netflix|some show") == nullptr; }, test::waitCeiling));
}

// The second line: picker and actions side by side while both fit, else the
// actions under the picker.
TEST_F(ShowsSettingsTest, TheActionsGoUnderThePickerWhenTheyDoNotFit) {
    // Earlier unseen episodes and an aired next one: three actions.
    auto s = show(1, "A");
    // With S1 E3 seen, E1 and E2 are the earlier ones and E4 is the next.
    s.allEpisodes = std::vector{aired(1, 1, "2020-01-01"), aired(1, 2, "2020-01-08"), aired(1, 3, "2020-01-15"),
                                aired(1, 4, "2020-01-22"), aired(1, 5, "2020-01-29")};
    QueueState queue;
    queue.progress[1] = seen(1, {{1, 3}});
    store->queue = queue;
    struct Case {
        std::string channel;
        bool below;
    } cases[] = {{"netflix", false}, {std::string(60, 'c'), true}};  // a long raw id: the widest picker
    // Only the channel differs between the cases, so only the picker's width can move the actions.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        s.channelID = c.channel;
        store->shows = std::vector{s};
        Gtk::Window own;
        auto* made = makePane();
        own.set_child(*made);
        own.set_default_size(744, 700);
        own.present();
        // Bounds are known only after a layout, so frames have to pass before anything is
        // measured.
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(own.gobj())));
        pane = made;
        auto* line = named(*pane, "shows-followed-line2");
        ASSERT_NE(line, nullptr);
        graphene_rect_t p, a;
        // Both rectangles are measured against the same line, so they can be compared directly.
        ASSERT_TRUE(gtk_widget_compute_bounds(named(*line, "shows-followed-channel")->gobj(), line->gobj(), &p));
        ASSERT_TRUE(gtk_widget_compute_bounds(named(*line, "shows-followed-actions")->gobj(), line->gobj(), &a));
        if (c.below) {
            // Below means that the top of the actions is not above the bottom edge of the picker.
            EXPECT_GE(a.origin.y, p.origin.y + p.size.height) << line->get_width();
        } else {
            EXPECT_LT(a.origin.y, p.origin.y + p.size.height);
            // Side by side, the actions start at least 8 pixels after the picker's right edge.
            EXPECT_GE(a.origin.x, p.origin.x + p.size.width + 8);
        }
        // The actions keep the trailing edge either way.
        EXPECT_NEAR(a.origin.x + a.size.width, line->get_width(), 1.0);
        own.unset_child();
        own.destroy();
    }
}

// The header: "Refreshing…" and off while a refresh runs, then the time of
// the last one; a problem line under the list.
TEST_F(ShowsSettingsTest, TheHeaderFollowsTheRefresh) {
    // This show has no episode list, which is what makes the pane ask for a refresh as soon as it
    // opens.
    store->shows = std::vector{show(1, "A")};
    open();
    // Showing asked for the missing episode list: that refresh ends first (no TMDB key here).
    ASSERT_TRUE(MainQueue::runUntil([&] { return !store->refreshing.get() && store->problem.get(); }, test::waitCeiling));
    ASSERT_TRUE(test::drainMainLoop());
    auto* button = dynamic_cast<Gtk::Button*>(named(*pane, "shows-refresh"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(labelOf(button), "Refresh dates");
    EXPECT_TRUE(button->get_sensitive());
    EXPECT_EQ(labelOf(named(*pane, "shows-problem")), *store->problem.get());
    // Set directly, so the header can be seen in each state without a real refresh running.
    store->refreshing = true;
    // The button is looked up again on each try, because a redraw may have put a new one in its
    // place.
    ASSERT_TRUE(MainQueue::runUntil([&] { return labelOf(named(*pane, "shows-refresh")) == "Refreshing\u2026"; }, test::waitCeiling));
    EXPECT_FALSE(named(*pane, "shows-refresh")->get_sensitive());
    store->refreshing = false;
    store->lastRefresh = time->wall();
    store->problem = std::string("TVmaze returned HTTP 503");
    ASSERT_TRUE(MainQueue::runUntil([&] { return labelOf(named(*pane, "shows-refresh")) == "Refresh dates"; }, test::waitCeiling));
    EXPECT_EQ(labelOf(named(*pane, "shows-refreshed")).rfind("Dates refreshed ", 0), 0u);
    EXPECT_EQ(labelOf(named(*pane, "shows-problem")), "TVmaze returned HTTP 503");
}

// ---- Films, arrivals and the calendar ----

StreamingAvailabilityArrival arriving(const std::string& title, double at, std::optional<std::int64_t> tmdb,
                                      const std::string& service = "netflix") {
    // The show id is made from the title, so arrivals in one test need different titles. Calling
    // this again with the same values gives the same id, which is how the tests find a row by
    // name.
    StreamingAvailabilityArrival a;
    a.showID = "show-" + title;
    a.title = title;
    a.tmdbMovieID = tmdb;
    a.serviceID = service;
    // Two services are told apart here: anything but "netflix" is named Hulu.
    a.serviceName = service == "netflix" ? "Netflix" : "Hulu";
    a.channelID = service;
    a.timestamp = static_cast<std::int64_t>(at);
    return a;
}

QueueFilm queued(std::int64_t id, const std::string& name, std::optional<std::int64_t> year, std::int64_t changedAt,
                 bool watched = false) {
    // In the queue from the start; a test that wants a film known but not queued clears `inQueue`
    // itself. `changedAt` decides the place in the list.
    QueueFilm f;
    f.tmdbMovieID = id;
    f.seed.name = name;
    f.seed.year = year;
    f.inQueue = true;
    f.watched = watched;
    f.changedAt = changedAt;
    return f;
}

TEST(ShowsSettingsText, FilmTitlesAndStatusLines) {
    // Noon of a day where the services count their days.
    const ArrivalDays days;
    const double now = days.of(1'800'000'000).noon(days.calendar());
    // Noon less twelve hours is the start of the same day, so the offsets below fall on the day
    // they name.
    const double today = now - 12 * 3600;
    EXPECT_EQ(ShowsSettingsText::titleWithYear("Heat", 1995), "Heat (1995)");
    EXPECT_EQ(ShowsSettingsText::titleWithYear("Heat", std::nullopt), "Heat");
    struct Case {
        const char* what;
        bool watched;
        std::optional<double> at;
        std::string line;
    } cases[] = {
        {"no arrival, to watch", false, std::nullopt, "on your list to watch"},
        {"no arrival, watched", true, std::nullopt, "watched"},
        {"yesterday", false, today - 3600, "arrived yesterday \u00B7 Included with Netflix"},
        {"earlier today", false, today + 60, "arrives today \u00B7 Included with Netflix"},
        {"tomorrow, ticked watched", true, today + 86400 + 3600, "arrives tomorrow \u00B7 Included with Netflix"},
    };
    // Days count, not hours: 23:00 of the day before is "yesterday" though it is only 13 hours
    // back, and 00:01 is still "arrives today" at noon. An arrival also comes before the watched
    // tick, as the last case shows.
    for (const auto& c : cases) {
        std::optional<StreamingAvailabilityArrival> a;
        if (c.at) a = arriving("Heat", *c.at, 1);
        EXPECT_EQ(ShowsSettingsText::filmDetail(queued(1, "Heat", 1995, 0, c.watched), a, now, "en_US"), c.line)
            << c.what;
    }
    auto a = arriving("Heat", now, 1);
    // The flag says whether the channel is on Home. If it is not, the line adds how to get it
    // there.
    EXPECT_EQ(ShowsSettingsText::arrivalAccess(a, true), "Included with Netflix");
    EXPECT_EQ(ShowsSettingsText::arrivalAccess(a, false),
              "Included with Netflix \u00B7 add Netflix to Home to watch it here");
}

TEST(ShowsSettingsText, KeyStateAndTheVisiblePartsFollowTheTable) {
    using Key = ShowsSettingsText::KeyState;
    using Parts = ShowsSettingsText::KeyParts;
    // The two flags are "installed" and "rejected", in that order.
    const Key store{true, false};
    // Without a state from outside, the store's own answer stands. A given state replaces both
    // flags, whatever the store says.
    EXPECT_EQ(ShowsSettingsText::keyState(std::nullopt, store), store);
    EXPECT_EQ(ShowsSettingsText::keyState(ProviderKeyState::missing, store), (Key{false, false}));
    // A rejected key still counts as installed, even where the store knows of none.
    EXPECT_EQ(ShowsSettingsText::keyState(ProviderKeyState::invalid, Key{false, false}), (Key{true, true}));
    // Being offline says nothing against the key, so the rejection is taken back.
    EXPECT_EQ(ShowsSettingsText::keyState(ProviderKeyState::offline, Key{false, true}), (Key{true, false}));
    struct Case {
        Key key;
        bool replacing;
        Parts parts;  // entry, list, replace
    } cases[] = {
        {{false, false}, false, {true, false, false}}, {{false, true}, true, {true, false, false}},
        {{true, false}, false, {false, true, true}},   {{true, false}, true, {true, true, false}},
        {{true, true}, false, {true, true, false}},    {{true, true}, true, {true, true, false}},
    };
    // Without a key only the entry shows. A good key shows the list and the replace button; a
    // rejected one, or one being replaced, shows the entry beside the list and no replace button.
    for (const auto& c : cases)
        EXPECT_EQ(ShowsSettingsText::keyParts(c.key, c.replacing), c.parts)
            << c.key.installed << c.key.rejected << c.replacing;
    // Only the scheme changes; the host, the port and the path stay.
    EXPECT_EQ(ShowsSettingsText::httpForm("webcal://den.local:8517/upnext.ics"), "http://den.local:8517/upnext.ics");
    EXPECT_EQ(ShowsSettingsText::keyPageURL(Defaults("key-page", "/nonexistent", Defaults::Mode::Memory)),
              "https://www.movieofthenight.com/");
}

// Direct children only, in the order they stand. Comparing the whole list also catches a widget
// that should not be there, since GTK gives an unnamed widget the name of its type.
std::vector<std::string> childNames(Gtk::Widget& box) {
    std::vector<std::string> names;
    for (auto* c = box.get_first_child(); c; c = c->get_next_sibling()) names.push_back(c->get_name());
    return names;
}

// Whether the display's clipboard comes to hold `expected` (the toolkit takes
// the selection over asynchronously, so a read just after a write may find
// the previous owner's formats).
bool clipboardHolds(Gtk::Widget& widget, const std::string& expected) {
    auto clipboard = widget.get_clipboard();
    // Shared with the callback, which runs later from the main loop and needs both values then.
    auto last = std::make_shared<std::optional<std::string>>();
    auto pending = std::make_shared<bool>(false);
    const bool ok = MainQueue::runUntil(
        [&] {
            // Runs again and again until the text matches. Each time that no read is under way a
            // new one starts, so two reads never overlap.
            if (*last == expected) return true;
            if (!*pending) {
                *pending = true;
                clipboard->read_text_async([clipboard, last, pending](const Glib::RefPtr<Gio::AsyncResult>& result) {
                    try {
                        *last = clipboard->read_text_finish(result);
                    } catch (const Glib::Error&) {
                        // A failed read only means that the text is not there yet: the old answer
                        // is dropped and the next round tries again.
                        last->reset();
                    }
                    *pending = false;
                });
            }
            return false;
        },
        test::waitCeiling);
    // The last read's answer must not outlive the wait.
    if (!MainQueue::runUntil([&] { return !*pending; }, test::waitCeiling)) ADD_FAILURE() << "the clipboard never answered";
    // Adds what was found to the failure, since the caller sees only true or false.
    if (!ok) ADD_FAILURE() << "the clipboard holds " << last->value_or("<nothing readable>");
    return ok;
}

TEST_F(ShowsSettingsTest, AnEmptyQueueShowsItsNoteAndTheQueueIsInOrder) {
    open();
    auto* films = named(*pane, "films");
    ASSERT_NE(films, nullptr);
    EXPECT_EQ(childNames(*films), (std::vector<std::string>{"shows-films-title", "shows-films-empty"}));
    EXPECT_EQ(labelOf(named(*films, "shows-films-empty")), ShowsSettingsText::noFilms);

    const double now = time->wall();
    // The start of the local day, so that the age in whole days does not depend on the time at
    // which the test runs.
    const double today = LocalDays().startOf(now).value();
    QueueState queue;
    // Ordered by the time of change and then by id: 10 and 20 share 100, so 10 comes first, and 30
    // follows with 200. Film 40 changed earliest but is not in the queue, so it does not show.
    queue.films[30] = queued(30, "Later", 2019, 200);
    queue.films[20] = queued(20, "Same time, higher id", std::nullopt, 100, true);
    queue.films[10] = queued(10, "Same time, lower id", 2001, 100);
    queue.films[40] = queued(40, "Not queued", 2001, 50);
    queue.films[40].inQueue = false;
    store->queue = queue;
    // Film 30's only arrival is four days old: past the store's reach.
    arrivals->arrivals = std::vector{arriving("Later", today - 4 * 86400, 30)};
    ASSERT_TRUE(test::drainMainLoop());
    // Looked up again, because the redraw put a new section in the old one's place.
    films = named(*pane, "films");
    EXPECT_EQ(childNames(*films), (std::vector<std::string>{"shows-films-title", "shows-queued-10", "shows-queued-20",
                                                            "shows-queued-30"}));
    EXPECT_EQ(labelOf(named(*named(*films, "shows-queued-10"), "shows-queued-title")), "Same time, lower id (2001)");
    EXPECT_EQ(labelOf(named(*named(*films, "shows-queued-20"), "shows-queued-title")), "Same time, higher id");
    EXPECT_EQ(labelOf(named(*named(*films, "shows-queued-20"), "shows-queued-detail")), "watched");
    // The arrival is too old to be counted, so the line reads as if there were none.
    EXPECT_EQ(labelOf(named(*named(*films, "shows-queued-30"), "shows-queued-detail")), "on your list to watch");
    auto* box = dynamic_cast<Gtk::CheckButton*>(named(*named(*films, "shows-queued-20"), "shows-queued-watched"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->get_active());
}

// Ticks and removals go through the real ledger; a film added from the
// arrivals shows under Films and its button turns into "In your queue".
TEST_F(ShowsSettingsTest, FilmEditsReachTheLedgerAndTheRowsFollowTheQueue) {
    // Without a key the section shows only the entry, and there would be no rows to press.
    arrivals->keyInstalled = true;
    arrivals->arrivals = std::vector{arriving("Arriving", time->wall() + 86400, 77),
                                     arriving("No id", time->wall() + 86400, std::nullopt)};
    open();
    auto* noID = named(*pane, "shows-arrival-" + arriving("No id", time->wall() + 86400, std::nullopt).id());
    ASSERT_NE(noID, nullptr);
    // The queue files a film under its TMDB id, so an arrival without one cannot be added.
    EXPECT_FALSE(named(*noID, "shows-arrival-add")->get_sensitive());
    const auto id = arriving("Arriving", time->wall() + 86400, 77).id();
    auto* add = dynamic_cast<Gtk::Button*>(named(*named(*pane, "shows-arrival-" + id), "shows-arrival-add"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(labelOf(add), "Add");
    add->activate();
    ASSERT_TRUE(MainQueue::runUntil([&] { return named(*pane, "shows-queued-77") != nullptr; }, test::waitCeiling));
    // The row was made again with new words, so the earlier pointer must not be used any more.
    auto* button = named(*named(*pane, "shows-arrival-" + id), "shows-arrival-add");
    EXPECT_EQ(labelOf(button), "In your queue");
    EXPECT_FALSE(button->get_sensitive());
    EXPECT_EQ(labelOf(named(*named(*pane, "shows-queued-77"), "shows-queued-detail")).rfind("arrives tomorrow", 0), 0u);

    auto* box = dynamic_cast<Gtk::CheckButton*>(named(*named(*pane, "shows-queued-77"), "shows-queued-watched"));
    // Ticking from code runs the same handler as a click.
    box->set_active(true);
    ASSERT_TRUE(MainQueue::runUntil([&] { return store->queue.get().films.at(77).watched; }, test::waitCeiling));
    ASSERT_TRUE(test::drainMainLoop());
    box = dynamic_cast<Gtk::CheckButton*>(named(*named(*pane, "shows-queued-77"), "shows-queued-watched"));
    EXPECT_TRUE(box->get_active());
    // Watched, and still arriving: the arrival phrase stays.
    EXPECT_EQ(labelOf(named(*named(*pane, "shows-queued-77"), "shows-queued-detail")).rfind("arrives tomorrow", 0), 0u);

    dynamic_cast<Gtk::Button*>(named(*named(*pane, "shows-queued-77"), "shows-queued-remove"))->activate();
    ASSERT_TRUE(MainQueue::runUntil([&] { return named(*pane, "shows-queued-77") == nullptr; }, test::waitCeiling));
    // Removing clears the flag and keeps the film's record, which is why `at(77)` still finds it.
    EXPECT_FALSE(ledger->ledger().queue().films.at(77).inQueue);
    EXPECT_EQ(labelOf(named(*named(*pane, "shows-arrival-" + id), "shows-arrival-add")), "Add");
}

// In fixtures mode the ledger records nothing: the tick springs back with
// the queue, which still holds the film unwatched.
TEST_F(ShowsSettingsTest, ATickTheLedgerRefusesSpringsBack) {
    // Dropped before its ledger is replaced; the new store and the new ledger both run on
    // fixtures.
    store.reset();
    ledger = LedgerFixture::make(true);
    UpNextRun verify;
    verify.fixtures = true;
    store = makeStore(verify);
    open();
    // The test sets no queue of its own and takes a film from the one the fixtures bring.
    const auto films = store->queue.get().queuedFilms();
    auto unwatched = std::find_if(films.begin(), films.end(), [](const QueueFilm& f) { return !f.watched; });
    ASSERT_NE(unwatched, films.end());
    const std::string name = "shows-queued-" + std::to_string(unwatched->tmdbMovieID);
    ASSERT_NE(named(*pane, name), nullptr);
    auto* box = dynamic_cast<Gtk::CheckButton*>(named(*named(*pane, name), "shows-queued-watched"));
    ASSERT_NE(box, nullptr);
    // The tick itself turns the box on at once. It is the redraw that puts it back, so the test
    // waits for the count to rise.
    const int before = pane->rebuilds();
    box->set_active(true);
    ASSERT_TRUE(MainQueue::runUntil([&] { return pane->rebuilds() > before; }, test::waitCeiling));
    ASSERT_NE(named(*pane, name), nullptr);
    // The box is a new widget after the redraw, drawn from the queue.
    box = dynamic_cast<Gtk::CheckButton*>(named(*named(*pane, name), "shows-queued-watched"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->get_active());
    EXPECT_NE(ledger->lastLine().find("fixture data"), std::string::npos) << ledger->lastLine();
}

// Put in a window already on screen, as a pane switch does: what starts
// below the window's height waits for the next frame, and a redraw meanwhile
// neither shows it nor draws into it until then; without the offers the
// followed list is within the window and its rows show at once.
TEST_F(ShowsSettingsTest, PartsBelowTheFirstScreenfulComeOnTheNextFrame) {
    window.set_default_size(744, 700);
    window.present();
    // What counts as below the window depends on its height, so the height has to be known before
    // the pane goes in.
    ASSERT_TRUE(MainQueue::runUntil([&] { return window.get_height() > 0; }, test::waitCeiling));
    struct Case {
        int offers;
        bool held;
    };
    // Twenty offers push the followed list past the window's 700; with none it lies within the
    // first screenful.
    for (const Case c : {Case{20, true}, Case{0, false}}) {
        SCOPED_TRACE(c.offers);
        std::vector<FollowOffer> offers;
        for (int i = 0; i < c.offers; ++i)
            offers.push_back(FollowOffer{"netflix", "Offer " + std::to_string(i), "offer " + std::to_string(i), "", 3});
        store->offers = offers;
        store->shows = std::vector<FollowedShow>{show(1, "First"), show(2, "Second")};
        ASSERT_TRUE(test::drainMainLoop());
        // Not through `open`, which lets the main loop run: the held state has to be looked at
        // before the next frame comes.
        pane = makePane();
        window.set_child(*pane);
        auto* rows = named(*pane, "shows-followed-part");
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(named(*pane, "shows-offers-part")->get_visible(), c.offers > 0);
        // This is the part's own visible flag. Whether it is really on screen is asked further
        // down with `is_drawable`.
        EXPECT_EQ(rows->get_visible(), !c.held);
        // Rows on screen are made as the pane shows; held ones when they come.
        EXPECT_EQ(named(*pane, "shows-followed-1") != nullptr, !c.held);
        if (c.held) {
            EXPECT_GT(pane->heldParts(), 0u);
            // The credit lies below the held part, so it cannot be on screen yet.
            EXPECT_FALSE(named(*pane, "upnext-credit")->is_drawable());
            // A third show arrives while the rows are held. It must not make them early, yet it
            // has to be among them when they come.
            store->shows = std::vector<FollowedShow>{show(1, "First"), show(2, "Second"), show(3, "Third")};
            pane->rebuild();
            EXPECT_FALSE(rows->get_visible());
            EXPECT_EQ(named(*pane, "shows-followed-3"), nullptr);
        }
        ASSERT_TRUE(MainQueue::runUntil([&] { return pane->heldParts() == 0 && rows->is_drawable(); }, test::waitCeiling));
        EXPECT_TRUE(rows->get_visible());
        EXPECT_NE(named(*pane, "shows-followed-2"), nullptr);
        // Only the held case added the third show, so its row tells that the rows were made from
        // the newest list.
        EXPECT_EQ(named(*pane, "shows-followed-3") != nullptr, c.held);
        ASSERT_TRUE(MainQueue::runUntil([&] { return named(*pane, "upnext-credit")->is_drawable(); }, test::waitCeiling));
        // Empties the window, so the next case again puts a new pane into a window already on
        // screen.
        window.unset_child();
        ASSERT_TRUE(test::drainMainLoop());
    }
    // A pane never shown makes its rows when asked to finish them (as the
    // snapshot's does).
    Gtk::Window unshown;
    auto* quiet = makePane();
    unshown.set_child(*quiet);
    auto* rows = named(*quiet, "shows-followed-part");
    EXPECT_EQ(named(*quiet, "shows-followed-1"), nullptr);
    // This window is never presented, so no frame will come to bring the rows; the call makes them
    // directly.
    quiet->finishRows();
    EXPECT_NE(named(*quiet, "shows-followed-2"), nullptr);
    EXPECT_TRUE(rows->get_visible());
    unshown.unset_child();
}

TEST_F(ShowsSettingsTest, ARedrawRemakesOnlyWhatChanged) {
    const double now = time->wall();
    arrivals->keyInstalled = true;
    arrivals->fetchedAt = now;
    const auto kept = arriving("Kept", now + 3600, 41);
    auto renamed = arriving("Renamed", now + 7200, 42);
    arrivals->arrivals = std::vector{kept, renamed};
    store->shows = std::vector{show(1, "Followed")};
    open();
    // Finds a row anew by the arrival's id, so comparing its address with one kept earlier tells
    // whether the widget stayed or was made again.
    auto row = [&](const StreamingAvailabilityArrival& a) { return named(*pane, "shows-arrival-" + a.id()); };
    Gtk::Widget* keptRow = row(kept);
    Gtk::Widget* renamedRow = row(renamed);
    Gtk::Widget* followedRow = named(*pane, "shows-followed-1");
    ASSERT_NE(keptRow, nullptr);
    ASSERT_NE(renamedRow, nullptr);
    ASSERT_NE(followedRow, nullptr);

    // An offer redraws the offers alone.
    store->offers = std::vector{FollowOffer{"netflix", "Offered", "offered", "", 3}};
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_NE(named(*pane, "shows-offer-" + FollowOffer{"netflix", "Offered", "offered", "", 3}.id()), nullptr);
    EXPECT_EQ(named(*pane, "shows-followed-1"), followedRow);
    EXPECT_EQ(row(kept), keptRow);

    // The same arrival with the same words keeps its row; a new title makes
    // a new one. The header and the credit around the rows stay.
    // The films and the calendar, which show nothing of these arrivals, stay.
    Gtk::Widget* header = named(*pane, "shows-arrivals-header");
    Gtk::Widget* credit = named(*pane, "shows-arrivals-credit");
    Gtk::Widget* films = named(*pane, "films");
    Gtk::Widget* calendar = named(*pane, "shows-calendar");
    ASSERT_NE(header, nullptr);
    ASSERT_NE(credit, nullptr);
    ASSERT_NE(films, nullptr);
    ASSERT_NE(calendar, nullptr);
    // Only the title changes; the show id keeps the text it was made from.
    renamed.title = "Renamed again";
    arrivals->arrivals = std::vector{kept, renamed};
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_EQ(row(kept), keptRow);
    EXPECT_EQ(named(*pane, "shows-arrivals-header"), header);
    EXPECT_EQ(named(*pane, "shows-arrivals-credit"), credit);
    EXPECT_EQ(named(*pane, "films"), films);
    EXPECT_EQ(named(*pane, "shows-calendar"), calendar);
    ASSERT_NE(row(renamed), nullptr);
    EXPECT_EQ(labelOf(named(*row(renamed), "shows-arrival-title")), "Renamed again");
    EXPECT_EQ(named(*pane, "shows-followed-1"), followedRow);

    // Queued, the kept film's row says so (its words changed), and the films
    // list it.
    pane->addArrival(kept);
    ASSERT_TRUE(test::drainMainLoop());
    ASSERT_NE(row(kept), nullptr);
    EXPECT_EQ(labelOf(named(*row(kept), "shows-arrival-add")), "In your queue");
    // A different address: this time the films do show something of the change, so their section
    // was made again.
    EXPECT_NE(named(*pane, "films"), films);
    EXPECT_NE(named(*pane, "shows-queued-" + std::to_string(*kept.tmdbMovieID)), nullptr);

    // A later fetch: the header says so.
    const std::string updated = labelOf(named(*pane, "shows-arrivals-updated"));
    // Three days later, so the words for the time have to differ. The credit below still keeps its
    // widget.
    arrivals->fetchedAt = now + 3 * 86400;
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_NE(labelOf(named(*pane, "shows-arrivals-updated")), updated);
    EXPECT_EQ(labelOf(named(*pane, "shows-arrivals-updated")).rfind("Updated ", 0), 0u);
    EXPECT_EQ(named(*pane, "shows-arrivals-credit"), credit);
    EXPECT_EQ(childNames(*named(*pane, "arrivals")).front(), "shows-arrivals-header");
}

TEST_F(ShowsSettingsTest, KeptArrivalRowsFollowTheNewOrderInTheSameSection) {
    const double now = time->wall();
    arrivals->keyInstalled = true;
    arrivals->fetchedAt = now;
    const auto a = arriving("First", now + 3600, 51);
    const auto b = arriving("Second", now + 7200, 52);
    auto c = arriving("Third", now + 10800, 53);
    arrivals->arrivals = std::vector{a, b, c};
    open();
    Gtk::Widget* section = named(*pane, "arrivals");
    ASSERT_NE(section, nullptr);
    auto row = [&](const StreamingAvailabilityArrival& x) { return named(*pane, "shows-arrival-" + x.id()); };
    Gtk::Widget* rowA = row(a);
    Gtk::Widget* rowB = row(b);
    ASSERT_NE(rowA, nullptr);
    ASSERT_NE(rowB, nullptr);

    // The third comes first now and the second goes: the first's row stays
    // and moves after it; the header and the credit stay around the rows.
    c.timestamp = static_cast<std::int64_t>(now) + 1800;
    arrivals->fetchedAt = now + 60;
    arrivals->arrivals = std::vector{c, a};
    ASSERT_TRUE(test::drainMainLoop());
    // The section stays as a widget and only its rows change, so the pointer taken above is used
    // to the end of the test.
    EXPECT_EQ(named(*pane, "arrivals"), section);
    EXPECT_EQ(row(a), rowA);
    EXPECT_EQ(row(b), nullptr);
    // The whole list is compared, so a row left over from the second arrival or a second header
    // would fail it.
    EXPECT_EQ(childNames(*section), (std::vector<std::string>{"shows-arrivals-header", "shows-arrival-" + c.id(),
                                                             "shows-arrival-" + a.id(), "shows-arrivals-credit",
                                                             "shows-arrivals-replace"}));

    // No arrivals at all: the rows go and the note takes their place.
    arrivals->arrivals = std::vector<StreamingAvailabilityArrival>{};
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_EQ(childNames(*section), (std::vector<std::string>{"shows-arrivals-header", "shows-arrivals-empty",
                                                             "shows-arrivals-credit", "shows-arrivals-replace"}));
}

TEST_F(ShowsSettingsTest, ArrivalsListItsNotesRowsAndCredit) {
    const double now = time->wall();
    arrivals->keyInstalled = true;
    arrivals->arrivals = std::vector<StreamingAvailabilityArrival>{};
    // Looking up with nothing to show yet: the note says that a look-up runs, and without a fetch
    // time there is no "Updated" line.
    arrivals->fetching = true;
    arrivals->fetchedAt = std::nullopt;
    open();
    EXPECT_EQ(named(*pane, "shows-arrivals-updated"), nullptr);
    EXPECT_EQ(labelOf(named(*pane, "shows-arrivals-empty")), ShowsSettingsText::lookingUp);
    arrivals->fetching = false;
    ASSERT_TRUE(test::drainMainLoop());
    // The same empty list reads differently once the look-up has ended.
    EXPECT_EQ(labelOf(named(*pane, "shows-arrivals-empty")), ShowsSettingsText::noArrivals);
    EXPECT_NE(named(*pane, "shows-arrivals-about"), nullptr);
    EXPECT_NE(named(*pane, "shows-arrivals-replace"), nullptr);
    EXPECT_EQ(named(*pane, "shows-key"), nullptr);

    // One list at the limit and one above it: both show 24 rows, so the other six of the 30 are
    // left out.
    for (std::size_t count : {std::size_t{24}, std::size_t{30}}) {
        std::vector<StreamingAvailabilityArrival> many;
        for (std::size_t i = 0; i < count; ++i)
            many.push_back(arriving("Film " + std::to_string(100 + i), now + 3600 * static_cast<double>(i + 1),
                                    static_cast<std::int64_t>(i + 1), i % 2 ? "hulu" : "netflix"));
        arrivals->arrivals = many;
        arrivals->fetchedAt = now;
        ASSERT_TRUE(test::drainMainLoop());
        // Rows below the visible part come over the next frames.
        ASSERT_TRUE(MainQueue::runUntil([&] { return !pane->arrivalRowsPending(); }, test::waitCeiling));
        const auto names = childNames(*named(*pane, "arrivals"));
        // The bar comes from the arrival's id, so it tells the rows from the other parts of the
        // section.
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [](const std::string& n) { return n.rfind("shows-arrival-", 0) == 0 &&
                                                                  n.find('|') != std::string::npos; }),
                  24)
            << count;
    }
    EXPECT_EQ(labelOf(named(*pane, "shows-arrivals-updated")).rfind("Updated ", 0), 0u);
    // Only Netflix is on Home: the Hulu rows carry the tail.
    Channel netflix;
    netflix.id = "netflix";
    visible = {netflix};
    // The visible channels are a plain list that tells nobody when it changes, so the redraw is
    // asked for by hand.
    pane->rebuild();
    // Builds the arrival again from its values to get the id and so the row. "Film 101" is the
    // second in the list, so it has id 2, Hulu and now + 7,200.
    auto access = [&](const std::string& title, std::int64_t tmdb, const std::string& service, double at) {
        auto* row = named(*pane, "shows-arrival-" + arriving(title, at, tmdb, service).id());
        return row ? labelOf(named(*row, "shows-arrival-access")) : "<no row>";
    };
    EXPECT_EQ(access("Film 100", 1, "netflix", now + 3600), "Included with Netflix");
    EXPECT_EQ(access("Film 101", 2, "hulu", now + 7200), "Included with Hulu \u00B7 add Hulu to Home to watch it here");

    // The day column: a weekday two days ahead, a short date two days back.
    const double today = LocalDays().startOf(now).value();
    arrivals->arrivals = std::vector{arriving("Ahead", today + 2 * 86400 + 43200, 1),
                                     arriving("Back", today - 2 * 86400 + 43200, 2)};
    ASSERT_TRUE(test::drainMainLoop());
    auto day = [&](const std::string& title, std::int64_t tmdb, double at) {
        return labelOf(named(*named(*pane, "shows-arrival-" + arriving(title, at, tmdb).id()), "shows-arrival-day"));
    };
    const std::string ahead = day("Ahead", 1, today + 2 * 86400 + 43200);
    const std::string back = day("Back", 2, today - 2 * 86400 + 43200);
    EXPECT_EQ(ahead, ArrivalsStore::when(today + 2 * 86400 + 43200, now, "en_US"));
    // The comma tells the two forms apart: the weekday alone has none, the short date has one.
    EXPECT_EQ(ahead.find(','), std::string::npos) << ahead;
    EXPECT_NE(back.find(','), std::string::npos) << back;
}

// Rows past the visible part of the scroller come on the next frames, in
// order and before the credit; a redraw while they come starts over from the
// new list and keeps the rows already made.
TEST_F(ShowsSettingsTest, ArrivalRowsBelowTheVisiblePartFollowOnTheNextFrames) {
    const double now = time->wall();
    arrivals->keyInstalled = true;
    arrivals->fetchedAt = now;
    // Opens with no arrivals, so the rows come later, into a section that is already laid out.
    arrivals->arrivals = std::vector<StreamingAvailabilityArrival>{};
    open();
    // Laid out, not only mapped: the rows made at once are those that reach
    // into the part the last layout showed (none yet on a loaded machine
    // whose first frame has not come).
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return named(*pane, "arrivals")->get_mapped() && named(*pane, "arrivals")->get_height() > 0; }, test::waitCeiling));
    // 24 arrivals an hour apart, as many as the section shows; the prefix keeps the ids of two
    // lists apart.
    auto list = [&](const std::string& prefix) {
        std::vector<StreamingAvailabilityArrival> many;
        for (int i = 0; i < 24; ++i)
            many.push_back(arriving(prefix + std::to_string(i), now + 3600.0 * (i + 1), 1 + i));
        return many;
    };
    auto rows = [&] {
        std::vector<std::string> names;
        for (const auto& n : childNames(*named(*pane, "arrivals")))
            if (n.rfind("shows-arrival-", 0) == 0 && n.find('|') != std::string::npos) names.push_back(n);
        return names;
    };
    auto namesOf = [](const std::vector<StreamingAvailabilityArrival>& many, std::size_t count) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < count; ++i) names.push_back("shows-arrival-" + many[i].id());
        return names;
    };
    const auto first = list("Film ");
    arrivals->arrivals = first;
    // Runs only the work already posted. Letting the whole loop settle could bring the next frames
    // too, and the halfway state would be gone.
    ASSERT_TRUE(test::drainPosted());
    // What the window shows at once: the first rows, not all 24.
    const auto atOnce = rows();
    ASSERT_TRUE(pane->arrivalRowsPending());
    // At least one row and fewer than 24 are needed, or the test would not be looking at a list
    // that is still coming.
    ASSERT_GT(atOnce.size(), 0u);
    ASSERT_LT(atOnce.size(), 24u);
    EXPECT_EQ(atOnce, namesOf(first, atOnce.size()));
    // The credit and the button already stand at the end, so later rows have to go in before them.
    EXPECT_EQ(childNames(*named(*pane, "arrivals")).back(), "shows-arrivals-replace");

    // A new list while the rows come: the rows of the first list that stay
    // are kept; the rest follow the new order.
    auto second = first;
    // The second arrival keeps its place, the first is replaced and the other 22 turn round, so
    // the new list holds kept, new and moved rows.
    std::reverse(second.begin() + 2, second.end());
    second[0] = arriving("Replaced", now + 60, 99);
    Gtk::Widget* kept = named(*pane, "shows-arrival-" + first[1].id());
    ASSERT_NE(kept, nullptr);
    arrivals->arrivals = second;
    ASSERT_TRUE(test::drainPosted());
    ASSERT_TRUE(MainQueue::runUntil([&] { return !pane->arrivalRowsPending(); }, test::waitCeiling));
    // The complete new order, with no row from the first list left between.
    EXPECT_EQ(rows(), namesOf(second, 24));
    EXPECT_EQ(named(*pane, "shows-arrival-" + first[1].id()), kept);
    // The replaced arrival's row is gone, although it had been made before the list changed.
    EXPECT_EQ(named(*pane, "shows-arrival-" + first[0].id()), nullptr);
    const auto names = childNames(*named(*pane, "arrivals"));
    EXPECT_EQ(names.front(), "shows-arrivals-header");
    EXPECT_EQ((std::vector<std::string>(names.end() - 2, names.end())),
              (std::vector<std::string>{"shows-arrivals-credit", "shows-arrivals-replace"}));
}

TEST_F(ShowsSettingsTest, WithoutAKeyOnlyTheEntryAndTheProblemShow) {
    arrivals->keyInstalled = false;
    // There are arrivals to show, yet without a key the pane leaves them out; the list of names
    // below has no row.
    arrivals->arrivals = std::vector{arriving("Cached", time->wall() + 3600, 1)};
    arrivals->problem = std::string("Streaming Availability could not be reached.");
    open();
    EXPECT_EQ(childNames(*named(*pane, "arrivals")),
              (std::vector<std::string>{"shows-arrivals-header", "shows-key", "shows-arrivals-problem"}));
    auto* save = named(*pane, "shows-key-save");
    EXPECT_FALSE(save->get_sensitive());
    auto* field = dynamic_cast<Gtk::PasswordEntry*>(named(*pane, "shows-key-field"));
    ASSERT_NE(field, nullptr);
    // Spaces, line breaks and tabs alone are no key, so the button stays off.
    field->set_text(" \n\t ");
    EXPECT_FALSE(save->get_sensitive());
    field->set_text(" key ");
    EXPECT_TRUE(save->get_sensitive());
    // The field's text is handed on as typed, spaces included.
    EXPECT_EQ(pane->keyText(), " key ");
}

TEST_F(ShowsSettingsTest, ReplaceKeyThenReturnInTheEmptyFieldEndsReplacing) {
    arrivals->keyInstalled = true;
    open();
    dynamic_cast<Gtk::Button*>(named(*pane, "shows-arrivals-replace"))->activate();
    ASSERT_TRUE(MainQueue::runUntil([&] { return named(*pane, "shows-key") != nullptr; }, test::waitCeiling));
    EXPECT_TRUE(pane->replacingKey());
    EXPECT_EQ(named(*pane, "shows-arrivals-replace"), nullptr);
    EXPECT_NE(named(*pane, "shows-arrivals-about"), nullptr);
    // Compared at the end: the same number there means that no key was saved or removed on the
    // way.
    const auto generation = arrivals->keyGeneration();
    auto* field = named(*pane, "shows-key-field");
    // The signal that Return sends in the field.
    g_signal_emit_by_name(field->gobj(), "activate");
    // The state changes at once; the widgets follow with the next redraw, which is waited for
    // below.
    EXPECT_FALSE(pane->replacingKey());
    ASSERT_TRUE(MainQueue::runUntil([&] { return named(*pane, "shows-arrivals-replace") != nullptr; }, test::waitCeiling));
    EXPECT_EQ(named(*pane, "shows-key"), nullptr);
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_EQ(arrivals->keyGeneration(), generation);
}

// The review render decides the key's state from the seeded value; a value
// that is no state leaves the store's.
TEST_F(ShowsSettingsTest, TheRenderSeedDecidesTheKeyParts) {
    renderVerify.settingsRender = true;
    // Made again after the flag was set, and before the pane, which is handed a reference to it.
    render = std::make_unique<RenderSample>(renderVerify, renderSuite);
    // The store says that there is a key, so the "missing" case shows that the seed wins over it
    // and the last case shows the store's own answer.
    arrivals->keyInstalled = true;
    arrivals->arrivals = std::vector<StreamingAvailabilityArrival>{};
    struct Case {
        const char* seed;
        std::vector<std::string> names;
        bool problem;
    } cases[] = {
        {"invalid", {"shows-arrivals-header", "shows-key", "shows-arrivals-empty", "shows-arrivals-credit",
                     "shows-arrivals-problem"}, true},
        {"missing", {"shows-arrivals-header", "shows-key"}, false},
        {"not-a-state", {"shows-arrivals-header", "shows-arrivals-empty", "shows-arrivals-credit",
                         "shows-arrivals-replace"}, false},
    };
    for (const auto& c : cases) {
        renderSuite.set(RenderSampleSettings::providerKeyState.key(), std::string(c.seed));
        open();
        EXPECT_EQ(childNames(*named(*pane, "arrivals")), c.names) << c.seed;
        if (c.problem) { EXPECT_EQ(labelOf(named(*pane, "shows-arrivals-problem")), *render->watchingProblem()); }
        // Lets the pane go, so the next round opens a new one with its own seed.
        window.unset_child();
    }
}

TEST_F(ShowsSettingsTest, TheCalendarCardComesWithThePortAndCopiesTheRealAddress) {
    open();
    auto* calendar = named(*pane, "shows-calendar");
    // Until a port is known there is no address to show, so only the title and a waiting line are
    // there.
    EXPECT_EQ(childNames(*calendar), (std::vector<std::string>{"shows-calendar-title", "shows-calendar-waiting"}));
    defaults.set(SupportSettings::meshPort.key(), std::int64_t{8517});
    // The pane is told to draw again by hand and then reads the port from the preferences.
    pane->rebuild();
    const std::string address = "webcal://living-room.local:8517/upnext.ics";
    EXPECT_EQ(labelOf(named(*pane, "shows-calendar-address")), address);
    EXPECT_NE(named(*pane, "shows-calendar-help"), nullptr);
    dynamic_cast<Gtk::Button*>(named(*pane, "shows-calendar-copy"))->activate();
    EXPECT_TRUE(clipboardHolds(*pane, address));

    // The review render shows the sample computer, and copies the real one.
    window.unset_child();
    renderVerify.settingsRender = true;
    render = std::make_unique<RenderSample>(renderVerify, renderSuite);
    open();
    EXPECT_EQ(labelOf(named(*pane, "shows-calendar-address")), "webcal://sample-computer.local:50000/upnext.ics");
    // The clipboard still holds the address from the first copy. It is overwritten first, or the
    // last check would pass without anything being copied.
    pane->get_clipboard()->set_text("something else");
    ASSERT_TRUE(clipboardHolds(*pane, "something else"));
    pane->copyCalendarLink();
    EXPECT_TRUE(clipboardHolds(*pane, address));
}

// Subscribe hands the address to the desktop's webcal handler; without one
// the http address goes on the clipboard with a notice.
TEST_F(ShowsSettingsTest, SubscribeUsesTheWebcalHandlerElseTheClipboard) {
    defaults.set(SupportSettings::meshPort.key(), std::int64_t{8517});
    const std::string address = "webcal://living-room.local:8517/upnext.ics";
    // The user's own folders for desktop entries and for default applications, where GIO looks for
    // a handler.
    const std::filesystem::path data = Glib::getenv("XDG_DATA_HOME");
    const std::filesystem::path config = Glib::getenv("XDG_CONFIG_HOME");
    const auto entry = data / "applications" / "orlen-test-calendar.desktop";
    const auto mimeapps = config / "mimeapps.list";
    auto handler = [] { return Gio::AppInfo::get_default_for_uri_scheme("webcal"); };
    std::filesystem::remove(entry);
    std::filesystem::remove(mimeapps);
    // GIO may notice changed files a little later, so the test waits until it knows of no handler
    // instead of trusting the removal.
    ASSERT_TRUE(MainQueue::runUntil([&] { return !handler(); }, test::waitCeiling));
    open();
    pane->subscribeCalendar();
    EXPECT_EQ(pane->calendarNotice(), std::string(ShowsSettingsText::noCalendarApp));
    EXPECT_EQ(labelOf(named(*pane, "shows-calendar-notice")), ShowsSettingsText::noCalendarApp);
    // The fallback copies the http form, which can be opened without a calendar program.
    EXPECT_TRUE(clipboardHolds(*pane, "http://living-room.local:8517/upnext.ics"));

    // A desktop entry that claims webcal and writes down what it was given.
    const auto received = support / "received.txt";
    const auto script = support / "calendar-handler.sh";
    std::filesystem::create_directories(entry.parent_path());
    std::filesystem::create_directories(config);
    {
        // The inner braces close each file before it is used, so its content is complete on disk.
        std::ofstream out(script);
        // The script writes to a ".part" file and then renames it, so once "received.txt" exists
        // it holds the whole address.
        out << "#!/bin/sh\nprintf %s \"$1\" > " << received.string() << ".part && mv " << received.string()
            << ".part " << received.string() << "\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    {
        std::ofstream out(entry);
        // "%u" is where the desktop puts the address when it starts the program, and the MimeType
        // line is what makes it a handler for webcal.
        out << "[Desktop Entry]\nType=Application\nName=Test calendar\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/webcal;\nNoDisplay=true\n";
    }
    {
        std::ofstream out(mimeapps);
        out << "[Default Applications]\nx-scheme-handler/webcal=orlen-test-calendar.desktop\n";
    }
    ASSERT_TRUE(MainQueue::runUntil([&] { return bool(handler()); }, test::waitCeiling));
    pane->subscribeCalendar();
    // Handing the address over also clears the notice that the first try left.
    EXPECT_FALSE(pane->calendarNotice());
    EXPECT_EQ(named(*pane, "shows-calendar-notice"), nullptr);
    ASSERT_TRUE(MainQueue::runUntil([&] { return std::filesystem::exists(received); }, test::waitCeiling));
    std::ifstream in(received);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The handler gets the webcal address; the http form is for the clipboard.
    EXPECT_EQ(got, address);
    // Both files lie outside the test's own folder, so they are removed here, or later tests would
    // find a webcal handler.
    std::filesystem::remove(entry);
    std::filesystem::remove(mimeapps);
}

}  // namespace
}  // namespace orlen
