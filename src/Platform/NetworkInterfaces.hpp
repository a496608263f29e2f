#pragma once
// The networks this machine's interfaces are on: each address with its prefix
// length, IPv4 and IPv6.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct NetworkInterfaces {
    struct Prefix {
        bool v6 = false;
        std::array<std::uint8_t, 16> address{};  // IPv4 in the first four bytes
        unsigned length = 0;                     // prefix length in bits
        std::string interface;
    };
    // Every address of every interface that is up; empty when none can be read.
    static std::vector<Prefix> onLink();
    // One address of one interface as the enumeration gives it, with the
    // interface's state and whether it sits on hardware.
    struct Address {
        std::string interface;
        bool up = false;
        bool loopback = false;
        bool v4 = false;
        // The numeric text of the address ("192.168.1.20"); empty when it
        // could not be written.
        std::string text;
        // The interface has a device behind it (/sys/class/net/<name>/device):
        // a network card or a Wi-Fi adapter, not a bridge, tunnel or veth.
        bool physical = false;
    };
    // Every address of every interface, up or not, in the system's order;
    // none when the enumeration fails.
    static std::optional<std::vector<Address>> addresses();
    // Whether the interface named so has a device behind it.
    static bool isPhysical(const std::string& name);

    // The name of the interface with this index ("eth0"); empty when none.
    static std::string nameOf(int index);
};

}  // namespace orlen
