/*
 * Builds a working updater service and flow, puts the update experience on top and runs its
 * self-test against them. `run` needs its order: GTK first, then the application object, the
 * `Updater` with its connected service, and the experience that borrows from all of these. The
 * status is 0 for a pass, 1 for failures and 2 when no display can be opened.
 */
#include "App/UpdateExperienceTool.hpp"

#include <cstdlib>
#include <iostream>

#include <gtkmm.h>
#include <gtkmm/init.h>

#include "Platform/EntryServices.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Timeline.hpp"
#include "Shell/Scenes.hpp"
#include "Support/OrlenBrand.hpp"
#include "UpdateExperience/QXUpdateExperience.hpp"
#include "UpdateExperienceSelftest/QXUpdateExperienceSelftest.hpp"
#include "Updater/QXUpdate.hpp"
#include "UpdaterService/QXUpdateFlow.hpp"
#include "UpdaterService/QXUpdateService.hpp"

namespace orlen {

namespace {

// The self-test never installs: a quit it asked for ends the run.
class NoQuit final : public qx::UpdateShell {
public:
    void endModalSessions() override {}
    void quit() override {}
    void willTerminate() override {}
    // Ends the process on the spot: `std::exit` does not unwind the stack, so the locals of `run`
    // are not destroyed.
    void exit(int status) override { std::exit(status); }
};

// Members are built in the order declared, and each part borrows from those above it: `store` is
// found through `environment`, and `service` uses the queue, client and clock. Moving one can hand
// out something not built yet.
struct Updater {
    explicit Updater(EntryServices& services)
        : environment(services.environment), store(qx::QXUpdateService::qxStore(services.preferences, environment)) {}
    const EnvMap& environment;
    Defaults& store;
    SerialQueue queue{"qx.update"};
    HttpClient http;
    std::shared_ptr<Timeline> clock = Timeline::system();
    NoQuit shell;
    // `flow` and `service` refer to each other. `service` is not constructed at this point, so the
    // flow's constructor may keep the reference but must not call through it.
    qx::QXUpdateFlow flow{qx::QXUpdateFlow::Parts{
        .service = service, .shell = shell, .clock = *clock, .environment = environment, .options = {}}};
    qx::QXUpdateService service{qx::QXUpdateService::Parts{
        .config = {.bundlePath = qx::QXUpdate::mainBundlePath()},
        .http = http,
        .store = store,
        .q = queue,
        .environment = environment,
        .clock = *clock,
        .sessionBus = nullptr,
        .flow = flow,
    }};
};

}  // namespace

int UpdateExperienceTool::run(EntryServices& services, std::ostream& out) {
    // Returns false when no display can be opened, where `gtk_init` would end the process, so the
    // run can report it and give its own status.
    if (!gtk_init_check()) {
        std::cerr << "update experience: no display to make the application object with\n";
        return 2;
    }
    // The check above is the C library's call; the C++ wrappers need their own types registered
    // before they are used.
    Gtk::init_gtkmm_internals();
    // Registered (its menu bar is kept only then), under a name no running copy has.
    auto app = Gtk::Application::create("org.orlen.player.selftest", Gio::Application::Flags::NON_UNIQUE);
    try {
        // A failure here is reported but does not stop the run; only the self-test's result sets
        // the status.
        app->register_application();
    } catch (const Glib::Error& e) {
        std::cerr << "update experience: the application object is not registered: " << e.what() << "\n";
    }
    Updater updater(services);
    // The hook answers false each time: no live work holds an install back during the run.
    updater.service.connect("orlen-player", [] { return false; });
    // The callbacks hold `updater` by reference, which works because it is declared earlier and so
    // destroyed later.
    qx::QXUpdateExperience experience(qx::QXUpdateExperience::Parts{
        .updater = updater.service,
        .installPendingNow = [&updater] { updater.flow.installPendingNow(); },
        .installPendingOnQuitIfAny = [&updater] { updater.flow.installPendingOnQuitIfAny(); },
        .standard = services.preferences.standardStore(),
        .application = app,
        .toast = nullptr,
        .isPanel = [](Gtk::Window& window) { return Scenes::isPanel(window); },
        .openURI = {},
        .clock = *updater.clock,
        .environment = services.environment,
        .bundlePath = qx::QXUpdate::mainBundlePath(),
        .icon = {},
    });
    const auto& gold = OrlenBrand::emberGold();
    experience.adopt("Orlen Player", std::nullopt, qx::QXColor{gold.red, gold.green, gold.blue, gold.alpha}, {},
                     false);
    auto failures = qx::QXUpdateExperienceSelftest::selftest(experience);
    for (const auto& line : failures) out << "FAIL " << line << "\n";
    if (failures.empty())
        out << qx::QXUpdateExperience::passLine << "\n";
    else
        out << "update experience: " << failures.size() << " failure(s)\n";
    out.flush();
    return failures.empty() ? 0 : 1;
}

}  // namespace orlen
