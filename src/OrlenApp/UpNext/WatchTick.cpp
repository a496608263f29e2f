/*
 * Turns an untyped JSON message into a WatchTick, or into nothing as soon as a required member is
 * missing or has the wrong type.
 */
#include "UpNext/WatchTick.hpp"

namespace orlen {

namespace {

std::optional<std::string> textMember(const nlohmann::json& info, const char* key) {
    auto it = info.find(key);
    if (it == info.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::optional<WatchTick> WatchTick::read(const nlohmann::json& userInfo, const ChannelOf& channelOf) {
    if (!userInfo.is_object()) return std::nullopt;
    auto pageChannel = textMember(userInfo, "channelID");
    auto id = textMember(userInfo, "storeChannelID");
    if (!id) id = pageChannel;
    if (!id) return std::nullopt;
    auto channel = channelOf(*id);
    // A store id that channelOf does not know falls back to the page's own id.
    if (!channel && pageChannel) channel = channelOf(*pageChannel);
    if (!channel) return std::nullopt;
    auto title = textMember(userInfo, "title");
    auto url = textMember(userInfo, "url");
    auto seconds = userInfo.find("seconds");
    // Whole and fractional numbers both pass; a number written as a string does not.
    if (!title || !url || seconds == userInfo.end() || !seconds->is_number()) return std::nullopt;
    return WatchTick{std::move(*channel), std::move(*title), std::move(*url), seconds->get<double>()};
}

}  // namespace orlen
