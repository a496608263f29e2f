// This copy as the permission layer sees it: the launched path from argv[0]
// and PATH, the install prefix of a layout made in a temporary opt/, the
// version text, this process's start and the machine's virtual-machine signs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "Platform/AppIdentity.hpp"
#include "Platform/Clock.hpp"
#include "support/TestEnv.hpp"

namespace fs = std::filesystem;
using orlen::AppIdentity;

TEST(AppIdentity, TheLaunchedPathKeepsLinksAndFollowsPath) {
    const auto onPath = [](const std::string& p) { return p == "/usr/local/bin/orlen-player"; };
    EXPECT_EQ(AppIdentity::launchedPath("orlen-player", "/usr/bin:/usr/local/bin", "/home/t", onPath),
              "/usr/local/bin/orlen-player");
    EXPECT_EQ(AppIdentity::launchedPath("orlen-player", "/usr/bin", "/home/t", onPath), std::nullopt);
    EXPECT_EQ(AppIdentity::launchedPath("./bin/../bin/orlen-player", "", "/opt/orlen-player", onPath),
              "/opt/orlen-player/bin/orlen-player");
    EXPECT_EQ(AppIdentity::launchedPath("/usr/local/bin/orlen-player", "", "", onPath), "/usr/local/bin/orlen-player");
    EXPECT_EQ(AppIdentity::launchedPath("orlen-player", ":/usr/bin", "/usr/local/bin", onPath),
              "/usr/local/bin/orlen-player")
        << "an empty PATH entry is the current folder";
    EXPECT_EQ(AppIdentity::launchedPath("", "/usr/local/bin", "/", onPath), std::nullopt);
}

TEST(AppIdentity, TheInstallPrefixHoldsTheProgramsData) {
    const fs::path opt = orlen::test::freshFolder("opt");
    fs::create_directories(opt / "orlen-player/bin");
    fs::create_directories(opt / "orlen-player/share/orlen-player");
    fs::create_directories(opt / "bare/bin");
    EXPECT_EQ(AppIdentity::installPrefixOf(opt / "orlen-player/bin/orlen-player"), opt / "orlen-player");
    EXPECT_EQ(AppIdentity::installPrefixOf(opt / "bare/bin/orlen-player"), fs::path()) << "no share/orlen-player";
    EXPECT_EQ(AppIdentity::installPrefixOf(opt / "orlen-player/orlen-player"), fs::path()) << "not in bin/";
}

TEST(AppIdentity, ThisProcess) {
    const auto me = AppIdentity::ofThisProcess({"/nowhere/orlen-player", "--flag"}, {{"HOME", "/home/tester"}},
                                               {"3.2", "", std::nullopt});
    EXPECT_EQ(me.bundlePath, "/nowhere/orlen-player") << "argv[0] as launched, even when nothing is there";
    ASSERT_TRUE(me.resolvedPath);
    EXPECT_EQ(fs::path(*me.resolvedPath), fs::canonical("/proc/self/exe"));
    EXPECT_EQ(me.home, "/home/tester");
    EXPECT_EQ(me.ownTeamID, std::nullopt);
    EXPECT_EQ(me.versionAndBuild(), "3.2 (?)");
    EXPECT_EQ(AppIdentity{}.versionAndBuild(), "? (?)");
    EXPECT_EQ(me.bundleID, "com.marivone.orlen");
    ASSERT_TRUE(me.launchTime);
    const double now = orlen::Clock::system()->wall();
    EXPECT_LE(*me.launchTime, now + 1);
    EXPECT_GT(*me.launchTime, now - 24 * 3600.0) << "this test program started today";
    ASSERT_TRUE(AppIdentity::uptime());
    EXPECT_GT(*AppIdentity::uptime(), 0);

    const fs::path fake = orlen::test::freshFolder("uptime") / "uptime";
    std::ofstream(fake) << "12345.67 8901.23\n";
    EXPECT_DOUBLE_EQ(AppIdentity::uptime(fake).value(), 12345.67);
    std::ofstream(fake, std::ios::trunc) << "garbage\n";
    EXPECT_EQ(AppIdentity::uptime(fake), std::nullopt);
    EXPECT_EQ(AppIdentity::processLaunchTime(-1), std::nullopt);
}

TEST(AppIdentity, VirtualMachineSigns) {
    const std::string bare = "processor\t: 0\nflags\t\t: fpu vme de pse tsc msr\n";
    const std::string guest = "processor\t: 0\nflags\t\t: fpu vme hypervisor lahf_lm\n";
    EXPECT_TRUE(AppIdentity::isVirtualMachine(guest, "Dell Inc.", "XPS 13"));
    EXPECT_FALSE(AppIdentity::isVirtualMachine(bare, "Dell Inc.", "XPS 13"));
    EXPECT_FALSE(AppIdentity::isVirtualMachine("flags\t: fpu hypervisorx\n", "", "")) << "whole words only";
    EXPECT_TRUE(AppIdentity::isVirtualMachine(bare, "QEMU", "Standard PC (Q35 + ICH9, 2009)"));
    EXPECT_TRUE(AppIdentity::isVirtualMachine(bare, "innotek GmbH", "VirtualBox"));
    EXPECT_TRUE(AppIdentity::isVirtualMachine(bare, "Microsoft Corporation", "Virtual Machine"));
    EXPECT_FALSE(AppIdentity::isVirtualMachine(bare, "Microsoft Corporation", "Surface Laptop 5"));
    EXPECT_FALSE(AppIdentity::isVirtualMachine(bare, "", ""));
}
