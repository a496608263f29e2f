// Hook 17 with the default configuration, its search on the real SSDP group
// address: inside a network namespace the test makes, where the group is
// routed over the namespace's own loopback interface and a fake speaker has
// joined it. No datagram leaves the namespace.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestEnv.hpp"

namespace orlen {
namespace {

TEST(SonosNamespace, HookSeventeenReportsTheSpeakerJoinedToTheGroup) {
    auto probe = test::binaryDir() / "tests" / "sonos_probe";
    auto folder = test::freshFolder("sonos-netns");
    std::filesystem::path unshare;
    for (const char* at : {"/usr/bin/unshare", "/bin/unshare"})
        if (std::filesystem::exists(at)) unshare = at;
    if (unshare.empty()) GTEST_SKIP() << "no unshare here";
    const std::string setup =
        "PATH=\"$PATH:/usr/sbin:/sbin\"; ip link set lo up multicast on && ip route add 239.0.0.0/8 dev lo "
        "|| exit 77; exec \"$0\" \"$1\"";
    auto r = test::run({unshare.string(), "-rn", "/bin/sh", "-c", setup, probe.string(), folder.string()}, {}, 120);
    if (r.status == 77 || (r.status != 0 && r.err.find("unshare") != std::string::npos))
        GTEST_SKIP() << "no network namespace here: " << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out,
              "discovered=1 (127.0.0.1)\n"
              "rooms=1\n"
              "  Living Room @ 127.0.0.1  transport=PLAYING  volume=42\n"
              "state=done\n");
}

}  // namespace
}  // namespace orlen
