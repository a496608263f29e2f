// refresh_ms: StreamLoginRows::refresh() of rows shown in a window (the six
// saved logins read at once from the session's gnome-keyring, each decoded and masked,
// the rows' texts and buttons set anew), beside six secret_password_lookup_sync
// calls of the same six items, the two taken in turn so that the machine's
// load falls on both alike. p50 and p99 of each.
// Usage: bench_stream_logins [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <libsecret/secret.h>

#include "ChannelSignIns/StreamLoginRows.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/KeychainItems.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/SecretHandles.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "SignInData/StreamLogins.hpp"
#include "support/BenchStats.hpp"

namespace {

using Steady = std::chrono::steady_clock;

// Keeps the fraction, so 2500 microseconds give 2.5.
double millis(Steady::time_point from, Steady::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

// The logins are saved first, under a service name of the bench's own, so the rows have something
// to read when they are shown. After an untimed warm-up, each round times one refresh and one set
// of direct lookups, and the saved items are removed before anything is reported. Figures are
// printed only if every timed read found its logins; otherwise a NOT MEASURED line and exit code 1
// take their place.
int main(int argc, char** argv) {
    using namespace orlen;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    if (!gtk_init_check()) {
        std::puts("refresh_ms NOT MEASURED (no display)");
        return 1;
    }
    Gtk::init_gtkmm_internals();
    const char* home = std::getenv("XDG_RUNTIME_DIR");
    Defaults preferences("stream-logins-bench", home ? home : "/tmp", Defaults::Mode::Memory);
    FakeAppearance appearance;
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), Clock::system()};
    SecretKeychainItems items;
    auto clock = Clock::system();
    // Saving, looking up and the final removal must all use this one name: with another, the
    // lookups would miss the items and the removal would not reach them.
    const std::string service = "orlen-stream-logins-bench";
    StreamLogins logins(items, StreamLogins::accessGroup("BENCHKEY00"), *clock, service);
    for (const auto& s : StreamLoginContract::services) {
        const int status = logins.save("someone@example.com", "a password", std::string(s.id));
        if (status != 0) {
            std::printf("refresh_ms NOT MEASURED (the keyring refused a save: OSStatus %d)\n", status);
            return 1;
        }
    }

    Gtk::Window window;
    auto* rows = Gtk::make_managed<StreamLoginRows>(SettingsContext{appearance, preferences, popups}, logins);
    window.set_child(*rows);
    window.present();
    // Waits for the rows to be on screen, since refreshing unmapped widgets could cost less than
    // what is to be measured.
    MainQueue::runUntil([&] { return rows->get_mapped(); }, 10);

    const std::string group = logins.group();
    // Attributes are passed as name and value pairs closed by a null pointer. A miss or an error
    // gives a null password and makes the answer false, but the loop goes on, so each call of this
    // lambda makes the same number of lookups.
    auto lookups = [&] {
        bool ok = true;
        for (const auto& s : StreamLoginContract::services) {
            const std::string id(s.id);
            GError* error = nullptr;
            gchar* found = secret_password_lookup_sync(&secret::anyItemSchema(), nullptr, &error, "service",
                                                       service.c_str(), "account", id.c_str(), "group",
                                                       group.c_str(), "sync", "true", "home", "dp", nullptr);
            ok = ok && found;
            if (error) g_error_free(error);
            secret_password_free(found);
        }
        return ok;
    };
    // The size is compared as well as each state, because an empty or short list of rows would
    // pass the loop without a single mismatch.
    auto allSaved = [&] {
        for (const auto& [id, state] : rows->rows())
            if (state.kind != StreamLoginRows::RowState::Kind::saved) return false;
        return rows->rows().size() == StreamLoginContract::services.size();
    };
    // Twenty untimed passes of both sides keep first-use costs out of the samples.
    for (int i = 0; i < 20; ++i) {
        rows->refresh();
        lookups();
    }
    std::vector<double> ours, peer;
    // One failed turn keeps this false to the end. In `lookups() && ok` the call stands on the
    // left so that it still runs, and is still timed, after a failure.
    bool ok = true;
    for (int i = 0; i < rounds; ++i) {
        for (int turn = 0; turn < 2; ++turn) {
            // Swaps the order every round: for i = 0 the rows go first and the lookups second, for
            // i = 1 the lookups go first. Neither side always gains from following the other.
            const bool rowsTurn = (turn == 0) == (i % 2 == 0);
            auto start = Steady::now();
            if (rowsTurn)
                rows->refresh();
            else
                ok = lookups() && ok;
            auto end = Steady::now();
            (rowsTurn ? ours : peer).push_back(millis(start, end));
            // Checked after `end` is taken, so the check is not part of the refresh time.
            if (rowsTurn) ok = allSaved() && ok;
        }
        // The main loop runs between rounds, as between a user's clicks.
        while (g_main_context_iteration(nullptr, false)) {
        }
    }
    // The removal comes before `ok` is looked at, so it is asked for whether or not the reads
    // succeeded.
    KeychainQuery all;
    all.service = service;
    items.remove(all);
    if (!ok) {
        std::puts("refresh_ms NOT MEASURED (a read found no saved login)");
        return 1;
    }
    // With the default 300 rounds these are the sorted samples at index 150 and index 297, so two
    // slower samples lie above the p99.
    const double p50 = bench::percentile(ours, 0.5), p99 = bench::percentile(ours, 0.99);
    const double peer50 = bench::percentile(peer, 0.5), peer99 = bench::percentile(peer, 0.99);
    std::printf("refresh_ms_p50 %.3f ms\n", p50);
    std::printf("refresh_ms_p99 %.3f ms\n", p99);
    std::printf("peer_six_secret_password_lookup_sync_ms_p50 %.3f ms\n", peer50);
    std::printf("peer_six_secret_password_lookup_sync_ms_p99 %.3f ms\n", peer99);
    // Compares the medians: 6 ms against 5 ms would print 1.20, just at the limit.
    std::printf("refresh_over_lookups_p50 %.2f x\n", p50 / peer50);
    std::puts("limit_refresh_ms 10 ms");
    std::puts("limit_refresh_over_lookups 1.2 x");
    return 0;
}
