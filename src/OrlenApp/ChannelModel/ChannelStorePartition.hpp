#pragma once
// The name of each channel's persistent website data store: a random UUID per
// store channel id, made on first use and kept in the preferences
// ("orlen.channel.store.<id>"), with a separate set ("orlen.channel.store.verify.<id>")
// for verification instances so scripted runs never touch the user's sign-ins.
#include <optional>
#include <string>

#include "Platform/Defaults.hpp"

namespace orlen {

struct ChannelStorePartition {
    static constexpr const char* prefix = "orlen.channel.store.";

    // `verifyStores`: the verification instances' set (ChannelModelVerify::verifyStores).
    static std::string key(const std::string& storeChannelID, bool verifyStores);
    // The store's UUID in upper-case text form, made and stored when the
    // preference is missing or is no UUID.
    static std::string identifier(const std::string& storeChannelID, bool verifyStores, Defaults& defaults);

    // The canonical (upper-case) form of a UUID text, or nullopt.
    static std::optional<std::string> parseUUID(const std::string& text);
    static std::string randomUUID();
};

}  // namespace orlen
