// The Watching pane over the real store: its first frame with 100 shows and
// 20 offers, a show search against a TMDB that answers 150 ms late, the
// arrivals section redrawn with 24 rows, and a Streaming Availability key
// saved from the pane until the service's 24 films are on screen (the key
// into the session's keyring, then the fetch from a loopback service),
// beside the keyring's own client storing a secret and one fetch from the
// same service. Prints "<figure> <value> <unit>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "MediaMetadata/Fixtures.hpp"
#include "MediaShell/ArtworkLoader.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Clock.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/SecretKeychain.hpp"
#include "Platform/SerialQueue.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "Settings/SettingsRequest.hpp"
#include "UpNext/ArrivalsStore.hpp"
#include "UpNext/UpNextFixture.hpp"
#include "Settings/RenderSample.hpp"
#include "Watching/ShowsSettings.hpp"
#include "support/FakeService.hpp"

using namespace orlen;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Takes one window through opening, searching, redrawing and saving a key, with a fresh pane for
// each opening, search and save but a single pane for all redraws. The first three share one
// arrivals store; each save round makes its own store over the session's keyring and a loopback
// service. A handler on the window's frame clock records paints, and the waits run the main loop
// until a paint or a state change is seen. Panes leave the window before the store they were built
// over is destroyed. The closing limit is worked out from peers measured in the same rounds.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Needs at least one value. The save list has one by the time it is printed, because a round
    // either adds a time or ends the program; the peer lists can stay empty and are checked first.
    return v[v.size() / 2];
}

struct Store : upnexttest::UpNextFixture {
    // Gives GoogleTest's pure virtual method a body, so the fixture can be built without a test
    // runner.
    void TestBody() override {}
    using UpNextFixture::defaults;
    using UpNextFixture::ledger;
    using UpNextFixture::makeStore;
    using UpNextFixture::support;
    using UpNextFixture::time;
};

// Milliseconds of `secret-tool store` putting a secret into the session's
// keyring (the secret on its standard input); none when it fails.
std::optional<double> secretToolStore() {
    int input[2];
    if (pipe(input) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads its standard input from the pipe's read end.
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    // The child must not keep a write end of its own, or it would never see the end of its input.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    char* argv[] = {const_cast<char*>("secret-tool"), const_cast<char*>("store"),
                    const_cast<char*>("--label=Orlen bench"), const_cast<char*>("service"),
                    const_cast<char*>("orlen-bench"), const_cast<char*>("account"), const_cast<char*>("bench"), nullptr};
    // Started before the spawn and read after the wait, so the time covers the client's start-up
    // as well as its storing.
    const auto start = SteadyClock::now();
    pid_t pid = -1;
    // Returns an error number instead of setting errno, and the pid counts only when that number
    // is 0. Each descriptor is closed below on either outcome.
    const int spawned = posix_spawnp(&pid, "secret-tool", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    // Twelve bytes are the text without its terminating null, few enough to fit in the pipe
    // without blocking. The odd cast silences the unused-result warning.
    if (spawned == 0) (void)!write(input[1], "bench-secret", 12);
    // Closing the last write end is what ends the client's input. It has to precede the wait, or
    // each process could wait for the other.
    close(input[1]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit status has a meaning only after a normal exit, so that is tested first. A failed
    // run yields no time rather than a misleadingly short one.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// The service's answer: 24 films coming, nothing new.
std::string arrivalsPage(double now, const std::string& kind) {
    std::string changes, shows;
    // The kind is tested in the loop's condition, so another kind skips the loop and still gets a
    // well-formed page with empty lists.
    for (int i = 0; kind == "upcoming" && i < 24; ++i) {
        const std::string id = "saved-" + std::to_string(i);
        // A comma precedes each entry but the first. Times are whole seconds, one hour apart: the
        // first film comes an hour after now, the twenty-fourth a day after.
        changes += std::string(i ? "," : "") + R"({"changeType":"upcoming","itemType":"show","showId":")" + id +
                   R"(","showType":"movie","timestamp":)" +
                   std::to_string(static_cast<std::int64_t>(now) + 3600 * (i + 1)) +
                   R"(,"service":{"id":"netflix","name":"Netflix"},"streamingOptionType":"subscription"})";
        // The film's details are keyed by the same id as its change, which is how the two halves
        // of the answer are joined.
        shows += std::string(i ? "," : "") + "\"" + id + R"(":{"title":"Saved film )" + std::to_string(i + 1) +
                 R"(","tmdbId":"movie/)" + std::to_string(7000 + i) + "\"}";
    }
    // With hasMore false, this one page is the whole answer.
    return R"({"changes":[)" + changes + R"(],"shows":{)" + shows + R"(},"hasMore":false})";
}

// Searches depth first, testing a widget before its children, and returns the first whose name
// starts with the prefix, or null. A prefix is enough to find some arrival row without knowing its
// id. The pointer is borrowed from the widget tree.
Gtk::Widget* named(Gtk::Widget& root, const std::string& prefix) {
    if (std::string(root.get_name()).starts_with(prefix)) return &root;
    for (auto* c = root.get_first_child(); c; c = c->get_next_sibling())
        if (auto* found = named(*c, prefix)) return found;
    return nullptr;
}

// The time means something only once the count has left zero.
struct Painted {
    int count = 0;
    SteadyClock::time_point at;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_watching_pane: no display\n");
        return 2;
    }
    Gtk::init_gtkmm_internals();
    Store fixture;
    auto store = fixture.makeStore();
    ArrivalsStore::Services services;
    services.support = fixture.support;
    services.fixtures = true;
    services.transport = StreamingAvailability::over();
    services.setup.base = *ServiceBase::parse("http://127.0.0.1:9");
    // A keychain object apart from the one used in the save rounds.
    services.setup.keychain = std::make_shared<MemoryKeychain>();
    services.log = [](std::string_view) {};
    ArrivalsStore arrivals(fixture.time, std::move(services));

    // TMDB: every request answered 150 ms late.
    test::FakeService tmdb;
    ProviderCooldown cooldown;
    // The reply is captured by value because the handler is called long after this function has
    // returned. A provider lookup needs an id from the search's answer, so a search that waits for
    // both takes at least 300 ms.
    auto late = [](test::FakeReply reply) {
        return [reply](const test::FakeRequest&, std::size_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return reply;
        };
    };
    std::string rows;
    for (int i = 1; i <= 8; ++i)
        rows += (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"name":"Found )" +
                std::to_string(i) + R"("})";
    tmdb.route("/3/search/tv", late(test::FakeReply::json(R"({"results":[)" + rows + "]}")));
    // Only five of the eight shows found have a provider answer routed.
    for (int i = 1; i <= 5; ++i)
        tmdb.route("/3/tv/" + std::to_string(i) + "/watch/providers",
                   late(test::FakeReply::json(R"({"results":{"US":{"flatrate":[{"provider_id":8}]}}})")));

    FakeAppearance appearance;
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), Clock::system()};
    SettingsRequest requests{[] {}};
    SerialQueue searches("bench-watching-search");
    HttpClient http;
    ArtworkLoader artwork(http);

    Gtk::Window window;
    window.set_default_size(744, 900);
    window.present();
    MainQueue::runUntil([&] { return window.get_mapped(); }, 10);
    Painted painted;
    // Connected after mapping, because an unrealized widget has no frame clock. The record's
    // address travels as the callback's data, as the lambda can capture nothing.
    g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj())), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         auto* p = static_cast<Painted*>(data);
                         ++p->count;
                         p->at = SteadyClock::now();
                     }),
                     &painted);
    const SettingsRun verify;
    const RenderSample render(verify, fixture.defaults);
    // The arrivals store is a parameter so that the save rounds can put their own in; the other
    // services are shared by every pane. The widget is managed, so the window owns it once it is
    // set as the child.
    auto makePaneOver = [&](ArrivalsStore& over) {
        return Gtk::make_managed<ShowsSettings>(
            SettingsContext{appearance, fixture.defaults, popups},
            ShowsSettings::Services{*store, over, *fixture.ledger, requests, searches,
                                    [&] { return test::tmdbOf(tmdb, cooldown); }, artwork, "en_US",
                                    [&] { return fixture.time->wall(); }, std::nullopt,
                                    [] { return std::vector<Channel>(); }, [] { return std::string("bench"); }, render});
    };
    auto makePane = [&] { return makePaneOver(arrivals); };

    std::vector<FollowedShow> shows;
    for (int i = 0; i < 100; ++i) {
        FollowedShow s;
        s.tmdbID = 1000 + i;
        s.name = "Bench show " + std::to_string(i + 1);
        s.channelID = i % 2 ? "netflix" : "hulu";
        s.addedAt = i;
        // Stamped with the fixture's present time, so each refresh is zero seconds old.
        s.refreshedAt = fixture.time->wall();
        shows.push_back(s);
    }
    std::vector<FollowOffer> offers;
    for (int i = 0; i < 20; ++i)
        offers.push_back(FollowOffer{"netflix", "Offer " + std::to_string(i), "offer " + std::to_string(i), "", 3});

    std::vector<double> openMs;
    for (int r = 0; r < rounds; ++r) {
        store->shows = shows;
        store->offers = offers;
        // Lets the main loop deal with the store's changes before the clock starts, which keeps
        // them out of the opening time.
        MainQueue::runFor(0.05);
        const int before = painted.count;
        const auto start = SteadyClock::now();
        // The pane is built after the clock starts, so its construction is part of the figure.
        window.set_child(*makePane());
        MainQueue::runUntil([&] { return painted.count > before; }, 30);
        openMs.push_back(std::chrono::duration<double, std::milli>(painted.at - start).count());
        window.unset_child();
        MainQueue::runFor(0.05);
    }
    std::printf("open_ms %.1f ms\n", median(openMs));

    std::vector<double> searchMs;
    // Three rounds at most, since each waits on late answers: the default 7 gives 3, an argument
    // of 2 gives 2.
    for (int r = 0; r < std::min(rounds, 3); ++r) {
        auto* pane = makePane();
        window.set_child(*pane);
        MainQueue::runFor(0.05);
        pane->search().query = "Found";
        const auto start = SteadyClock::now();
        pane->search().search();
        // Ends when the search reports itself finished, not at a paint, so drawing the results is
        // not waited for.
        MainQueue::runUntil([&] { return !pane->search().searching(); }, 30);
        searchMs.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
        window.unset_child();
        MainQueue::runFor(0.05);
    }
    std::printf("show_search_ms %.1f ms\n", median(searchMs));

    // The arrivals section redrawn with 24 rows: from the store's change to
    // the end of the next painted frame.
    std::vector<StreamingAvailabilityArrival> list;
    for (int i = 0; i < 24; ++i) {
        StreamingAvailabilityArrival a;
        a.showID = "bench-" + std::to_string(i);
        a.title = "Bench film " + std::to_string(i + 1);
        a.year = 2020;
        a.tmdbMovieID = 5000 + i;
        a.serviceID = i % 2 ? "netflix" : "hulu";
        a.serviceName = i % 2 ? "Netflix" : "Hulu";
        a.channelID = a.serviceID;
        a.timestamp = static_cast<std::int64_t>(fixture.time->wall()) + 3600 * (i + 1);
        list.push_back(a);
    }
    // Shows and offers are emptied so that the arrivals are what the pane has to list.
    store->shows = std::vector<FollowedShow>{};
    store->offers = std::vector<FollowOffer>{};
    // Set directly on the store; no key is saved for this part.
    arrivals.keyInstalled = true;
    // This pane stays up through the rounds, so they time a change to an existing pane and not its
    // construction.
    auto* pane = makePane();
    window.set_child(*pane);
    MainQueue::runFor(0.1);
    std::vector<double> redrawMs;
    for (int r = 0; r < rounds; ++r) {
        // A change in one arrival each round, so the store publishes.
        list[0].timestamp += 1;
        const int before = painted.count;
        const auto start = SteadyClock::now();
        arrivals.arrivals = list;
        MainQueue::runUntil([&] { return painted.count > before; }, 30);
        redrawMs.push_back(std::chrono::duration<double, std::milli>(painted.at - start).count());
        MainQueue::runFor(0.05);
    }
    std::printf("arrivals_redraw_ms %.1f ms\n", median(redrawMs));
    window.unset_child();
    MainQueue::runFor(0.05);

    // The key saved from the pane: from Save to the end of the first frame
    // painted with the service's films listed, each round over a keyring
    // without the key and a store that has just found none.
    test::FakeService service;
    // Read once here and captured by value, so the service's handler never touches the fixture.
    const double wall = fixture.time->wall();
    service.route("/v4/changes", [wall](const test::FakeRequest& request, std::size_t) {
        return test::FakeReply::json(arrivalsPage(wall, request.param("change_type").value_or("")));
    });
    auto keyring = std::make_shared<SecretKeychain>();
    std::vector<double> saveMs, storeMs, fetchMs;
    for (int r = 0; r < std::min(rounds, 3); ++r) {
        // The session's keyring outlasts both the round and the process, so a key left there would
        // be found by the next store.
        keyring->remove(StreamingAvailability::keychainService, StreamingAvailability::keychainAccount);
        // A folder for each round keeps one store's files from being read by the next.
        const std::filesystem::path support = fixture.support / ("save-" + std::to_string(r));
        std::filesystem::create_directories(support);
        ArrivalsStore::Services saving;
        saving.support = support;
        saving.transport = StreamingAvailability::over();
        saving.setup.base = *ServiceBase::parse(service.origin());
        saving.setup.keychain = keyring;
        // The store's clock is the fixture's timeline, the same one the films' times are counted
        // from, so they lie in its future.
        saving.setup.now = [t = fixture.time] { return t->wall(); };
        saving.log = [](std::string_view) {};
        ArrivalsStore saved(fixture.time, std::move(saving));
        // The start-up look in the keyring has found no key.
        MainQueue::runFor(0.5);
        // A key already present would mean the round did not start from an empty keyring, so the
        // run stops without a figure.
        if (saved.keyInstalled.get()) {
            std::fprintf(stderr, "bench_watching_pane: the keyring kept the key\n");
            return 1;
        }
        auto* pane = makePaneOver(saved);
        window.set_child(*pane);
        MainQueue::runFor(0.1);
        // The cast of a null pointer is null, so a missing field and a widget of another type are
        // both caught by one test.
        auto* field = dynamic_cast<Gtk::PasswordEntry*>(named(*pane, "shows-key-field"));
        if (!field) {
            std::fprintf(stderr, "bench_watching_pane: no key field\n");
            return 1;
        }
        field->set_text("bench-key-" + std::to_string(r));
        // The wait has two stages. The first check that finds a row notes the paint count, and a
        // later paint must then raise it: noticed at 40, the wait ends at 41. A frame painted
        // before the row was seen therefore cannot be taken for the one that shows it.
        bool listed = false;
        int mark = 0;
        const auto start = SteadyClock::now();
        pane->saveKey();
        const bool done = MainQueue::runUntil(
            [&] {
                if (!listed && named(*pane, "shows-arrival-")) {
                    listed = true;
                    mark = painted.count;
                }
                return listed && painted.count > mark;
            },
            30);
        if (!done) {
            std::fprintf(stderr, "bench_watching_pane: the saved key's list never showed\n");
            return 1;
        }
        saveMs.push_back(std::chrono::duration<double, std::milli>(painted.at - start).count());
        // The pane goes before this round's store, which is destroyed at the end of the loop body.
        window.unset_child();
        MainQueue::runFor(0.05);

        // The peers in the same run: the keyring's client, and one fetch.
        if (auto ms = secretToolStore()) storeMs.push_back(*ms);
        // A plain blocking request for the same page of films; only an answer of 200 adds a time.
        const auto asked = SteadyClock::now();
        const auto answer = http.get(HttpClient::Request{service.origin() + "/v4/changes?change_type=upcoming"});
        if (answer.status == 200)
            fetchMs.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - asked).count());
    }
    keyring->remove(StreamingAvailability::keychainService, StreamingAvailability::keychainAccount);
    // The service and account match those given to secret-tool, so its entry is removed too.
    keyring->remove("orlen-bench", "bench");
    std::printf("save_to_list_ms %.1f ms\n", median(saveMs));
    // The limit needs a median from each peer. Without them a note takes its place, and the exit
    // status is still 0.
    if (storeMs.empty() || fetchMs.empty()) {
        std::printf("# limit_save_to_list_ms NOT MEASURED (secret-tool or the fetch failed)\n");
        return 0;
    }
    std::printf("secret_tool_store_ms %.1f ms\n", median(storeMs));
    std::printf("one_fetch_ms %.1f ms\n", median(fetchMs));
    // A store of 12 ms and a fetch of 3 ms allow 65 ms. The limit is only printed; nothing here
    // compares the figure with it.
    std::printf("limit_save_to_list_ms %.1f ms\n", median(storeMs) + median(fetchMs) + 50);
    return 0;
}
