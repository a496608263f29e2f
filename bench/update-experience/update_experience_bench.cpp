// bench_update_experience: one in-use reading over ten windows on screen, and
// What's New from the menu item to its notice card on screen, against a feed
// over TLS on loopback, beside a bare libcurl GET of the same feed and the
// notice card's own map time, taken in turn in the same run.
#include <curl/curl.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "MenuKit/MenuKitBridge.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Timeline.hpp"
#include "QXMenuKit/QXDialog.hpp"
#include "UpdateExperience/OrlenHelp.hpp"
#include "UpdateExperience/QXUpdateExperience.hpp"
#include "UpdaterService/QXUpdateService.hpp"
#include "support/BenchStats.hpp"
#include "support/FakeService.hpp"
#include "support/FramePaints.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {
// The updater's Parts take a flow by reference, and this one does nothing in both calls. A check
// or a restored swap asked of the flow therefore adds no work to the figures.
struct NoFlow final : qx::UpdateFlow {
    void restoreCutOffSwapAtLaunch() override {}
    void runCheck(bool) override {}
};

// libcurl's write callback. It appends blanks, not the received bytes, because bareGet only asks
// whether anything came. It must return the full size * count: libcurl takes any other number as a
// write error and ends the transfer.
size_t keep(char*, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(size * count, ' ');
    return size * count;
}

// One GET of `url` on a fresh handle (so a fresh TLS session, as What's New
// makes), trusting `ca`; its milliseconds, or a negative number on failure.
double bareGet(const std::string& url, const std::string& ca) {
    CURL* curl = curl_easy_init();
    if (!curl) return -1;
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The clock covers the perform call alone, so connecting, the TLS handshake and the transfer
    // count, while making the handle and setting its options do not.
    const auto start = Steady::now();
    const CURLcode code = curl_easy_perform(curl);
    const double ms = bench::elapsedMs(start, Steady::now());
    curl_easy_cleanup(curl);
    // An empty body counts as a failure just as a transfer error does. The caller tells the two
    // outcomes apart by sign alone, so a real time must never be negative.
    return code == CURLE_OK && !body.empty() ? ms : -1;
}

// What's New: the menu item's call to the notice card mapped; the card's
// map time alone; a bare GET. Prints the figures.
void whatsNewFigures(const std::string& folder) {
    // Declared before the server that is handed its address, so that it is destroyed after it.
    auto ca = test::TestCA::make(folder + "/ca");
    test::FakeService feed(&ca);
    // The version and notes here are the same words the direct card is given further down, so the
    // card with a request and the card without one have like text to lay out.
    feed.route("/orlen-player/appcast.json",
               test::FakeReply::json(R"({"version":"1.4.0","notes":"Faster channels and a calmer home screen."})"));
    HttpClient::Options options;
    // The loopback server's certificate comes from the test authority, so the client has to be
    // told to accept that authority before it can fetch the feed.
    options.extraCAFile = ca.certificate();
    HttpClient http(options);
    Defaults store("com.marivone.orlen.whats-new-bench", "/nonexistent", Defaults::Mode::Memory);
    Defaults standard("org.orlen.player.whats-new-bench", "/nonexistent", Defaults::Mode::Memory);
    SerialQueue q("qx.update");
    EnvMap environment;
    auto clock = Timeline::system();
    NoFlow flow;
    qx::QXUpdateService::Config config;
    config.feedBase = feed.origin();
    // A delay far longer than the run, so that the updater's own first check does not fall among
    // the timed requests.
    config.firstCheckAfter = 1e9;
    qx::QXUpdateService updater(qx::QXUpdateService::Parts{.config = config, .http = http, .store = store, .q = q,
                                                           .environment = environment, .clock = *clock,
                                                           .sessionBus = nullptr, .flow = flow});
    // The name is also the folder in the feed's route and in `url`, so the three have to be
    // changed together.
    updater.connect("orlen-player", [] { return false; });
    qx::QXDialogHost card;
    const qx::QXMenuStyle style = MenuKitBridge::style();
    // OrlenHelp gets this same function and the loop below also calls it directly. Both timings
    // thus share the card's making and showing, and differ by what comes before it.
    auto showNotice = [&](const std::string& title, const std::string& body) {
        card.show(MenuKitBridge::noticeContent(title, body), style, ColorScheme::light, nullptr, {});
    };
    // The order of the tests matters: the window is checked for null before it is asked whether it
    // is mapped, since this is polled while there may be no window yet.
    auto mapped = [&] { return card.showing() && card.window() && card.window()->get_mapped(); };
    qx::OrlenHelp help({standard, &updater, &http, showNotice});
    const std::string url = feed.origin() + "/orlen-player/appcast.json";

    // The three lists grow together, one entry each per counted round, so equal places belong to
    // the same round.
    std::vector<double> ours, map, bare;
    bool ok = true;
    const int rounds = 30;
    for (int i = -3; i < rounds; ++i) {  // three rounds to warm up
        const auto a = Steady::now();
        // The call stands to the left of && so that it is made even after an earlier failure. With
        // `ok` first, one miss would skip the call in later rounds and the wait below would have
        // nothing to wait for.
        ok = help.whatsNew() && ok;
        ok = bench::spin(mapped) && ok;
        const double whole = bench::elapsedMs(a, Steady::now());
        card.close();
        // The old card has to be gone before the next is timed. Were it still mapped, the next
        // wait would end at once and give a time near zero.
        bench::spin([&] { return !card.showing(); });

        const auto b = Steady::now();
        showNotice("What's New in Orlen Player 1.4.0", "Faster channels and a calmer home screen.");
        ok = bench::spin(mapped) && ok;
        const double alone = bench::elapsedMs(b, Steady::now());
        card.close();
        bench::spin([&] { return !card.showing(); });

        const double get = bareGet(url, ca.certificate().string());
        ok = get >= 0 && ok;
        // Warm-up rounds are left out of the lists only after their results have gone into `ok`,
        // so a failure in one of them still marks the figure as not measured.
        if (i < 0) continue;
        ours.push_back(whole);
        map.push_back(alone);
        bare.push_back(get);
    }
    if (!ok) {
        std::printf("whats_new_ms NOT MEASURED (a request or a card did not come)\n");
        return;
    }
    const double w = bench::median(ours), m = bench::median(map), g = bench::median(bare);
    std::printf("whats_new_ms %.2f ms (menu item to the notice card mapped, median of %d)\n", w, rounds);
    std::printf("bare_curl_get_ms %.2f ms (peer: a libcurl GET of the same feed, fresh handle)\n", g);
    std::printf("notice_map_ms %.2f ms (the same card shown without a request)\n", m);
    // The limit allows a fifth more than the bare request, plus the whole map time. With a GET of
    // 5 ms and a map time of 10 ms it is 1.2 x 5 + 10 = 16 ms. It is printed beside the figure;
    // the exit code does not depend on it.
    std::printf("limit_whats_new_ms %.2f ms (1.2 x bare_curl_get_ms + notice_map_ms)\n", 1.2 * g + m);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_update_experience WORK_FOLDER\n");
        return 2;
    }
    // A machine without a display is not an error: each figure is named as not measured and the
    // exit code is 0.
    if (!gtk_init_check()) {
        std::printf("in_use_reading_ms NOT MEASURED (no display)\n");
        std::printf("whats_new_ms NOT MEASURED (no display)\n");
        return 0;
    }
    // gtk_init_check sets up GTK only. gtkmm's own wrapper types need this call before the first
    // Gtk object is made.
    Gtk::init_gtkmm_internals();
    auto app = Gtk::Application::create("org.orlen.bench.experience", Gio::Application::Flags::NON_UNIQUE);
    // The application is never run, so it is registered by hand. GTK wants windows added to an
    // application only after its startup, which registering brings about.
    app->register_application();
    HttpClient http;
    Defaults store("com.marivone.orlen.update-bench", "/nonexistent", Defaults::Mode::Memory);
    Defaults standard("org.orlen.player.update-bench", "/nonexistent", Defaults::Mode::Memory);
    SerialQueue q("qx.update");
    EnvMap environment;
    auto clock = Timeline::system();
    NoFlow flow;
    qx::QXUpdateService updater(qx::QXUpdateService::Parts{.config = {}, .http = http, .store = store, .q = q,
                                                           .environment = environment, .clock = *clock,
                                                           .sessionBus = nullptr, .flow = flow});
    qx::QXUpdateExperience experience(qx::QXUpdateExperience::Parts{
        .updater = updater, .installPendingNow = {}, .installPendingOnQuitIfAny = {}, .standard = standard,
        .application = app, .toast = nullptr, .isPanel = {}, .openURI = {}, .clock = *clock,
        .environment = environment, .bundlePath = "/nonexistent", .icon = {}});
    // Nine that do not count (undecorated), then one that does: the reading
    // looks at all ten.
    std::vector<std::unique_ptr<Gtk::Window>> windows;
    for (int i = 0; i < 10; ++i) {
        windows.push_back(std::make_unique<Gtk::Window>());
        windows.back()->set_decorated(i == 9);
        windows.back()->set_default_size(200, 150);
        windows.back()->set_child(*Gtk::make_managed<Gtk::Label>("window"));
        app->add_window(*windows.back());
        windows.back()->present();
    }
    // The last window presented is also the one that counts, so the readings wait until that one
    // is mapped.
    bench::spin([&] { return windows.back()->get_mapped(); });
    std::vector<double> readings;
    // Kept, so the readings are not optimised away.
    volatile bool last = false;
    for (int i = 0; i < 2000; ++i) {
        const auto start = Steady::now();
        // Each reading is timed by itself and the median of the 2,000 is printed, so a few stalls
        // do not move the figure.
        last = experience.readInUse();
        readings.push_back(bench::elapsedMs(start, Steady::now()));
    }
    std::printf("in_use_reading_ms %.4f ms (limit 0.2 ms, ten windows, reading %s)\n", bench::median(readings),
                last ? "in use" : "not in use");
    // The ten windows are taken down before the second measurement, so they are not on screen
    // while its cards are mapped.
    for (auto& w : windows) w->destroy();
    windows.clear();
    whatsNewFigures(argv[1]);
    return 0;
}
