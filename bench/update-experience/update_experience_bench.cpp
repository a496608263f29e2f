// bench_update_experience: one in-use reading over ten windows on screen.
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Timeline.hpp"
#include "UpdateExperience/QXUpdateExperience.hpp"
#include "UpdaterService/QXUpdateService.hpp"
#include "support/BenchStats.hpp"
#include "support/FramePaints.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {
struct NoFlow final : qx::UpdateFlow {
    void restoreCutOffSwapAtLaunch() override {}
    void runCheck(bool) override {}
};
}  // namespace

int main() {
    if (!gtk_init_check()) {
        std::printf("in_use_reading_ms NOT MEASURED (no display)\n");
        std::printf("whats_new_ms NOT MEASURED (not part of this bench yet)\n");
        return 0;
    }
    Gtk::init_gtkmm_internals();
    auto app = Gtk::Application::create("org.orlen.bench.experience", Gio::Application::Flags::NON_UNIQUE);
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
    bench::spin([&] { return windows.back()->get_mapped(); });
    std::vector<double> readings;
    // Kept, so the readings are not optimised away.
    volatile bool last = false;
    for (int i = 0; i < 2000; ++i) {
        const auto start = Steady::now();
        last = experience.readInUse();
        readings.push_back(bench::elapsedMs(start, Steady::now()));
    }
    std::printf("in_use_reading_ms %.4f ms (limit 0.2 ms, ten windows, reading %s)\n", bench::median(readings),
                last ? "in use" : "not in use");
    std::printf("whats_new_ms NOT MEASURED (the loopback feed and the bare curl GET are not part of this bench yet)\n");
    for (auto& w : windows) w->destroy();
    return 0;
}
