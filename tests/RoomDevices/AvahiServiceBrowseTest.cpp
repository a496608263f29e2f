// The Apple TVs' browse through avahi-daemon: in a network namespace of the
// test's own (netns/appletv-netns) with four published services, and with no
// daemon to reach.
#include <gtest/gtest.h>

#include "ChannelKeys/DeviceRemotePolicy.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "RoomDevices/AvahiServiceBrowse.hpp"
#include "support/EnvScope.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

namespace orlen::avahi_browse_test {
namespace {

TEST(AvahiServiceBrowse, FindsTheServicesAndTheHubKeepsTheAppleTVs) {
    auto script = test::sourceDir() / "tests" / "RoomDevices" / "netns" / "appletv-netns";
    auto probe = test::binaryDir() / "tests" / "appletv_probe";
    auto r = test::run({script.string(), probe.string()}, {}, 120);
    // 77 is the customary exit status for a skipped test; anything else but 0 is a failure.
    if (r.status == 77) GTEST_SKIP() << "no network namespaces here: " << r.out;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    using DeviceRemotePolicy = orlen::DeviceRemotePolicy;
    std::vector<std::pair<std::string, std::string>> tvs = {
        {DeviceRemotePolicy::mintId("appleTV", "Bedroom"), "Bedroom"},
        {DeviceRemotePolicy::mintId("appleTV", "Living Room"), "Living Room"}};
    // Pairs compare by their first member, so the expected lines follow the minted ids and not the
    // names.
    std::sort(tvs.begin(), tvs.end());
    // All four services are found, but only the two AppleTV models go on to the hub's list.
    // Bedroom's model begins with a space and still counts; a service without a model prints
    // "none".
    std::string want =
        "found Bedroom model= AppleTV5,3\n"
        "found Living Room model=AppleTV11,1\n"
        "found Plain model=none\n"
        "found Study Mac model=Macmini9,1\n";
    for (const auto& [id, name] : tvs) want += "appleTV " + id + " " + name + "\n";
    want += "done\n";
    EXPECT_EQ(r.out, want);
}

TEST(AvahiServiceBrowse, WithoutTheDaemonOneLineAndNothingFound) {
    auto folder = test::freshFolder("no-avahi-daemon");
    // The folder is new and holds no socket, so connecting to the system bus at this address
    // fails.
    const std::string nowhere = "unix:path=" + (folder / "no-bus").string();
    test::EnvScope bus("DBUS_SYSTEM_BUS_ADDRESS", nowhere.c_str());
    std::vector<std::string> lines;
    Log::setSink([](std::string_view line, void* c) { static_cast<std::vector<std::string>*>(c)->emplace_back(line); },
                 &lines);
    int changes = 0;
    {
        // The inner scope ends the browse while the sink is still set, so lines logged during its
        // destruction would be counted as well.
        AvahiServiceBrowse browse(DeviceHub::appleTVService);
        browse.start([&](std::vector<ServiceBrowse::Found>) { ++changes; });
        browse.start([&](std::vector<ServiceBrowse::Found>) { ++changes; });  // once only
        // Lets a posted callback run, so that zero changes means none was sent and not that one is
        // still waiting.
        EXPECT_TRUE(test::drainPosted());
    }
    Log::setSink(nullptr, nullptr);
    EXPECT_EQ(changes, 0);
    // One line although start was called twice: the second call does not try the bus again.
    ASSERT_EQ(lines.size(), 1u);
    // The text in the brackets is the reason for the failure and is left open.
    EXPECT_TRUE(lines[0].starts_with("device hub: avahi-daemon cannot be reached (")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("): no Apple TV is listed")) << lines[0];
}

}  // namespace
}  // namespace orlen::avahi_browse_test
