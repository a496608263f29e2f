// The legacy identity repair's self-test run for real: its decoy desktop
// entry launched through GIO and quit, its owned folder of real prefixes, its
// verdict line, a broken identity rule named, and nothing left behind.
#include "PermissionKitSelftest/QXLegacySelftest.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "PermissionKit/QXLegacyRepairActions.hpp"
#include "PermissionKit/QXSystemSettingsRefresh.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/DeviceAccess.hpp"
#include "Platform/LoginClock.hpp"
#include "Platform/RunningApps.hpp"
#include "support/TestEnv.hpp"
#include "NoRequestHost.hpp"

namespace fs = std::filesystem;

namespace {

struct SelftestRig {
    fs::path folder = orlen::test::freshFolder("legacy-selftest");
    fs::path cache = folder / "cache";
    orlen::Defaults store{"qx", folder, orlen::Defaults::Mode::Memory};
    orlen::RunningApps apps{static_cast<unsigned>(::getuid())};
    qx::QXSystemSettingsRefresh refresh{store, apps};
    qx::QXLegacyRepairActions actions{{store, refresh, cache, [] { return now(); }}};
    orlen::DeviceAccess device{{}};
    orlen::LoginClock login;
    orlen::test::NoHost host;
    orlen::test::NoPrompts prompts;
    qx::QXPermissionProbes probes{{device, login, host, prompts}};
    std::ostringstream out;

    static double now() {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
    qx::QXLegacySelftest selftest(qx::QXLegacySelftest::IdentityRule rule) {
        return qx::QXLegacySelftest({actions, refresh, apps, probes, {}, cache, now, out, std::move(rule)});
    }
    // Nothing of the self-test's is left: no folder of its slug, no decoy.
    void expectNothingLeft() {
        EXPECT_FALSE(fs::exists(cache / "qxwizard-selftest"));
        bool decoy = false;
        for (const auto& e : fs::directory_iterator("/proc")) {
            std::error_code ec;
            auto environ = orlen::AtomicFile::read(e.path() / "environ");
            if (environ && environ->find("com.qxwizard.selftest.quit-") != std::string::npos) decoy = true;
        }
        EXPECT_FALSE(decoy) << "a quit decoy still runs";
    }
};

}  // namespace

TEST(LegacySelftest, PassesAndLeavesNothingBehind) {
    SelftestRig r;
    auto selftest = r.selftest(&qx::QXSystemSettingsRefresh::shouldQuit);
    EXPECT_TRUE(selftest.selftest()) << r.out.str();
    const std::string out = r.out.str();
    EXPECT_NE(out.find("legacy repair selftest: live arm NOT MEASURED (no lsregister on this computer)\n"),
              std::string::npos);
    EXPECT_NE(out.find("legacy repair selftest OK (parser; plan: 3 branches + control; live decoy by id; by-name "
                       "decoy + live control: NOT MEASURED; settings quit live: "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("; owned folders live: measured)\n"), std::string::npos) << out;
    // The decoy launched through its desktop entry and was ended by the quitter.
    EXPECT_TRUE(out.find("settings quit live: quit;") != std::string::npos ||
                out.find("settings quit live: forced;") != std::string::npos)
        << out;
    r.expectNothingLeft();
}

TEST(LegacySelftest, ABrokenIdentityRuleIsNamed) {
    SelftestRig r;
    // Quits a settings window opened at or after the change too.
    auto broken = [](bool legacy, std::optional<double> epoch, bool running, std::optional<double> at) {
        return legacy && epoch && running && at && *epoch <= *at + 120;
    };
    auto selftest = r.selftest(broken);
    EXPECT_FALSE(selftest.selftest());
    EXPECT_NE(r.out.str().find("legacy repair selftest FAILED: settings control: one opened after the change is left "
                               "alone\n"),
              std::string::npos)
        << r.out.str();
    r.expectNothingLeft();
}
