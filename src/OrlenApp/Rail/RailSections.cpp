/*
 * Defines the sidebar's sections with their order, and the styles for showing nested rows,
 * together with the reading of both from stored values. Unknown names are passed over and gaps
 * filled from defaults, so a damaged or outdated setting still gives a usable sidebar.
 */
#include "Rail/RailSections.hpp"
#include "Rail/RailSettings.hpp"

#include <algorithm>

#include "Platform/Defaults.hpp"

namespace orlen {

// The sequence here is also the default order, and a key missing here is dropped from stored
// orders.
const std::vector<RailSections::Section>& RailSections::all() {
    static const std::vector<Section> sections = {
        {"tv", "TV Channels"},          {"music", "Music Channels"}, {"recent", "Recently watched"},
        {"comingsoon", "Coming soon"}, {"library", "Library"},      {"cloud", "Cloud"},
    };
    return sections;
}

std::vector<std::string> RailSections::defaultOrder() {
    std::vector<std::string> out;
    for (auto& s : all()) out.push_back(s.key);
    return out;
}

std::optional<std::string> RailSections::title(const std::string& key) {
    for (auto& s : all())
        if (key == s.key) return std::string(s.title);
    return std::nullopt;
}

// Known stored keys come first, then the missing ones in default order: ["cloud", "x", "tv"] gives
// cloud, tv, music, recent, comingsoon, library.
std::vector<std::string> RailSections::sectionOrder(const std::optional<nlohmann::json>& stored) {
    std::vector<std::string> order;
    // An array with anything but strings reads as no stored order at all.
    if (stored && stored->is_array() &&
        std::all_of(stored->begin(), stored->end(), [](auto& v) { return v.is_string(); })) {
        for (auto& v : *stored)
            if (title(v.template get<std::string>())) order.push_back(v.template get<std::string>());
    }
    for (auto& key : defaultOrder())
        if (std::find(order.begin(), order.end(), key) == order.end()) order.push_back(key);
    return order;
}

std::vector<std::string> RailSections::loadSectionOrder(const Defaults& defaults) {
    return sectionOrder(RailSettings::sectionOrder.value(defaults));
}

const std::vector<NestStyle>& NestStyles::all() {
    static const std::vector<NestStyle> styles = {NestStyle::hairline, NestStyle::chips, NestStyle::disclosure,
                                                  NestStyle::badge, NestStyle::iconsOnly};
    return styles;
}

std::string NestStyles::rawValue(NestStyle style) {
    switch (style) {
    case NestStyle::hairline: return "hairline";
    case NestStyle::chips: return "chips";
    case NestStyle::disclosure: return "disclosure";
    case NestStyle::badge: return "badge";
    case NestStyle::iconsOnly: return "iconsOnly";
    }
    // Reached only by a value outside the enum; the same fallback as in `current`.
    return "disclosure";
}

// Searches all(), so a style must be listed there to be read back from its name.
std::optional<NestStyle> NestStyles::fromRaw(const std::string& raw) {
    for (auto s : all())
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

// The forced name wins if it is a known style; otherwise the preference is tried. Forced "x" with
// preference "chips" gives chips.
NestStyle NestStyles::current(const std::optional<std::string>& forced, const std::optional<std::string>& preference) {
    for (auto& candidate : {forced, preference})
        if (candidate)
            if (auto s = fromRaw(*candidate)) return *s;
    return NestStyle::disclosure;
}

// Only disclosure depends on whether the parent is expanded; the other styles give a fixed answer.
bool NestStyles::listsChildren(NestStyle style, bool parentExpanded) {
    switch (style) {
    case NestStyle::hairline:
    case NestStyle::badge: return true;
    case NestStyle::chips:
    case NestStyle::iconsOnly: return false;
    case NestStyle::disclosure: return parentExpanded;
    }
    return false;
}

}  // namespace orlen
