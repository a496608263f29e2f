// bench_arrivals_store <work folder>: the film arrivals store started on a
// cache file of 200 arrivals (list shown from the cache, requests counted by
// the transport; limit 20 ms, 0 requests), and the episode checklist of a
// show with 2,000 episodes from its making to its first painted frame in a
// window under Xvfb (limit 150 ms), beside 2,000 Gtk::CheckButtons made at
// once in a scrolled box, measured the same way in the same run.
#include <atomic>
#include <cstdio>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/init.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/MainQueue.hpp"
#include "UpNext/ArrivalsStore.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "Watching/EpisodeChecklist.hpp"
#include "WatchingSnapshot/EpisodesSnapshot.hpp"
#include "support/BenchStats.hpp"
#include "support/FramePaints.hpp"

using namespace orlen;

namespace {

using Steady = std::chrono::steady_clock;

// The count is atomic, so it stays right whichever thread the store calls from. Each request gets
// a default-made answer and nothing goes out on the network.
struct CountingTransport final : StreamingAvailability::Transport {
    std::atomic<int> requests{0};
    StreamingAvailability::Answer get(const std::string&, const StreamingAvailability::Query&, double) override {
        ++requests;
        return {};
    }
};

// Twenty seasons of 100 episodes give the 2,000.
FollowedShow longShow() {
    FollowedShow show;
    show.tmdbID = 1;
    show.name = "A long-running show";
    // allEpisodes is optional and has to hold a list before anything can be pushed into it.
    show.allEpisodes.emplace();
    for (int season = 1; season <= 20; ++season)
        for (int n = 1; n <= 100; ++n) {
            TVmazeAiring a;
            a.season = season;
            a.number = n;
            a.name = "Episode " + std::to_string(n);
            // Months stay within 1 to 9 and days within 10 to 19, so the fixed "0" and "1" in
            // front always give a valid date. Season 3, episode 12 becomes 1993-04-12.
            a.airDate = std::to_string(1990 + season) + "-0" + std::to_string(1 + n % 9) + "-1" + std::to_string(n % 10);
            show.allEpisodes->push_back(a);
        }
    return show;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_arrivals_store <work folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // One fixed time dates both the cache and the checklist's ticks, so these fixtures are the
    // same on every run.
    const double now = 1'797'354'000;

    ArrivalsStore::Cache cache;
    cache.fetchedAt = now - 3600;
    cache.requestsMonth = StreamingAvailabilityPolicy::monthKey(now);
    cache.requestsUsed = 12;
    // Each arrival has ids of its own and a time one hour after the one before, from now up to 199
    // hours ahead.
    for (int i = 0; i < 200; ++i) {
        StreamingAvailability::Arrival a;
        a.showID = std::to_string(1000 + i);
        a.title = "A Film Number " + std::to_string(i);
        a.tmdbMovieID = 5000 + i;
        a.imdbID = "tt" + std::to_string(1000000 + i);
        a.serviceID = "netflix";
        a.serviceName = "Netflix";
        a.channelID = "netflix";
        a.timestamp = static_cast<std::int64_t>(now) + i * 3600;
        a.link = "https://www.netflix.com/title/" + std::to_string(80000000 + i);
        a.posterURL = "https://cdn.example/poster/" + std::to_string(i) + ".jpg";
        cache.arrivals.push_back(a);
    }
    // The write yields something that tests true when it fails, so true leads to the error exit
    // here.
    if (AtomicFile::write(folder / ArrivalsStore::fileName, ArrivalsStore::encode(cache))) return 1;

    // Shared by all 21 stores, so the request count printed later is the total over every start,
    // not that of one.
    auto transport = std::make_shared<CountingTransport>();
    std::vector<double> starts;
    for (int i = 0; i < 21; ++i) {
        // Built anew each round because the store's constructor takes it by move.
        ArrivalsStore::Services services;
        services.support = folder;
        services.transport = transport;
        services.setup.base = *ServiceBase::parse("http://127.0.0.1:9");
        // An in-memory keychain, so the run does not depend on what the user's own keyring holds.
        services.setup.keychain = std::make_shared<MemoryKeychain>();
        services.log = [](std::string_view) {};
        // Taken after the services are ready, so only making the store and reading its list are
        // timed.
        const auto start = Steady::now();
        ArrivalsStore store(Clock::system(), std::move(services));
        // Read inside the timed span: the figure means the list is there to show, not merely that
        // a constructor returned.
        const std::size_t shown = store.arrivals->size();
        starts.push_back(bench::elapsedMs(start, Steady::now()));
        store.refreshIfStale(false);  // an hour after the last fetch: nothing asked
        // A store that came up without the cached list would look quick, so a wrong count ends the
        // run.
        if (shown != 200) {
            std::fprintf(stderr, "the cache gave %zu arrivals\n", shown);
            return 1;
        }
    }
    std::printf("cache_start_ms %.3f ms\n", bench::median(starts));
    std::printf("cache_start_requests %d requests\n", transport->requests.load());
    std::printf("limit_cache_start_ms 20 ms\n");

    // The cache figures are already printed by now, so a machine without a display still gives a
    // useful result and exits with 0.
    if (!gtk_init_check()) {
        std::printf("checklist_open_ms NOT MEASURED ms (no display)\n");
        return 0;
    }
    // gtk_init_check starts only the C library; the C++ wrappers need this call before the first
    // Gtk object is made.
    Gtk::init_gtkmm_internals();
    Gtk::Window window;
    window.set_default_size(EpisodeChecklist::width, EpisodeChecklist::height);
    // The window is mapped and has drawn a frame with an empty box before any timing, so the cost
    // of first showing it falls on neither contender.
    window.set_child(*Gtk::make_managed<Gtk::Box>());
    window.present();
    bench::spin([&] { return window.get_mapped(); });
    GtkWidget* native = GTK_WIDGET(window.gobj());
    bench::toNextFrame(native, [] {});

    const FollowedShow show = longShow();
    EpisodesSnapshot::FixtureTicks ticks(now);
    std::vector<double> lazy, eager;
    for (int round = 0; round < 5; ++round) {
        // Set by the first callback and read by the second, so it lives outside both.
        Gtk::Widget* view = nullptr;
        lazy.push_back(bench::toShownFrame(
            native,
            [&] {
                view = Gtk::make_managed<EpisodeChecklist>(show, Palette::light(), ticks,
                                                           EpisodeChecklist::Options{"en_US"});
                window.set_child(*view);
            },
            [&] { return view->get_mapped(); }));
        // Swapping in an empty box lets go of the managed checklist, and the loop is then run
        // until nothing is pending, so its teardown is not charged to the measurement that
        // follows.
        window.set_child(*Gtk::make_managed<Gtk::Box>());
        bench::spin([] { return !g_main_context_pending(nullptr); });

        Gtk::ScrolledWindow* scroller = nullptr;
        // Uses the same window and the same episodes as the checklist in the same round, so that a
        // change in the machine's load touches both series.
        eager.push_back(bench::toShownFrame(
            native,
            [&] {
                scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
                auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
                // Every button exists before the first frame is drawn, which is the cost the
                // checklist is compared with.
                for (const auto& key : show.episodeKeys())
                    box->append(*Gtk::make_managed<Gtk::CheckButton>("E" + std::to_string(key.number) + "  Episode"));
                scroller->set_child(*box);
                window.set_child(*scroller);
            },
            [&] { return scroller->get_mapped(); }));
        window.set_child(*Gtk::make_managed<Gtk::Box>());
        bench::spin([] { return !g_main_context_pending(nullptr); });
    }
    std::printf("checklist_open_ms %.2f ms\n", bench::median(lazy));
    std::printf("eager_checkbuttons_open_ms %.2f ms\n", bench::median(eager));
    std::printf("limit_checklist_open_ms 150 ms\n");
    window.set_visible(false);
    return 0;
}
