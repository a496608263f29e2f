#include "ChannelModel/ChannelStorePartition.hpp"

#include <mutex>

#include "Core/Uuid.hpp"

namespace orlen {

std::string ChannelStorePartition::key(const std::string& storeChannelID, bool verifyStores) {
    return std::string(prefix) + (verifyStores ? "verify." : "") + storeChannelID;
}

std::optional<std::string> ChannelStorePartition::parseUUID(const std::string& text) {
    auto uuid = Uuid::parse(text);
    if (!uuid) return std::nullopt;
    return uuid->text();
}

std::string ChannelStorePartition::randomUUID() { return Uuid::random().text(); }

std::string ChannelStorePartition::identifier(const std::string& storeChannelID, bool verifyStores,
                                              Defaults& defaults) {
    // One lock for the read and the first write, so two first calls for one
    // store cannot store two different names.
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::string k = key(storeChannelID, verifyStores);
    if (auto stored = defaults.string(k))
        if (auto uuid = parseUUID(*stored)) return *uuid;
    std::string made = randomUUID();
    defaults.set(k, made);
    return made;
}

}  // namespace orlen
