#pragma once
// The sidebar's six sections and the order the user dragged them into.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orlen {

class Defaults;

struct RailSections {
    struct Section {
        const char* key;
        const char* title;  // the name in the set of collapsed sections
    };
    // "tv", "music", "recent", "comingsoon", "library", "cloud", in their default order.
    static const std::vector<Section>& all();
    static std::vector<std::string> defaultOrder();
    static std::optional<std::string> title(const std::string& key);

    // The order is stored as RailSettings::sectionOrder.

    // The stored entries that name a section (repeats kept), then every section
    // they leave out, in the default order.
    static std::vector<std::string> sectionOrder(const std::optional<nlohmann::json>& stored);
    // The order the sidebar starts with, from the preferences.
    static std::vector<std::string> loadSectionOrder(const Defaults& defaults);
};

// How the channels nested under a hub are drawn in the sidebar.
enum class NestStyle { hairline, chips, disclosure, badge, iconsOnly };

struct NestStyles {
    static const std::vector<NestStyle>& all();
    static std::string rawValue(NestStyle style);
    static std::optional<NestStyle> fromRaw(const std::string& raw);
    // The forced style when it names one, else the preference when it does,
    // else disclosure.
    static NestStyle current(const std::optional<std::string>& forced, const std::optional<std::string>& preference);
    // Whether the children of a hub are rows of their own (and so walked).
    static bool listsChildren(NestStyle style, bool parentExpanded);
};

}  // namespace orlen
