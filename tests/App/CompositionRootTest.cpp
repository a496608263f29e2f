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
#include <type_traits>

#include "App/NotBuiltLog.hpp"
#include "App/OrlenApp.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/WindowTracker.hpp"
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

// A launch service is a reference the root must name: a set of services
// with one left out is not a LaunchServices at all, so a root that forgets a
// binding does not compile.
template <class Services>
concept FormsWithoutTheClamshell = requires(LaunchTiming& timing, LinkRouter& links, FileOpener& files,
                                            TouchSupport& touch, FeedbackReporter& feedback,
                                            QuickPlayerLaunch& quickPlayer, UpdaterLaunch& updater,
                                            CloudSync& cloudSync, BrandLaunch& brand, AppearanceLaunch& appearance,
                                            PermissionsLaunch& permissions, InstallRecord& installRecord,
                                            RenderJobs& renders, ScreenGuards& guards) {
    Services{.timing = timing,
             .links = links,
             .files = files,
             .touch = touch,
             .feedback = feedback,
             .quickPlayer = quickPlayer,
             .updater = updater,
             .cloudSync = cloudSync,
             .brand = brand,
             .appearance = appearance,
             .permissions = permissions,
             .installRecord = installRecord,
             .renders = renders,
             .guards = guards};
};
static_assert(!std::is_default_constructible_v<LaunchServices>, "an empty set of launch services compiled");
static_assert(!FormsWithoutTheClamshell<LaunchServices>, "launch services with one left out compiled");

// The application's root binds every launch service to a subsystem of its
// own; a Quick Player given by the caller takes the Quick Player's place and
// no other.
TEST(CompositionRoot, BindsEveryLaunchServiceAndTakesTheCallersQuickPlayer) {
    EXPECT_EXIT(
        {
            ::setenv("ORLEN_VERIFY_HEADLESS", "1", 1);
            struct StandIn final : QuickPlayerLaunch {
                bool launchFinished() override { return false; }
                void afterFirstPixels(std::function<void()> work) override { work(); }
                std::vector<bool> controllersShown() override { return {}; }
            } standIn;
            NotificationCenter notifications;
            WindowTracker windows{notifications};
            PreferenceStores preferences(test::freshFolder("root-prefs"), Defaults::Mode::Memory, notifications);
            const EnvMap environment;
            test::TestAccount account(preferences.standardStore(), notifications, {.open = false});
            OrlenApp app({"orlen-player"}, EntryServices{notifications, windows, preferences, environment,
                                                         std::make_shared<MemoryKeychain>(), &account.kit},
                 [](int) {},
                         &standIn);
            const LaunchServices& services = app.launchServices();
            std::string wrong;
            if (&services.quickPlayer != &standIn) wrong += "the Quick Player is the root's own; ";
            // The timing log and the file opener stay the root's Quick Player services.
            if (dynamic_cast<QuickPlayerLaunch*>(&services.timing) == &standIn) wrong += "the timing log is the caller's; ";
            if (dynamic_cast<QuickPlayerLaunch*>(&services.files) == nullptr) wrong += "the file opener is not the Quick Player's; ";
            std::cerr << (wrong.empty() ? "every launch service bound" : wrong) << std::endl;
            std::_Exit(wrong.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "every launch service bound");
}

// Each missing part says so once, in a line that reads right for its name:
// plural names take "are", a name of one thing or an -ing phrase "is".
TEST(NotBuiltLog, SaysOnceInALineThatAgreesWithItsName) {
    Lines log;
    NotBuiltLog notBuilt;
    for (const char* name : {"the Sonos rooms", "the update card and toast", "the battery cards",
                             "the household status bar", "touch support", "Checking for updates",
                             "the playback quality log and the television fill", "the Sonos rooms"})
        notBuilt.tell(name);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "ORLEN_NOT_BUILT: the Sonos rooms are not part of this build",
                             "ORLEN_NOT_BUILT: the update card and toast are not part of this build",
                             "ORLEN_NOT_BUILT: the battery cards are not part of this build",
                             "ORLEN_NOT_BUILT: the household status bar is not part of this build",
                             "ORLEN_NOT_BUILT: touch support is not part of this build",
                             "ORLEN_NOT_BUILT: Checking for updates is not part of this build",
                             "ORLEN_NOT_BUILT: the playback quality log and the television fill are not part of this build",
                         }));
    EXPECT_EQ(notBuilt.told().size(), 7u);
}

// The README's "Not built yet" list names exactly the subsystems the root
// declares not built, each once.
TEST(NotBuiltLog, TheReadmeListsTheSameUnbuiltSubsystems) {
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
