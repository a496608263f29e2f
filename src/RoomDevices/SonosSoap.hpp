#pragma once
// The texts of the Sonos conversation that need no network: the SOAP
// envelope of one call, the fixed calls of the transport, volume and topology
// services, XML escaping, the DIDL-Lite record of a track, the readings of
// the answers (the rooms of a zone topology, the transport state, the
// volume), and a loopback address rewritten to one a speaker can fetch.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct SonosSoap {
    // One room: the coordinator of one zone group.
    struct Room {
        std::string name;  // its zone name, entities decoded
        std::string ip;    // dotted decimal, from its description location
        const std::string& id() const { return ip; }
        bool operator==(const Room&) const = default;
    };

    // One call: where it goes and what it carries.
    struct Call {
        std::string path;     // the control path on the speaker
        std::string service;  // the service type
        std::string action;
        std::string arguments;  // the argument elements, no white space between them
    };

    static constexpr std::string_view avTransport = "urn:schemas-upnp-org:service:AVTransport:1";
    static constexpr std::string_view renderingControl = "urn:schemas-upnp-org:service:RenderingControl:1";
    static constexpr std::string_view zoneGroupTopology = "urn:schemas-upnp-org:service:ZoneGroupTopology:1";

    static Call zoneGroupState();
    // `url` and `metadata` as given; both are escaped here.
    static Call setTransportURI(std::string_view url, std::string_view metadata);
    static Call play();
    static Call pause();
    static Call skip(bool forward);
    static Call stop();
    static Call transportInfo();
    static Call positionInfo();
    static Call getVolume();
    // The level clamped to 0...100.
    static Call setVolume(long long level);

    // The whole body of a call (UTF-8, one line).
    static std::string envelope(const Call& call);
    // The SOAPACTION header's value: "\"<service>#<action>\"".
    static std::string soapAction(const Call& call);

    // "&" "<" ">" and the double quote as entities, in that order; the
    // apostrophe stays.
    static std::string escape(std::string_view text);
    // One pass replacing "&lt;" "&gt;" "&quot;" "&apos;" then "&amp;".
    static std::string decodeEntities(std::string_view text);
    // The DIDL-Lite record of one track (one line).
    static std::string didl(std::string_view title, std::string_view url);

    // The rooms of a "GetZoneGroupState" answer, sorted by name (plain byte
    // order, equal names in the answer's order): one per group whose
    // coordinator's description sits at a dotted address on `speakerPort` and
    // is not invisible. The answer is decoded once for its structure; each
    // zone name once more, so an escaped quote inside a name stays in it.
    static std::vector<Room> rooms(std::string_view answer, std::uint16_t speakerPort);
    // The "CurrentTransportState" of a "GetTransportInfo" answer.
    static std::optional<std::string> transportState(std::string_view answer);
    // The "CurrentVolume" of a "GetVolume" answer; none past 64 bits.
    static std::optional<long long> volume(std::string_view answer);

    // `url` with a loopback host ("127.0.0.1", "localhost", "::1", "0.0.0.0")
    // replaced by `lan`, scheme, port, path and query kept; other hosts
    // unchanged. None for a scheme that does not begin "http", no host, or a
    // loopback host without a LAN address.
    static std::optional<std::string> reachableURL(std::string_view url, const std::optional<std::string>& lan);
};

}  // namespace orlen
