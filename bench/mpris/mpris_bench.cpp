// bench_mpris CLIP SECONDS: on the session bus, a Quick Player holding Now
// Playing and mpv with mpv-mpris play CLIP; the PropertiesChanged each sends
// over SECONDS of steady play (the first publish counted), the metadata round
// trip of each on the bus (median of 20) and as the whole playerctl program
// (median of 5), then the main loop's time per publish of the bridge (median
// of 1,000 model changes).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <unistd.h>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "OrlenApp/QuickPlayer/NowPlayingBridge.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerModel.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/BenchStats.hpp"
#include "support/BusPeer.hpp"
#include "support/Waits.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "Support/OrlenLiveWork.hpp"

namespace {

using namespace orlen;

// A holder that only has a model: the publish path alone.
struct ModelOnly : NowPlayingHolder {
    QuickPlayerModel m;
    QuickPlayerModel& model() override { return m; }
    bool shown() const override { return true; }
    bool closing() const override { return false; }
    bool claimsNowPlaying() const override { return true; }
    void setPaused(bool) override {}
    void perform(const QuickKeyMap::Action&) override {}
    void raise() override {}
};

std::string sessionAddress() {
    gchar* a = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    std::string out = a ? a : "";
    g_free(a);
    return out;
}

std::string ownerOf(GDBusConnection* c, const std::string& name) {
    auto r = test::callOn(c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                          g_variant_new("(s)", name.c_str()));
    if (!r.reply) return "";
    const gchar* owner = nullptr;
    g_variant_get(r.reply.get(), "(&s)", &owner);
    return owner;
}

// The metadata round trip on the bus as playerctl makes it (a Get of the
// Player's Metadata from a peer's connection), median of 20.
double metadataMs(GDBusConnection* peer, const std::string& name) {
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        auto v = test::getProperty(peer, name, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", "Metadata");
        if (!v) return -1;
        times.push_back(bench::elapsedMs(t0, std::chrono::steady_clock::now()));
    }
    return bench::median(times);
}

// The whole `playerctl -p PLAYER metadata` program, its start included, median of 5.
double playerctlMs(const std::string& player, const std::string& address) {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        auto r = test::runPeer({"playerctl", "-p", player, "metadata"}, address);
        if (r.status != 0) return -1;
        times.push_back(bench::elapsedMs(t0, std::chrono::steady_clock::now()));
    }
    return bench::median(times);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::filesystem::path film = std::filesystem::absolute(argv[1]);
    double seconds = std::atof(argv[2]);
    if (!gtk_init_check()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    Gtk::init_gtkmm_internals();
    auto work = std::filesystem::temp_directory_path() / ("mpris-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    std::string address = sessionAddress();
    std::string why;
    auto watcher = bus::connect(address, why);
    if (!watcher) {
        std::fprintf(stderr, "no session bus: %s\n", why.c_str());
        return 1;
    }
    int status = 0;
    {
        Defaults defaults("bench", work / "prefs", Defaults::Mode::Memory);
        ShortcutStore shortcuts(defaults);
        QuickResumeStore resume(work / "quick-resume.json", Clock::system());
        QuickPlayerRegistry registry(std::make_shared<ManualTimeline>(), nullptr);
        NowPlayingBridge::Setup setup;
        setup.busName = Mpris::busNameFor(NowPlayingBridge::playerName, true);
        auto bridge = std::make_unique<NowPlayingBridge>(Clock::system(), std::move(setup));

        qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), Clock::system()};
        OrlenLiveWork liveWork;
        QuickPlayerController::Services services;
        services.shortcuts = &shortcuts;
        services.popups = &popups;
        services.liveWork = &liveWork;
        services.clock = Clock::system();
        services.registry = &registry;
        services.resume = &resume;
        // A bench player, asked to claim Now Playing.
        services.verify.timingBench = true;
        services.verify.nowPlaying = true;
        bridge->service();  // the name, owned before anything plays
        services.makeEngine = [](MPVEngine::Options options) {
            options.insert(options.end(), {{"ao", "null"}});
            return QuickPlayerEngine::make(options);
        };
        // The player takes Now Playing once both play steadily, so the count
        // starts with its first publish.
        bool armed = false;
        services.nowPlaying = [&bridge, &armed](QuickPlayerController& c, bool began) {
            if (!armed) return;
            if (began) bridge->quickBegan(c.shared_from_this());
            else bridge->quickEnded(c);
        };
        auto player = QuickPlayerController::make({film}, std::nullopt, services);
        registry.opened(player);
        player->start();

        bus::GPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(
            GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
        bus::GPtr<GSubprocess> mpv(g_subprocess_launcher_spawn(launcher.get(), nullptr, "mpv", "--no-config",
                                                               "--script=/usr/lib/mpv-mpris/mpris.so", "--ao=null", "--keep-open=yes",
                                                               "--vo=null", film.c_str(), nullptr));
        bool up = MainQueue::runUntil(
            [&] {
                return bridge->service().owned() && player->model().position.get() > 1 &&
                       !ownerOf(watcher.get(), "org.mpris.MediaPlayer2.mpv").empty();
            },
            60);
        if (!up || !mpv) {
            std::fprintf(stderr, "the players did not start\n");
            status = 1;
        } else {
            std::string ours = ownerOf(watcher.get(), bridge->service().busName());
            std::string theirs = ownerOf(watcher.get(), "org.mpris.MediaPlayer2.mpv");
            MainQueue::runFor(1);  // both settled into steady play
            // Steady play: the signals each sends, the first publish counted.
            std::map<std::string, int> sent;
            guint id = g_dbus_connection_signal_subscribe(
                watcher.get(), nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                "/org/mpris/MediaPlayer2", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant*,
                   gpointer data) { ++(*static_cast<std::map<std::string, int>*>(data))[sender]; },
                &sent, nullptr);
            armed = true;
            bridge->quickBegan(player);
            MainQueue::runFor(seconds);
            g_dbus_connection_signal_unsubscribe(watcher.get(), id);
            std::printf("props_changed_60s %d signals\n", sent[ours]);
            std::printf("mpv_props_changed_60s %d signals\n", sent[theirs]);
            std::printf("metadata_ms %.3f ms\n", metadataMs(watcher.get(), bridge->service().busName()));
            std::printf("mpv_metadata_ms %.3f ms\n", metadataMs(watcher.get(), "org.mpris.MediaPlayer2.mpv"));
            std::printf("playerctl_metadata_ms %.1f ms\n", playerctlMs(NowPlayingBridge::playerName, address));
            std::printf("mpv_playerctl_metadata_ms %.1f ms\n", playerctlMs("mpv", address));
        }
        if (mpv) {
            g_subprocess_force_exit(mpv.get());
            g_subprocess_wait(mpv.get(), nullptr, nullptr);
        }
        player->shutDown();
        player.reset();
        MainQueue::runUntil([&] { return registry.teardowns().empty(); }, 60);
        test::drainMainLoop();

        // The publish path alone: one model change, the main loop run until idle.
        auto holder = std::make_shared<ModelOnly>();
        holder->m.title = "clip";
        holder->m.duration = 90;
        bridge->quickBegan(holder);
        test::drainMainLoop();
        std::vector<double> times;
        for (int i = 0; i < 1000; ++i) {
            holder->m.paused = !holder->m.paused.get();
            auto t0 = std::chrono::steady_clock::now();
            test::drainMainLoop();
            times.push_back(bench::elapsedMs(t0, std::chrono::steady_clock::now()) * 1000);
        }
        std::printf("publish_us %.1f us\n", bench::median(times));
        bridge->quickEnded(*holder);
    }
    std::filesystem::remove_all(work);
    return status;
}
