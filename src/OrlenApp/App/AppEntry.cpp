// The application library's entry points: the player program loads this
// library for a windowed launch and calls `orlen_app_run` with its arguments,
// once the launch gate, the test-instance shield and the tool dispatch are
// done; for the menu kit's own runs (its contrast self-test and its pictures)
// it calls `orlen_app_menu_kit_cli` instead, before any toolkit exists.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "App/OrlenApp.hpp"
#include "ChannelModelVerify/ChannelModelVerify.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Home/JumpPalette.hpp"
#include "MediaShell/ShellState.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/EntryServices.hpp"
#include "Platform/InstanceHold.hpp"
#include "Platform/Log.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/Process.hpp"
#include "Shell/AppNotifications.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "App/OffscreenTools.hpp"
#include "App/UpdateExperienceTool.hpp"
#include "App/PermissionLintTool.hpp"
#include "App/PermissionWindowshotTool.hpp"
#include "MenuKit/MenuKitBridge.hpp"
#include "MenuKitSelftest/MenuKitBridgeSelftest.hpp"
#include "MenuKitSnapshot/MenuKitShots.hpp"
#include "Settings/WindowShapeReporter.hpp"
#include "SettingsSelftest/WindowShapeReporterSelftest.hpp"
#include "OrlenApp/QuickPlayer/QuickGLArea.hpp"
#include "Channels/ChannelSessions.hpp"

namespace {

// Marks a launch started again after its hand-over was lost: it starts
// again once at most, whatever it meets then.
constexpr const char* startedAgainVariable = "ORLEN_LAUNCH_STARTED_AGAIN";

// A launch handed to the copy that serves is lost when that copy has begun to
// quit by the time it would show it: the quit can begin between this launch's
// look at the locks and its hand-over, and the bus name can still name a copy
// whose process has just ended. So once the hand-over is sent the locks are
// read again; when no copy serves any more, this launch waits for that copy's
// end and starts afresh as the only copy.
void startAgainIfUnserved(orlen::InstanceHold& instance, const orlen::EnvMap& environment) {
    if (environment.contains(startedAgainVariable) || instance.otherServes()) return;
    instance.arrive(orlen::InstanceHold::endingWait);
    orlen::Log::line("ORLEN_LAUNCH: the copy this launch was handed to has begun to quit; starting again");
    std::vector<std::string> variables;
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    variables.push_back(std::string(startedAgainVariable) + "=1");
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const int error = orlen::Process::startAgain(variables);
    orlen::Log::line(std::string("ORLEN_LAUNCH: cannot start again: ") + std::strerror(error));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int orlen_app_run(int argc, char** argv,
                                                                   orlen::EntryServices* services) {
    std::vector<std::string> args(argv, argv + argc);
    // The windows' renderer is settled before the first window exists. That
    // starts the toolkit, which starts only once: when it found no display,
    // the application's own start would go on without one, so the launch
    // ends here as the toolkit's start would have ended it.
    // The application's environment: the entry's, with the renderer's
    // variables the choices below set.
    orlen::EnvMap environment = services->environment;
    // The mark of a launch started again is this launch's alone: what the
    // program starts from here on does not inherit it.
    environment.erase(startedAgainVariable);
    g_unsetenv(startedAgainVariable);
    orlen::ChannelSessions::choosePainting(environment);
    // Files named on the command line may be films the Quick Player shows
    // at once (anything else that is not an option counts too: at worst the
    // pictures' context is made early, as it always was).
    const bool filmSoon =
        std::any_of(args.begin() + 1, args.end(), [](const std::string& a) { return !a.empty() && a[0] != '-'; });
    orlen::QuickGLArea::chooseWindowRenderer(environment, filmSoon);
    // Whichever way the launch ends (no display, a film handed to the
    // running copy, a quit), the pictures' context started just now is let
    // finish first.
    struct Settle {
        ~Settle() { orlen::QuickGLArea::settle(); }
    } settle;
    if (!gtk_init_check() || !gdk_display_get_default()) {
        const char* display = g_getenv("DISPLAY");
        std::cerr << "Orlen: cannot open display: " << (display ? display : "") << "\n";
        std::cerr.flush();
        return 1;
    }
    orlen::EntryServices forApp{services->notifications, services->windows, services->preferences, environment,
                                services->keychain, services->account};
    // One copy per user: a copy that is still ending is waited for before
    // this one registers (InstanceHold says why the bus name is not enough).
    orlen::InstanceHold instance(orlen::InstanceHold::runtimeFolder(), orlen::OrlenApp::applicationID(environment));
    switch (instance.arrive(orlen::InstanceHold::endingWait)) {
        case orlen::InstanceHold::Arrival::endedWaited:
            orlen::Log::line("ORLEN_LAUNCH: waited for the copy that was ending; starting as the only copy");
            break;
        case orlen::InstanceHold::Arrival::stillEnding:
            orlen::Log::line("ORLEN_LAUNCH: the copy that is ending still runs after its quit budget; starting anyway");
            break;
        case orlen::InstanceHold::Arrival::unavailable:
            orlen::Log::line("ORLEN_LAUNCH: cannot use the instance locks in " + instance.alivePath().parent_path().string());
            break;
        case orlen::InstanceHold::Arrival::none:
        case orlen::InstanceHold::Arrival::serving:
            break;
    }
    // The run ends the process once the quit has closed every store: the
    // toolkit's, the windows' and the services' destructors (their threads
    // joined one by one) and the static ones would only give back memory and
    // threads the system takes back anyway. The instance locks and the bus
    // name go with the process, the last thing it lets go of.
    // A run that ends well without its start-up was handed to the copy that
    // serves.
    bool startedUp = false;
    orlen::OrlenApp app(std::move(args), forApp, [&instance, &startedUp, services](int status) {
        if (status == 0 && !startedUp) startAgainIfUnserved(instance, services->environment);
        instance.keepUntilExit();
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        orlen::Process::exitNow(status);
    }, nullptr, nullptr,
       // On the signal's watcher thread; `instance` outlives it, as the run
       // ends the process from within (the ending above) on every path.
       [&instance] { instance.ending(); });
    // The registered copy holds the locks from its start-up; a copy that
    // hands its launch over never starts up.
    app.application()->signal_startup().connect([&instance, &startedUp] {
        startedUp = true;
        if (!instance.claim()) orlen::Log::line("ORLEN_LAUNCH: another copy holds the instance locks");
    });
    auto ending = services->notifications.observe(orlen::AppNotifications::willTerminate,
                                                  [&instance](const auto&) { instance.ending(); });
    const int status = app.run();
    ending.reset();
    // Until the last moment of the process: the application's objects are
    // still to be destroyed, and the process's end after them.
    instance.keepUntilExit();
    return status;
}

// The exit status of the run, or -1 when neither of its flags applies.
extern "C" __attribute__((visibility("default"))) int orlen_app_menu_kit_cli(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    // The self-test wins over the screenshot run.
    auto status = orlen::MenuKitBridgeSelftest::runCLI(args, std::cout);
    if (!status) status = orlen::MenuKitShots::runCLI(args, std::cout);
    return status ? *status : -1;
}

// The off-screen pictures' runs: argv[0] names the run ("--snapshot-wizard"
// with the folder after it, or "--selftest-offscreen-shot"); the exit status.
extern "C" __attribute__((visibility("default"))) int orlen_app_offscreen_tool(int argc, char** argv,
                                                                              orlen::EntryServices* services) {
    std::vector<std::string> args(argv, argv + argc);
    // The permission lint's runs: the process's arguments follow the flag.
    if (!args.empty() && args[0] == "--permission-lint")
        return orlen::PermissionLintTool::run({args.begin() + 1, args.end()}, *services);
    if (args.size() == 2 && args[0] == orlen::PermissionWindowshotTool::flag)
        return orlen::PermissionWindowshotTool::run(args[1], *services, std::cout, std::cerr);
    if (args.size() == 1 && args[0] == "--selftest-update-experience")
        return orlen::UpdateExperienceTool::run(*services, std::cout);
    return orlen::OffscreenTools::run(args, services->preferences.standardStore(), services->environment);
}

// The jump palette's row ids for a fresh navigation and shell state, each
// handed to `each`; for the command launcher's self-test, before any toolkit
// exists. Always 0.
extern "C" __attribute__((visibility("default"))) int orlen_app_palette_row_ids(void (*each)(const char*, void*),
                                                                              void* context,
                                                                              orlen::EntryServices* services) {
    using namespace orlen;
    Defaults& defaults = services->preferences.standardStore();
    const auto model = ChannelModelVerify::read(services->environment);
    ChannelState channels(model.surface, defaults);
    ChannelPresence presence(defaults, model.presence, {{}, Clock::system()});
    ShowOnlyActions shown;
    ShellState shell(shown);
    ShortcutStore shortcuts(defaults);
    JumpPalette palette(channels, presence, shell, shortcuts, JumpPalette::Owners{});
    for (const auto& id : palette.rowIDs()) each(id.c_str(), context);
    return 0;
}
