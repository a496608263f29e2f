/*
 * Pins down how a set of environment variables is read: what kind of run it describes, which
 * switches are on, how long it may live and whether preferences stay in memory. The maps are built
 * in place and passed in, so a case does not depend on the variables of the process running it.
 * The home-folder test also makes a real directory and a symlink, because resolving paths needs
 * them on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "ChannelKeysSelftest/OrlenEnvPolicySelftest.hpp"
#include "support/TestEnv.hpp"

using orlen::OrlenEnvPolicy;
using orlen::OrlenEnvPolicySelftest;
using Env = OrlenEnvPolicy::Env;

TEST(OrlenEnvPolicy, SelftestPassesOnACorrectBuild) { EXPECT_TRUE(OrlenEnvPolicySelftest::selftest().empty()); }

// The name decides, not the value: ORLEN_VERIFY_ with an empty value counts, while XORLEN_VERIFY_X
// does not, because the prefix must open the name. ORLEN_VERIFY_PLAYBACK gives a verification run
// without the verify jar that still keeps preferences in memory.
TEST(OrlenEnvPolicy, InstanceKindsByEnvironment) {
    struct Case {
        Env env;
        bool ephemeral, verification, jar, memory;
    } cases[] = {
        {{{"ORLEN_PROBE_TVMODE", "1"}, {"XORLEN_VERIFY_X", "1"}}, true, false, false, false},
        {{{"ORLEN_VERIFY_WINDOW", "1"}}, true, true, true, true},
        {{{"HOME", "/h"}, {"ORLEN_VERIFY_PLAYBACK", "netflix"}}, true, true, false, true},
        {{{"ORLEN_VERIFY_", ""}}, true, true, true, true},
        {{{"orlen_verify_window", "1"}}, false, false, false, false},  // names are case-sensitive
        {{{"ORLEN_VERIFYX", "1"}}, false, false, false, false},
        {{}, false, false, false, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(OrlenEnvPolicy::isEphemeralInstance(c.env), c.ephemeral);
        EXPECT_EQ(OrlenEnvPolicy::isVerificationRun(c.env), c.verification);
        EXPECT_EQ(OrlenEnvPolicy::usesVerifyJar(c.env), c.jar);
        EXPECT_EQ(OrlenEnvPolicy::keepsPreferencesInMemory(c.env, "/Users/x"), c.memory);
    }
}

// The headless and held-quit switches arm on exactly "1", each on its own name.
TEST(OrlenEnvPolicy, OnOffSwitchesArmOnExactlyOne) {
    struct Case {
        Env env;
        bool headless, holdsQuit;
    } cases[] = {
        {{{"ORLEN_VERIFY_QUITHANG", "1"}}, false, true},
        {{{"ORLEN_VERIFY_HEADLESS", "1"}}, true, false},
        {{{"ORLEN_VERIFY_QUITHANG", "true"}, {"ORLEN_VERIFY_HEADLESS", "01"}}, false, false},
        {{{"ORLEN_VERIFY_QUITHANG", " 1"}, {"ORLEN_VERIFY_HEADLESS", ""}}, false, false},
        {{{"ORLEN_PROBE_QUITHANG", "1"}}, false, false},
    };
    // Both questions are put to each map, so a switch that answered to the other's name would fail
    // here.
    for (auto& c : cases) {
        EXPECT_EQ(OrlenEnvPolicy::isHeadless(c.env), c.headless);
        EXPECT_EQ(OrlenEnvPolicy::holdsQuit(c.env), c.holdsQuit);
    }
}

// The entire text must parse as a number: " 30" and "30s" give the fallback of 240, while "2.5"
// and "1e1" are accepted. An unreadable ORLEN_MAXLIFE does not end the search;
// ORLEN_VERIFY_MAXLIFE is tried next, which gives 45.
TEST(OrlenEnvPolicy, LifeLimitReadsWholeNumbersOnly) {
    struct Case {
        Env env;
        double want;
    } cases[] = {
        {{{"ORLEN_MAXLIFE", "word"}, {"ORLEN_VERIFY_MAXLIFE", "45"}}, 45},
        {{{"ORLEN_MAXLIFE", " 30"}}, 240},
        {{{"ORLEN_MAXLIFE", "30s"}}, 240},
        {{{"ORLEN_MAXLIFE", ""}}, 240},
        {{{"ORLEN_MAXLIFE", "2.5"}}, 2.5},
        {{{"ORLEN_MAXLIFE", "1e1"}}, 10},
    };
    for (auto& c : cases) EXPECT_EQ(OrlenEnvPolicy::maxLifeSeconds(c.env, 240), c.want);
}

TEST(OrlenEnvPolicy, IsolatedHomeComparesResolvedPaths) {
    namespace fs = std::filesystem;
    fs::path real = orlen::test::freshFolder("realhome");
    fs::path link = orlen::test::root() / "home-link";
    // This overload throws if the link cannot be made, for instance when the name is already
    // taken.
    fs::create_directory_symlink(real, link);
    EXPECT_FALSE(OrlenEnvPolicy::keepsPreferencesInMemory({{"CFFIXED_USER_HOME", link.string()}}, real.string()));
    EXPECT_FALSE(OrlenEnvPolicy::keepsPreferencesInMemory({{"CFFIXED_USER_HOME", real.string() + "//./"}}, real.string()));
    // A folder inside the real home is still a different home, so sharing a prefix is not enough.
    EXPECT_TRUE(OrlenEnvPolicy::keepsPreferencesInMemory({{"CFFIXED_USER_HOME", (real / "sub").string()}}, real.string()));
}
