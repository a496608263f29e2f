#pragma once
// The networks this machine's interfaces are on: each address with its prefix
// length, IPv4 and IPv6.
#include <array>
#include <cstdint>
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
    // The name of the interface with this index ("eth0"); empty when none.
    static std::string nameOf(int index);
};

}  // namespace orlen
