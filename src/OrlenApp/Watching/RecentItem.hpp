#pragma once
// One title of the Recently watched history.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orlen {

struct RecentItem {
    std::string channelID;  // the channel whose page reported the title
    std::string title;      // the tidied title, never the raw page title
    std::string url;        // the page address as reported, kept as text
    double at = 0;          // when last noted, seconds since 1970 (UTC)

    bool operator==(const RecentItem&) const = default;

    // The identity of an entry: channelID, "|", the title in lower case.
    std::string id() const;

    // Seconds from 1970 to 2001-01-01 00:00:00 UTC: "at" is stored counted
    // from 2001, as the history file has always held it.
    static constexpr double kStoredEpochOffset = 978307200.0;

    // {"channelID", "title", "url", "at"} with "at" in seconds since 2001.
    nlohmann::json toJson() const;
    // All four keys required, with their types (any JSON number for "at");
    // other keys are ignored. nullopt otherwise.
    static std::optional<RecentItem> fromJson(const nlohmann::json& object);
};

}  // namespace orlen
