#pragma once
// One SSDP search for Sonos zone players: the M-SEARCH datagram sent twice
// from an IPv4 UDP socket of its own (broadcast allowed, no port of its own,
// no multicast option: the system's default interface and time-to-live), then
// every answer until the deadline, each receive waiting at most 1 s. Only the
// senders count: an answer is never read, and an address counts once however
// often it answers. Blocking: run it on a worker thread, never the main loop.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct SsdpSearch {
    // Where the search goes: the SSDP group, or a loopback responder in tests.
    struct Destination {
        std::string address = "239.255.255.250";
        std::uint16_t port = 1900;
    };

    // The 126 bytes sent: five CRLF lines and an empty one, no NUL.
    static constexpr std::string_view request =
        "M-SEARCH * HTTP/1.1\r\n"
        "HOST: 239.255.255.250:1900\r\n"
        "MAN: \"ssdp:discover\"\r\n"
        "MX: 1\r\n"
        "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
        "\r\n";

    // The responders' addresses in dotted decimal, sorted as text. Empty when
    // the socket cannot be made or the destination is no IPv4 address; a
    // time-out of 0 or less sends and receives nothing back. `abandon`, when
    // given and set, ends the wait at the next receive.
    static std::vector<std::string> run(const Destination& to, double timeout,
                                        const std::atomic<bool>* abandon = nullptr);
};

}  // namespace orlen
