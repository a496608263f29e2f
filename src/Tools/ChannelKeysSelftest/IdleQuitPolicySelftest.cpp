/*
 * Checks the rules that decide whether an idle app may quit and whether the machine is at home.
 * The signal cases cover use of the app; the place cases compare the router's hardware address
 * with the saved ones. The last part tests how that address is found on Linux: the default route
 * gives the gateway and interface, and the ARP table turns those into a hardware address. All
 * tables are fixed text, so nothing is read from the running system.
 */
#include "ChannelKeysSelftest/IdleQuitPolicySelftest.hpp"

#include <bit>

namespace orlen {

std::vector<std::string> IdleQuitPolicySelftest::selftest() {
    std::vector<std::string> failures;
    struct UseCase {
        const char* label;
        Signals signals;
        bool quit;
    };
    // A signal left out of a row keeps its default, and {} means nothing is in use. The ages, in
    // seconds, lie on both sides of each limit: the remote counts at 180 but not at 660, streaming
    // at 10 but not at 300. Recent input counts only with the app in front, so typing 2 seconds
    // ago in another app does not hold it open. A negative age does not count as recent use.
    const std::vector<UseCase> useCases{
        {"background, nothing live, 15 of 15 min", {}, true},
        {"background, nothing live, 61 of 60 min", {}, true},
        {"in front but untouched for 20 min", {.frontmost = true, .inputAgo = 1200}, true},
        {"remote last used 11 min ago", {.remoteAgo = 660}, true},
        {"a peer stopped streaming 5 min ago", {.servingAgo = 300}, true},
        {"a film playing", {.libraryPlaying = true}, false},
        {"a channel video playing", {.channelWatching = true}, false},
        {"another device streaming 10 s ago", {.servingAgo = 10}, false},
        {"remote used 3 min ago", {.remoteAgo = 180}, false},
        {"driving the TV", {.television = true}, false},
        {"holding the lid-closed setting", {.lidSettingHeld = true}, false},
        {"in front, typed 20 s ago", {.frontmost = true, .inputAgo = 20}, false},
        {"in the background while he types in another app", {.frontmost = false, .inputAgo = 2}, true},
        {"negative ages", {.inputAgo = -5, .remoteAgo = -5, .servingAgo = -5}, true},
    };
    auto word = [](bool quit) { return quit ? "quit" : "stay"; };
    for (const auto& c : useCases) {
        const bool quit = !inUse(c.signals);
        if (quit != c.quit)
            failures.push_back(std::string("IdleQuitPolicy: ") + c.label + " wanted " + word(c.quit) + ", got " + word(quit));
    }

    const std::vector<std::string> homes{"02:00:5e:10:0a:51"};
    struct PlaceCase {
        const char* label;
        std::optional<std::string> router;
        std::vector<std::string> homes;
        Place wanted;
    };
    // Home needs a match with a saved address, regardless of letter case. An unresolved router or
    // an empty list of homes gives away, never home.
    const std::vector<PlaceCase> placeCases{
        {"the home router", "02:00:5e:10:0a:51", homes, Place::home},
        {"the home router with arp's dropped zeros, upper case", "02:00:5E:10:0A:51", homes, Place::home},
        {"a hotel router", "a4:2b:b0:11:22:33", homes, Place::away},
        {"arp could not resolve the router", "(incomplete)", homes, Place::away},
        {"no home saved yet", "02:00:5e:10:0a:51", {}, Place::away},
    };
    for (const auto& c : placeCases) {
        const Place got = place(c.router, c.homes);
        if (got != c.wanted)
            failures.push_back(std::string("IdleQuitPolicy: ") + c.label + " wanted " + name(c.wanted) + ", got " + name(got));
    }
    // Each part is padded to two digits: "2" becomes "02" and "a" becomes "0a".
    if (normalizedMAC("2:0:5e:1:a:51") != "02:00:5e:01:0a:51") failures.emplace_back("IdleQuitPolicy: leading zeros not restored");

    const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // 192.168.1.254 as this machine's kernel prints it.
    const std::string gateway = std::endian::native == std::endian::little ? "FE01A8C0" : "C0A801FE";
    // The first row is the default route, with destination 00000000. The second is the local
    // subnet, which has no gateway and must not be picked.
    const std::string wifi = header + "wlan0\t00000000\t" + gateway + "\t0003\t0\t0\t600\t00000000\t0\t0\t0\n" +
                             "wlan0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n";
    const auto route = parseProcRoute(wifi);
    // The test for an empty result comes first, because the fields may be read only when a route
    // was found.
    if (!route || route->gateway != "192.168.1.254" || route->interface != "wlan0")
        failures.emplace_back("IdleQuitPolicy: route on Wi-Fi not read");
    // The tunnel holds the default route with metric 0, ahead of Wi-Fi at 600. The answer must be
    // no route at all, not the Wi-Fi router behind it.
    if (parseProcRoute(header + "tun0\t00000000\t0100050A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n" +
                       "wlan0\t00000000\t" + gateway + "\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"))
        failures.emplace_back("IdleQuitPolicy: a VPN tunnel read as a router");
    if (parseProcRoute(header + "wlan0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"))
        failures.emplace_back("IdleQuitPolicy: no route read as a router");
    // The last character is not a hex digit, so the whole gateway is rejected instead of the seven
    // good digits being used.
    if (parseProcRoute(header + "wlan0\t00000000\tFE01A8CZ\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"))
        failures.emplace_back("IdleQuitPolicy: a gateway of bad hex read as a router");

    const std::string arpHeader = "IP address       HW type     Flags       HW address            Mask     Device\n";
    // An empty result also differs from the wanted string, so a row that was not found is reported
    // without being dereferenced.
    if (parseProcArp(arpHeader + "192.168.1.254    0x1         0x2         02:00:5e:10:0a:51     *        wlan0\n",
                     "192.168.1.254", "wlan0") != "02:00:5e:10:0a:51")
        failures.emplace_back("IdleQuitPolicy: arp line not read");
    // Flags 0x0 marks an entry the kernel has not resolved. Its all-zero address is a placeholder
    // and must not be returned.
    if (parseProcArp(arpHeader + "192.168.1.254    0x1         0x0         00:00:00:00:00:00     *        wlan0\n",
                     "192.168.1.254", "wlan0"))
        failures.emplace_back("IdleQuitPolicy: arp (incomplete) read as an address");
    // The table holds another host on the same interface, so matching the device alone would
    // return the wrong address.
    if (parseProcArp(arpHeader + "192.168.1.7      0x1         0x2         a4:2b:b0:11:22:33     *        wlan0\n",
                     "192.168.1.254", "wlan0"))
        failures.emplace_back("IdleQuitPolicy: arp no-entry read as an address");
    return failures;
}

}  // namespace orlen
