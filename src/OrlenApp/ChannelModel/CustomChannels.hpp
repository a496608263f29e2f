#pragma once
// The user's own sites, kept as small string records under
// "orlen.channel.custom" ({"id", "name", "url", "hex", "parent"}), and the
// per-channel ad-and-tracker blocking switch under "orlen.channel.blocking".
//
// Records are read one by one: a malformed record is left out of `all` but
// written back unchanged by `add` and `remove`, so one bad record never costs
// the user the others. A stored value that is not a list at all is kept under
// "orlen.channel.custom.unreadable" before it is replaced.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelKeys/UrlParts.hpp"
#include "ChannelModel/Channel.hpp"
#include "Platform/Defaults.hpp"

namespace orlen {

struct CustomChannels {
    // The sites are stored as ChannelModelSettings::customChannels.
    static constexpr std::uint32_t defaultHex = 0x2C2C2E;

    // The site address for typed text, or nullopt when it names no site.
    static std::optional<UrlParts> normalize(std::string_view typed);

    // Stores a new record and answers its channel. Duplicate addresses are
    // allowed; ids never repeat.
    static Channel add(const std::string& name, const UrlParts& url, std::uint32_t hex,
                       const std::optional<std::string>& parent, Defaults& defaults);

    // The channels of the readable records, in stored order.
    static std::vector<Channel> all(const Defaults& defaults);

    // Deletes every readable record with this id (the list is written back even
    // when none matched).
    static void remove(const std::string& id, Defaults& defaults);

    // The channel of one record, or nullopt for a malformed record.
    static std::optional<Channel> channelFrom(const nlohmann::json& record);
    // "2c2c2e", "fff": lower-case hexadecimal without leading zeros.
    static std::string hexText(std::uint32_t hex);
    // An unsigned 32-bit hexadecimal number with an optional sign, else nullopt.
    static std::optional<std::uint32_t> parseHex(const std::string& text);
};

struct ChannelBlocking {
    // Stored as ChannelModelSettings::channelBlocking.

    // The stored choice for the channel, else its default.
    static bool isOn(const Channel& channel, const Defaults& defaults);
    // nullopt removes the choice (the default applies again). Entries that are
    // not Booleans are written back as they were.
    static void set(const Channel& channel, std::optional<bool> on, Defaults& defaults);
};

}  // namespace orlen
