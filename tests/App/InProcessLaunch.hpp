#pragma once
// The application of a test instance started over a support folder in this
// process, as the entry starts a windowed launch (the toolkit's start-up
// makes the root, headless), for tests that look into its root. Each run
// exits the process: call it inside EXPECT_EXIT.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "App/AppGraph.hpp"
#include "App/OrlenApp.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/WindowTracker.hpp"
#include "support/LoopWaits.hpp"
#include "support/LoopbackServices.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"

namespace orlen::test {

// Lets the main loop run what start-up queued, then writes "<label>: [<what
// `tell` says of the root>]" ("no root" without one) to stderr and exits 0.
[[noreturn]] inline void launchAndTell(const std::filesystem::path& support, const std::string& label,
                                       const std::function<std::string(AppGraph&)>& tell) {
    ::setenv("ORLEN_VERIFY_HEADLESS", "1", 1);
    ::setenv("ORLEN_SUPPORT_DIR", support.c_str(), 1);
    NotificationCenter notifications;
    WindowTracker windows{notifications};
    PreferenceStores preferences(freshFolder("launch-prefs"), Defaults::Mode::Memory, notifications);
    const EnvMap environment = Environment::current();
    keepLaunchServicesOnLoopback(preferences.standardStore());
    TestAccount account(preferences.standardStore(), notifications, {.open = false});
    OrlenApp app({"orlen-player"}, EntryServices{notifications, windows, preferences, environment,
                                                 std::make_shared<MemoryKeychain>(), &account.kit},
                 [](int) {});
    std::string told = "no root";
    if (app.application()->register_application() && app.graph()) {
        drainMainLoop();
        told = tell(*app.graph());
    }
    std::cerr << label << ": [" << told << "]" << std::endl;
    std::_Exit(0);
}

}  // namespace orlen::test
