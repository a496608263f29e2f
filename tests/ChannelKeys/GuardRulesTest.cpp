// The battery guard's and idle quit's rules beyond their self-tests: levels,
// the decision's edges, the use order and the kernel table readers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "ChannelKeys/BatteryGuardPolicy.hpp"
#include "ChannelKeysSelftest/BatteryGuardPolicySelftest.hpp"
#include "ChannelKeys/IdleQuitPolicy.hpp"
#include "ChannelKeysSelftest/IdleQuitPolicySelftest.hpp"

namespace orlen {
namespace {

using Action = BatteryGuardPolicy::Action;
using Reading = BatteryGuardPolicy::Reading;
using Memory = BatteryGuardPolicy::Memory;
using Place = IdleQuitPolicy::Place;
using Signals = IdleQuitPolicy::Signals;

}  // namespace

// gtest finds PrintTo through the namespace of the printed type. These two therefore sit in orlen
// itself; inside the unnamed namespace that lookup would miss them and failures would show raw
// bytes.
void PrintTo(const IdleQuitPolicy::Route& r, std::ostream* os) { *os << r.gateway << " on " << r.interface; }
void PrintTo(const BatteryGuardPolicy::Action& a, std::ostream* os) { *os << a.describe(); }

namespace {

TEST(GuardRules, SelftestsHold) {
    EXPECT_EQ(BatteryGuardPolicySelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(IdleQuitPolicySelftest::selftest(), std::vector<std::string>{});
}

TEST(GuardRules, LevelsAreClampedAndKeptApart) {
    // Unset levels are 20 and 10. The warning is clamped to 10..50 and the floor to 5..40, then
    // the floor is kept at least 5 below the warning. So 12/10 gives 12/7, and 10/40 gives 10/5.
    struct Case {
        std::optional<int> warn, floor;
        int wantWarn, wantFloor;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt, 20, 10},
                                           {12, 10, 12, 7},
                                           {60, 45, 50, 40},
                                           {5, 1, 10, 5},
                                           {10, 40, 10, 5},
                                           {std::nullopt, 30, 20, 15}})
        EXPECT_EQ(BatteryGuardPolicy::levels(c.warn, c.floor), std::make_pair(c.wantWarn, c.wantFloor))
            << c.warn.value_or(-1) << "/" << c.floor.value_or(-1);
}

// Runs readings (percent, on battery, seconds) with television and guard on.
std::vector<Action> run(const std::vector<std::tuple<std::optional<int>, bool, double>>& steps, Memory& memory,
                        int warn = 20, int floor = 10) {
    // The caller owns the memory and each decision updates it, so a second run with the same
    // memory continues where the first one ended.
    std::vector<Action> out;
    for (const auto& [percent, onBattery, at] : steps) {
        std::optional<Reading> reading;
        // Without a percentage there is no reading at all, and the step's battery flag is ignored.
        if (percent) reading = Reading{*percent, onBattery};
        // Times are offsets from 1000, so a step at 0 does not hand decide a clock of zero.
        out.push_back(BatteryGuardPolicy::decide(true, true, reading, warn, floor, memory, 1000 + at));
    }
    return out;
}

TEST(GuardRules, DecisionEdges) {
    Memory memory;
    // The warning comes at the level itself, not only below it.
    EXPECT_EQ(run({{20, true, 0}, {std::nullopt, true, 10}}, memory), (std::vector{Action::warn(20), Action::none()}));
    EXPECT_TRUE(memory.warned) << "a missing reading keeps the memory";
    // Leaving the battery takes the warning back once. The second identical reading finds nothing
    // left to clear.
    EXPECT_EQ(run({{20, false, 20}, {20, false, 30}}, memory), (std::vector{Action::clear(), Action::none()}));

    memory = {};
    run({{18, true, 0}}, memory);
    // Turning the first switch off clears a standing warning although the battery is still low.
    // The next call, with the other switch off, returns none because that warning is already gone.
    EXPECT_EQ(BatteryGuardPolicy::decide(false, true, Reading{18, true}, 20, 10, memory, 1010), Action::clear());
    EXPECT_EQ(BatteryGuardPolicy::decide(true, false, Reading{18, true}, 20, 10, memory, 1020), Action::none());

    memory = {};
    // At the floor the first answer is a warning, and sleep follows 60 seconds later. If the
    // machine is still running, sleep is asked for again 90 seconds after that: 60 + 90 = 150, so
    // 149 is still quiet.
    EXPECT_EQ(run({{10, true, 0}, {10, true, 59}, {10, true, 60}, {10, true, 149}, {10, true, 150}}, memory),
              (std::vector{Action::warn(10), Action::none(), Action::sleep(10), Action::none(), Action::sleep(10)}));
    // Back above the floor and sinking again: a new floor warning and a new grace.
    EXPECT_EQ(run({{12, true, 160}, {9, true, 170}, {9, true, 200}, {9, true, 230}}, memory),
              (std::vector{Action::none(), Action::warn(9), Action::none(), Action::sleep(9)}));

    memory = {};
    // The warning is cleared only 3 points above its level, at 23 for a level of 20. A charge
    // wavering between 20 and 22 thus does not warn and clear in turn.
    EXPECT_EQ(run({{20, true, 0}, {21, true, 10}, {22, true, 20}, {23, true, 30}}, memory),
              (std::vector{Action::warn(20), Action::none(), Action::none(), Action::clear()}));

    // Raw stored numbers give the same answers as the levels they stand for.
    Memory raw, clean;
    // 60/45 becomes 50/40. The raw pair goes straight to decide below, which must reach the same
    // levels by itself.
    const auto [w, f] = BatteryGuardPolicy::levels(60, 45);
    EXPECT_EQ(run({{50, true, 0}, {40, true, 10}, {40, true, 80}}, raw, 60, 45),
              run({{50, true, 0}, {40, true, 10}, {40, true, 80}}, clean, w, f));
}

TEST(GuardRules, MinutesAndUse) {
    // The place picks the setting: the second argument at home, the third away. An unset value and
    // the value 45 both give 15, while 0 and 60 are returned as they are.
    EXPECT_EQ(IdleQuitPolicy::minutes(Place::away, 30, std::nullopt), 15);
    EXPECT_EQ(IdleQuitPolicy::minutes(Place::home, 45, 60), 15);
    EXPECT_EQ(IdleQuitPolicy::minutes(Place::home, 0, 60), 0);
    EXPECT_EQ(IdleQuitPolicy::minutes(Place::away, 0, 60), 60);

    // When several signals hold, only one reason is returned, and playback comes before
    // television.
    EXPECT_EQ(IdleQuitPolicy::inUse({.libraryPlaying = true, .television = true}), "something is playing");
    // The limit of 600 seconds is inclusive; one second more and the remote no longer counts.
    EXPECT_EQ(IdleQuitPolicy::inUse({.remoteAgo = 600}), "the phone remote was used 10 min ago");
    EXPECT_EQ(IdleQuitPolicy::inUse({.remoteAgo = 601}), std::nullopt);
    EXPECT_EQ(IdleQuitPolicy::inUse({.frontmost = true, .inputAgo = 60}), "it is in front and in use");

    // Minutes are compared in seconds and the limit is inclusive: 15 * 60 = 900. Zero minutes
    // turns quitting off however long the idle time, and a signal of use blocks it in the same
    // way.
    EXPECT_FALSE(IdleQuitPolicy::shouldQuit(15, 899, {}));
    EXPECT_TRUE(IdleQuitPolicy::shouldQuit(15, 900, {}));
    EXPECT_FALSE(IdleQuitPolicy::shouldQuit(0, 1e9, {}));
    EXPECT_FALSE(IdleQuitPolicy::shouldQuit(15, 1e9, {.television = true}));
}

TEST(GuardRules, HardwareAddresses) {
    // Spaces and tabs are trimmed and letters lowered. A newline is not trimmed, as one of the bad
    // addresses below shows.
    EXPECT_EQ(IdleQuitPolicy::normalizedMAC(" 02:00:5E:10:0A:51\t"), "02:00:5e:10:0a:51");
    // There must be six groups of one or two hex digits: too few, an empty group, three digits or
    // a "g" each reject the whole address.
    for (const char* bad : {"02:00:5e:10:0a", "02:00::10:0a:51", "02:00:5e:10:0a:511", "02:00:5e:10:0a:5g",
                            "02:00:5e:10:0a:51\n", "", "(incomplete)"})
        EXPECT_EQ(IdleQuitPolicy::normalizedMAC(bad), std::nullopt) << bad;
    // Groups may lack their leading zero, so "2:0:5e:10:a:51" is the same router. An unreadable
    // entry in the list is skipped and does not hide the good one after it.
    EXPECT_EQ(IdleQuitPolicy::place("02:00:5e:10:0a:51", {"junk", "2:0:5e:10:a:51"}), Place::home);
}

// One row of /proc/net/route; `gateway` as dotted text.
std::string routeRow(const std::string& iface, const std::string& gateway, const char* flags = "0003", int metric = 100,
                     const char* destination = "00000000", const char* mask = "00000000") {
    unsigned a, b, c, d;
    std::sscanf(gateway.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    const unsigned printed = std::endian::native == std::endian::little ? (d << 24 | c << 16 | b << 8 | a)
                                                                        : (a << 24 | b << 16 | c << 8 | d);
    // Eight hex digits and the terminating zero.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", printed);
    // The fields follow the header's order. The default flags 0003 mean that the route is up and
    // goes through a gateway.
    return iface + "\t" + destination + "\t" + hex + "\t" + flags + "\t0\t0\t" + std::to_string(metric) + "\t" + mask +
           "\t0\t0\t0\n";
}

TEST(GuardRules, DefaultRouteFromTheKernelTable) {
    const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    using Route = IdleQuitPolicy::Route;
    // The winning row comes second, so taking the first default route would fail here.
    EXPECT_EQ(IdleQuitPolicy::parseProcRoute(header + routeRow("wlan0", "192.168.1.254", "0003", 600) +
                                             routeRow("eth0", "10.0.0.1", "0003", 100)),
              (Route{"10.0.0.1", "eth0"}))
        << "the lowest metric wins";
    // 0001 is up without the gateway bit, so the address in the row is not a router to use.
    EXPECT_EQ(IdleQuitPolicy::parseProcRoute(header + routeRow("eth0", "10.0.0.1", "0001", 100)), std::nullopt)
        << "no gateway flag";
    EXPECT_EQ(IdleQuitPolicy::parseProcRoute(header + routeRow("eth0", "10.0.0.1", "0003", 100, "0000A8C0")), std::nullopt)
        << "not the default destination";
    // A destination of zero is not enough; the mask must be zero as well for the route to cover
    // everything.
    EXPECT_EQ(IdleQuitPolicy::parseProcRoute(header + routeRow("eth0", "10.0.0.1", "0003", 100, "00000000", "00FFFFFF")),
              std::nullopt)
        << "a mask";
    // The tunnel has the lowest metric, so it is the default route. The answer is then empty; it
    // does not fall back to the Wi-Fi row, whose router is not the one in use.
    for (const char* tunnel : {"tun0", "tap1", "wg0", "ppp0", "utun3", "ipsec0"})
        EXPECT_EQ(IdleQuitPolicy::parseProcRoute(header + routeRow(tunnel, "10.5.0.1", "0003", 0) +
                                                 routeRow("wlan0", "192.168.1.254", "0003", 600)),
                  std::nullopt)
            << tunnel;
    // A row that does not read is passed over; the good one still counts.
    EXPECT_EQ(IdleQuitPolicy::parseProcRoute(header + "eth0\t00000000\t0100000G\t0003\t0\t0\t0\t00000000\t0\t0\t0\n" +
                                             "eth1\t00000000\t01000\t0003\t0\t0\t0\t00000000\n" +
                                             routeRow("wlan0", "192.168.1.254", "0003", 600)),
              (Route{"192.168.1.254", "wlan0"}));
    // An empty table and one with only its header both give no route.
    EXPECT_EQ(IdleQuitPolicy::parseProcRoute(""), std::nullopt);
    EXPECT_EQ(IdleQuitPolicy::parseProcRoute(header), std::nullopt);
}

TEST(GuardRules, RouterAddressFromTheNeighbourTable) {
    const std::string arp =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.1.254    0x1         0x2         02:00:5E:10:0A:51     *        wlan0\n"
        "192.168.1.254    0x1         0x2         a4:2b:b0:11:22:33     *        eth0\n"
        "192.168.1.9      0x1         0x2         00:00:00:00:00:00     *        wlan0\n"
        "192.168.1.8      0x1         0x0         00:00:00:00:00:00     *        wlan0\n"
        "192.168.1.7      0x1         0x6         b4:2b:b0:11:22:33     *        wlan0\n"
        "192.168.1.6      0x1         2           c4:2b:b0:11:22:33     *        wlan0\n";
    EXPECT_EQ(IdleQuitPolicy::parseProcArp(arp, "192.168.1.254", "wlan0"), "02:00:5e:10:0a:51");
    EXPECT_EQ(IdleQuitPolicy::parseProcArp(arp, "192.168.1.254", "eth0"), "a4:2b:b0:11:22:33");
    // This row is marked complete by 0x2, so the zero address has to be rejected separately from
    // the flags.
    EXPECT_EQ(IdleQuitPolicy::parseProcArp(arp, "192.168.1.9", "wlan0"), std::nullopt) << "an all-zero address";
    EXPECT_EQ(IdleQuitPolicy::parseProcArp(arp, "192.168.1.8", "wlan0"), std::nullopt) << "incomplete";
    // The flags are tested by bit: 0x6 is 0x2 plus the permanent bit 0x4 and still counts as
    // complete, while 0x0 does not.
    EXPECT_EQ(IdleQuitPolicy::parseProcArp(arp, "192.168.1.7", "wlan0"), "b4:2b:b0:11:22:33") << "permanent";
    EXPECT_EQ(IdleQuitPolicy::parseProcArp(arp, "192.168.1.6", "wlan0"), std::nullopt) << "flags without 0x";
    EXPECT_EQ(IdleQuitPolicy::parseProcArp(arp, "192.168.1.25", "wlan0"), std::nullopt) << "a prefix of another address";
}

}  // namespace
}  // namespace orlen
