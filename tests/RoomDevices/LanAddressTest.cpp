// This computer's LAN address: which interface address the pairing link and
// the speakers are given.
#include <gtest/gtest.h>

#include "RoomDevices/LanAddress.hpp"

namespace orlen {
namespace {

// The rows show that the interface name and flags decide, not the list order: eth1, wlp2s0 and
// enp3s0 win wherever they stand, and a tun interface is the fallback when no such candidate
// qualifies.
TEST(LanAddress, ChoiceTable) {
    using C = LanAddress::Candidate;
    // The index is not checked against the array, so a list must fit Candidate::bytes; the rows
    // pass four numbers.
    auto v4 = [](const char* name, std::initializer_list<int> b, bool up = true) {
        C c;
        c.interface = name;
        c.up = up;
        int i = 0;
        for (int x : b) c.bytes[i++] = static_cast<unsigned char>(x);
        return c;
    };
    // eth0 is a name that other rows accept, so it is v4 = false that has to rule this candidate
    // out.
    C v6;
    v6.interface = "eth0";
    v6.v4 = false;
    struct Row {
        const char* what;
        std::vector<C> list;
        std::optional<std::string> want;
    };
    const Row rows[] = {
        {"link-local skipped, the tunnel is the fallback", {v4("eth0", {169, 254, 3, 4}), v4("tun2", {10, 8, 0, 2})},
         "10.8.0.2"},
        {"a wired address wins over a tunnel listed first",
         {v4("tun2", {10, 8, 0, 2}), v4("eth0", {169, 254, 3, 4}), v4("eth1", {192, 168, 1, 20})}, "192.168.1.20"},
        {"whatever the order",
         {v4("eth1", {192, 168, 1, 20}), v4("eth0", {169, 254, 3, 4}), v4("tun2", {10, 8, 0, 2})}, "192.168.1.20"},
        {"wireless and predictable names count", {v4("virbr0", {192, 168, 122, 1}), v4("wlp2s0", {192, 168, 1, 7})},
         "192.168.1.7"},
        {"enp names count", {v4("docker0", {172, 17, 0, 1}), v4("enp3s0", {10, 0, 0, 5})}, "10.0.0.5"},
        {"a down interface is skipped", {v4("eth0", {192, 168, 1, 2}, false), v4("tun0", {10, 8, 0, 2})}, "10.8.0.2"},
        {"the loopback interface is skipped whatever its address", {v4("lo", {10, 1, 1, 1})}, std::nullopt},
        {"loopback addresses are skipped", {v4("dummy0", {127, 0, 0, 2})}, std::nullopt},
        {"IPv6 never", {v6}, std::nullopt},
        {"nothing qualifies", {}, std::nullopt},
    };
    // EXPECT_EQ lets the later rows run after a mismatch, and the row's text names the one that
    // failed.
    for (const Row& r : rows) EXPECT_EQ(LanAddress::choose(r.list), r.want) << r.what;
}

}  // namespace
}  // namespace orlen
