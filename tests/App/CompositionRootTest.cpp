#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>

#include "App/AppBindings.hpp"
#include "App/AppPanes.hpp"
#include "App/NotBuilt.hpp"
#include "App/OrlenApp.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/WindowTracker.hpp"
#include "MediaShell/Palette.hpp"
#include "Platform/Log.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/PreferenceStores.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

struct Lines {
    std::vector<std::string> lines;
    Lines() {
        Log::setSink([](std::string_view l, void* self) { static_cast<Lines*>(self)->lines.emplace_back(l); }, this);
    }
    ~Lines() { Log::setSink(nullptr, nullptr); }
};

// Every launch service bound to `standIn` but those named in `left`.
LaunchServices boundBut(NotBuilt& standIn, const std::vector<std::string_view>& left) {
    LaunchServices services;
    services.each([&](std::string_view name, auto*& binding) {
        if (std::ranges::find(left, name) == left.end()) binding = &standIn;
    });
    return services;
}

// A test instance whose root left a launch service unbound stops before the
// application starts, naming the binding; a user's copy logs the same line
// and goes on with the stand-in in its place.
TEST(AppBindings, AMissingBindingStopsATestInstanceAndIsFilledForAUser) {
    FakeAppearance appearance;
    qx::QXDialog dialogs{appearance};
    NotBuilt standIn{dialogs};
    EXPECT_TRUE(boundBut(standIn, {}).missing().empty());
    LaunchServices services = boundBut(standIn, {"link router", "clamshell"});
    EXPECT_EQ(services.missing(), (std::vector<std::string>{"link router", "clamshell"}));

    EXPECT_EXIT(AppBindings::complete(services, standIn, /*testInstance*/ true),
                ::testing::ExitedWithCode(AppBindings::missingExitStatus),
                "ORLEN_ROOT: required binding missing: link router, clamshell");

    Lines log;
    AppBindings::complete(services, standIn, /*testInstance*/ false);
    EXPECT_EQ(log.lines, std::vector<std::string>{"ORLEN_ROOT: required binding missing: link router, clamshell"});
    EXPECT_TRUE(services.missing().empty());
    EXPECT_EQ(services.links, static_cast<LinkRouter*>(&standIn));
}

// The stand-in is bound by a service's name, only where nothing is bound;
// a name no service has binds nothing and says so.
TEST(AppBindings, TheStandInTakesOnlyTheEmptyServiceItIsNamedFor) {
    FakeAppearance appearance;
    qx::QXDialog dialogs{appearance};
    NotBuilt standIn{dialogs}, subsystem{dialogs};
    LaunchServices services;
    services.cloudSync = &subsystem;
    EXPECT_TRUE(standIn.bind(services, "permissions"));
    EXPECT_TRUE(standIn.bind(services, "cloud sync"));
    EXPECT_FALSE(standIn.bind(services, "cloud-sync"));
    EXPECT_EQ(services.permissions, static_cast<PermissionsLaunch*>(&standIn));
    EXPECT_EQ(services.cloudSync, static_cast<CloudSync*>(&subsystem));
    EXPECT_EQ(services.missing().size(), 13u);
    // Every name on the root's list of unbuilt subsystems is a launch service's.
    for (auto name : notBuiltLaunchServices) {
        LaunchServices empty;
        EXPECT_TRUE(standIn.bind(empty, name)) << name;
    }
}

// The application's root binds every launch service: a test instance of it
// starts (one with a service neither bound nor listed would exit 70), and the
// stand-in serves exactly the services on its list.
TEST(CompositionRoot, BindsEveryLaunchServiceAndTheStandInOnlyWhereListed) {
    EXPECT_EXIT(
        {
            ::setenv("ORLEN_VERIFY_HEADLESS", "1", 1);
            NotificationCenter notifications;
            WindowTracker windows{notifications};
            PreferenceStores preferences(test::freshFolder("root-prefs"), Defaults::Mode::Memory, notifications);
            const EnvMap environment;
            test::TestAccount account(preferences.standardStore(), notifications, {.open = false});
            OrlenApp app({"orlen-player"}, EntryServices{notifications, windows, preferences, environment,
                                                         std::make_shared<MemoryKeychain>(), &account.kit});
            LaunchServices services = app.launchServices();
            std::string wrong;
            services.each([&](std::string_view name, auto* binding) {
                bool listed = std::ranges::find(notBuiltLaunchServices, name) != notBuiltLaunchServices.end();
                if (!binding || listed != (dynamic_cast<NotBuilt*>(binding) != nullptr))
                    wrong += std::string(name) + (binding ? (listed ? " (listed, bound to a subsystem)"
                                                                    : " (not listed, bound to the stand-in)")
                                                          : " (unbound)") + "; ";
            });
            std::cerr << (wrong.empty() ? "every launch service bound as listed" : wrong) << std::endl;
            std::_Exit(wrong.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "every launch service bound as listed");
}

// Bindings given by a caller take the place of the root's own, one by one.
TEST(AppBindings, OverridesReplaceOnlyWhatTheyBind) {
    FakeAppearance appearance;
    qx::QXDialog dialogs{appearance};
    NotBuilt standIn{dialogs}, other{dialogs};
    LaunchServices services = boundBut(standIn, {});
    LaunchServices overrides;
    overrides.quickPlayer = &other;
    services.overlay(overrides);
    EXPECT_EQ(services.quickPlayer, static_cast<QuickPlayerLaunch*>(&other));
    EXPECT_EQ(services.links, static_cast<LinkRouter*>(&standIn));
    EXPECT_TRUE(services.missing().empty());
}

// Each missing subsystem says so once; what is handed to one is never
// dropped in silence; answers read as its absence.
TEST(NotBuilt, SaysOnceAndLogsEveryLinkAndFile) {
    Lines log;
    FakeAppearance appearance;
    qx::QXDialog dialogs{appearance};
    NotBuilt standIn{dialogs};
    standIn.registerHandler();
    standIn.handle("orlen://home");
    standIn.handle("orlen://channel/netflix");
    standIn.open({"/films/a.mkv"});
    EXPECT_FALSE(standIn.launchFinished());
    EXPECT_FALSE(standIn.take("playPause"));
    EXPECT_FALSE(standIn.active());
    EXPECT_EQ(standIn.sidebar({}, Palette::forScheme(false)), nullptr);
    bool done = false;
    standIn.restore([&] { done = true; });
    EXPECT_TRUE(done) << "the quit waited on clamshell mode, which is not there";
    bool ran = false;
    standIn.afterFirstPixels([&] { ran = true; });
    EXPECT_TRUE(ran) << "work waiting for a picture that never comes";
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "ORLEN_NOT_BUILT: the link router is not part of this build",
                             "ORLEN_LINK: not followed (no link router in this build): orlen://home",
                             "ORLEN_LINK: not followed (no link router in this build): orlen://channel/netflix",
                             "ORLEN_NOT_BUILT: the Quick Player is not part of this build",
                             "ORLEN_OPEN_FILE: not opened (no Quick Player in this build): /films/a.mkv",
                             "ORLEN_NOT_BUILT: the sidebar view is not part of this build",
                             "ORLEN_NOT_BUILT: clamshell mode is not part of this build",
                         }));
}

// The line reads right for the names the stand-in is told: plural names
// take "are", a name of one thing or an -ing phrase "is".
TEST(NotBuilt, TheLineAgreesWithItsName) {
    Lines log;
    FakeAppearance appearance;
    qx::QXDialog dialogs{appearance};
    NotBuilt standIn{dialogs};
    for (const char* name : {"the Sonos rooms", "the update card and toast", "the battery cards",
                             "the household status bar", "touch support", "Checking for updates",
                             "the playback quality log and the television fill", "the Sonos rooms"})
        standIn.tell(name);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "ORLEN_NOT_BUILT: the Sonos rooms are not part of this build",
                             "ORLEN_NOT_BUILT: the update card and toast are not part of this build",
                             "ORLEN_NOT_BUILT: the battery cards are not part of this build",
                             "ORLEN_NOT_BUILT: the household status bar is not part of this build",
                             "ORLEN_NOT_BUILT: touch support is not part of this build",
                             "ORLEN_NOT_BUILT: Checking for updates is not part of this build",
                             "ORLEN_NOT_BUILT: the playback quality log and the television fill are not part of this build",
                         }));
}

// The README's "Not built yet" list names exactly the subsystems the root
// declares not built, each once.
TEST(NotBuilt, TheReadmeListsTheSameUnbuiltSubsystems) {
    std::ifstream in(test::sourceDir() / "README.md");
    ASSERT_TRUE(in) << "README.md";
    std::vector<std::string> listed;
    bool inList = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#")) {
            inList = line == "### Not built yet";
            continue;
        }
        if (!inList || !line.starts_with("- **")) continue;
        const auto end = line.find("**", 4);
        ASSERT_NE(end, std::string::npos) << line;
        listed.push_back(line.substr(4, end - 4));
    }
    const std::set<std::string> readme(listed.begin(), listed.end());
    EXPECT_EQ(readme.size(), listed.size()) << "a subsystem is listed twice";
    EXPECT_EQ(readme, std::set<std::string>(notBuiltSubsystems.begin(), notBuiltSubsystems.end()));
}

}  // namespace
}  // namespace orlen
