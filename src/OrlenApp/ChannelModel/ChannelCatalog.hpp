#pragma once
// The 34 built-in channels in their fixed order, and the lookup of a channel by
// id across them and the user's sites.
//
// The start hosts are data: each service's origin comes from a host table whose
// defaults are the services' public web hosts; a catalogue made with other
// origins (a test's loopback servers) has the same channels at those hosts.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ChannelModel/Channel.hpp"
#include "Platform/Defaults.hpp"

namespace orlen {

struct ChannelCatalog {
    // Host key ("netflix", "amazon", "youtube", ...) to origin
    // ("https://www.netflix.com", no trailing "/").
    using HostTable = std::map<std::string, std::string>;

    static const HostTable& defaultHosts();

    // The note of every service whose films and shows are protected (DRM):
    // this engine carries no module for them, so the channel screen offers the
    // desktop browser instead.
    static constexpr const char* protectedNote =
        "Its films and shows are protected and can't play here. Choose Open in Browser to watch them in your "
        "desktop browser.";

    // The catalogue made with a given host table (every key of the defaults).
    static std::vector<Channel> make(const HostTable& hosts);
    // The catalogue on the default hosts, made once on first use.
    static const std::vector<Channel>& builtin();

    // The first channel with exactly this id among the built-ins, then the
    // user's sites (read afresh).
    static std::optional<Channel> channel(const std::string& id, const Defaults& defaults);
};

// The persistent website data store of a channel: its store channel id's UUID.
struct ChannelStores {
    // Made and kept in `defaults` the first time; `verifyStores` names a test
    // instance's own partition (ChannelModelVerify::verifyStores).
    static std::string identifier(const Channel& channel, bool verifyStores, Defaults& defaults);
};

}  // namespace orlen
