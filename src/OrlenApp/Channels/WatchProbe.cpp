/*
 * Reads an untrusted-shape JSON answer in steps: read yields an object or nothing, playing tests
 * it, and tick copies its values into a fixed set of keys.
 */
#include "Channels/WatchProbe.hpp"

namespace orlen {

std::optional<nlohmann::json> WatchProbe::read(const std::optional<std::string>& answer) {
    if (!answer) return std::nullopt;
    // With exceptions turned off, malformed text comes back as a discarded value instead of
    // throwing.
    auto value = nlohmann::json::parse(*answer, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

bool WatchProbe::playing(const nlohmann::json& probe) {
    // Each type is checked before get, which would throw on a mismatch; a missing or non-Boolean
    // field therefore reads as not playing.
    auto video = probe.find("video"), paused = probe.find("paused");
    return video != probe.end() && video->is_boolean() && video->get<bool>() && paused != probe.end() &&
           paused->is_boolean() && !paused->get<bool>();
}

nlohmann::json WatchProbe::tick(const Channel& channel, const nlohmann::json& probe) {
    // A missing or wrongly typed text becomes "", and a bad "t" becomes 0, so the tick keeps all
    // its keys whatever the page answered.
    auto text = [&](const char* key) {
        auto it = probe.find(key);
        return it != probe.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto t = probe.find("t");
    double current = t != probe.end() && t->is_number() ? t->get<double>() : 0.0;
    return nlohmann::json{{"channelID", channel.id},
                          {"storeChannelID", channel.storeChannelID()},
                          {"title", text("title")},
                          {"url", text("url")},
                          {"currentTime", current},
                          {"seconds", seconds}};
}

}  // namespace orlen
