// The Watching pane over the real store: its first frame with 100 shows and
// 20 offers, and a show search against a TMDB that answers 150 ms late.
// Prints "<figure> <value> <unit>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "MediaMetadata/Fixtures.hpp"
#include "MediaShell/ArtworkLoader.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Keychain.hpp"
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Store : upnexttest::UpNextFixture {
    void TestBody() override {}
    using UpNextFixture::defaults;
    using UpNextFixture::ledger;
    using UpNextFixture::makeStore;
    using UpNextFixture::support;
    using UpNextFixture::time;
};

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
    services.setup.keychain = std::make_shared<MemoryKeychain>();
    services.clock = fixture.time;
    services.log = [](std::string_view) {};
    ArrivalsStore arrivals(std::move(services));

    // TMDB: every request answered 150 ms late.
    test::FakeService tmdb;
    ProviderCooldown cooldown;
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
    for (int i = 1; i <= 5; ++i)
        tmdb.route("/3/tv/" + std::to_string(i) + "/watch/providers",
                   late(test::FakeReply::json(R"({"results":{"US":{"flatrate":[{"provider_id":8}]}}})")));

    FakeAppearance appearance;
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>()};
    SettingsRequest requests{[] {}};
    SerialQueue searches("bench-watching-search");
    HttpClient http;
    ArtworkLoader artwork(http);

    Gtk::Window window;
    window.set_default_size(744, 900);
    window.present();
    MainQueue::runUntil([&] { return window.get_mapped(); }, 10);
    Painted painted;
    g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj())), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         auto* p = static_cast<Painted*>(data);
                         ++p->count;
                         p->at = SteadyClock::now();
                     }),
                     &painted);
    const SettingsVerify verify;
    const RenderSample render(verify, fixture.defaults);
    auto makePane = [&] {
        return Gtk::make_managed<ShowsSettings>(
            SettingsContext{appearance, fixture.defaults, popups},
            ShowsSettings::Services{*store, arrivals, *fixture.ledger, requests, searches,
                                    [&] { return test::tmdbOf(tmdb, cooldown); }, artwork, "en_US",
                                    [&] { return fixture.time->wall(); }, std::nullopt,
                                    [] { return std::vector<Channel>(); }, [] { return std::string("bench"); }, render});
    };

    std::vector<FollowedShow> shows;
    for (int i = 0; i < 100; ++i) {
        FollowedShow s;
        s.tmdbID = 1000 + i;
        s.name = "Bench show " + std::to_string(i + 1);
        s.channelID = i % 2 ? "netflix" : "hulu";
        s.addedAt = i;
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
        MainQueue::runFor(0.05);
        const int before = painted.count;
        const auto start = SteadyClock::now();
        window.set_child(*makePane());
        MainQueue::runUntil([&] { return painted.count > before; }, 30);
        openMs.push_back(std::chrono::duration<double, std::milli>(painted.at - start).count());
        window.unset_child();
        MainQueue::runFor(0.05);
    }
    std::printf("open_ms %.1f ms\n", median(openMs));

    std::vector<double> searchMs;
    for (int r = 0; r < std::min(rounds, 3); ++r) {
        auto* pane = makePane();
        window.set_child(*pane);
        MainQueue::runFor(0.05);
        pane->search().query = "Found";
        const auto start = SteadyClock::now();
        pane->search().search();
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
    store->shows = std::vector<FollowedShow>{};
    store->offers = std::vector<FollowOffer>{};
    arrivals.keyInstalled = true;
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
    return 0;
}
