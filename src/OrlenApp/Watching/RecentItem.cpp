/*
 * Converts history entries to and from JSON and forms the id by which repeats are recognised.
 * Times count from 1970 in memory and from 2001 in storage, so toJson() subtracts what fromJson()
 * adds: 978307260 is stored as 60.
 */
#include "Watching/RecentItem.hpp"

#include <cmath>

#include "Watching/RecentText.hpp"

namespace orlen {

// Address and time stay out, so a title seen again on the same channel keeps its id.
std::string RecentItem::id() const { return channelID + "|" + RecentText::lower(title); }

nlohmann::json RecentItem::toJson() const {
    return nlohmann::json{{"channelID", channelID}, {"title", title}, {"url", url}, {"at", at - kStoredEpochOffset}};
}

std::optional<RecentItem> RecentItem::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    auto text = [&](const char* key) -> const nlohmann::json* {
        auto it = object.find(key);
        return it != object.end() && it->is_string() ? &*it : nullptr;
    };
    const nlohmann::json *channel = text("channelID"), *title = text("title"), *url = text("url");
    auto at = object.find("at");
    if (!channel || !title || !url || at == object.end() || !at->is_number()) return std::nullopt;
    const double stored = at->get<double>();
    if (!std::isfinite(stored)) return std::nullopt;
    return RecentItem{channel->get<std::string>(), title->get<std::string>(), url->get<std::string>(),
                      stored + kStoredEpochOffset};
}

}  // namespace orlen
