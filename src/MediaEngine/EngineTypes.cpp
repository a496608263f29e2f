/*
 * Turns libmpv's node trees into plain lists of tracks, chapters and audio devices. Each parser
 * yields an empty list when the property is absent or isn't a list, and reads members through one
 * helper that treats a wrong type like a missing member. What counts as a usable entry differs
 * between the three.
 */
#include "MediaEngine/EngineTypes.hpp"

#include <cmath>

namespace orlen {

// 720 x 576 with a pixel aspect of 16/15 is shown as 768 x 576, and as 576 x 768 when rotated by
// 90.
std::optional<std::pair<std::int64_t, std::int64_t>> Track::displaySize() const {
    if (!width || !height) return std::nullopt;
    if (*width < 1 || *width > 65536 || *height < 1 || *height > 65536) return std::nullopt;
    double factor = 1;
    // An implausible aspect, NaN included, falls back to square pixels instead of dropping the
    // size.
    if (pixelAspect && std::isfinite(*pixelAspect) && *pixelAspect >= 0.1 && *pixelAspect <= 10) factor = *pixelAspect;
    double shown = std::round(static_cast<double>(*width) * factor);
    // The bounds are needed again after stretching: 1 * 0.1 rounds to 0, and 65536 * 10 is far
    // above the limit.
    if (!(shown >= 1 && shown <= 131072)) return std::nullopt;
    auto shownWidth = static_cast<std::int64_t>(shown);
    // -90 % 180 is -90, so negative quarter turns swap as well.
    if (!rotation || *rotation % 180 == 0) return std::pair{shownWidth, *height};
    return std::pair{*height, shownWidth};
}

namespace {
template <class T>
std::optional<T> optionalMember(const Node& node, const std::string& key) {
    // No conversion takes place: an integer under a key read as double counts as absent.
    if (const T* v = node.member<T>(key)) return *v;
    return std::nullopt;
}
}  // namespace

std::optional<Track> Track::from(const Node& entry) {
    auto id = optionalMember<std::int64_t>(entry, "id");
    auto type = optionalMember<std::string>(entry, "type");
    if (!id || !type) return std::nullopt;
    Track t;
    t.id = *id;
    t.type = *type;
    t.title = optionalMember<std::string>(entry, "title");
    t.lang = optionalMember<std::string>(entry, "lang");
    t.codec = optionalMember<std::string>(entry, "codec");
    t.selected = optionalMember<bool>(entry, "selected").value_or(false);
    t.external = optionalMember<bool>(entry, "external").value_or(false);
    t.channels = optionalMember<std::int64_t>(entry, "demux-channel-count");
    t.width = optionalMember<std::int64_t>(entry, "demux-w");
    t.height = optionalMember<std::int64_t>(entry, "demux-h");
    t.rotation = optionalMember<std::int64_t>(entry, "demux-rotation");
    t.pixelAspect = optionalMember<double>(entry, "demux-par");
    t.frameRate = optionalMember<double>(entry, "demux-fps");
    return t;
}

std::vector<Track> tracksFrom(const std::optional<Node>& trackList) {
    std::vector<Track> out;
    const Node::List* list = trackList ? trackList->list() : nullptr;
    if (!list) return out;
    for (const Node& entry : *list) {
        // One entry that is not a map voids the whole list, whereas a map without a usable id or
        // type is merely skipped below.
        if (!entry.map()) return {};  // anything but a list of maps
    }
    for (const Node& entry : *list) {
        if (auto t = Track::from(entry)) out.push_back(std::move(*t));
    }
    return out;
}

std::vector<Chapter> chaptersFrom(const std::optional<Node>& chapterList) {
    std::vector<Chapter> out;
    const Node::List* list = chapterList ? chapterList->list() : nullptr;
    if (!list) return out;
    for (const Node& entry : *list) {
        auto time = optionalMember<double>(entry, "time");
        // An entry that is no map ends up here too, and costs only itself.
        if (!time) continue;
        out.push_back(Chapter{optionalMember<std::string>(entry, "title"), *time});
    }
    return out;
}

std::vector<AudioDevice> audioDevicesFrom(const std::optional<Node>& deviceList) {
    std::vector<AudioDevice> out;
    const Node::List* list = deviceList ? deviceList->list() : nullptr;
    if (!list) return out;
    for (const Node& entry : *list) {
        std::string name = optionalMember<std::string>(entry, "name").value_or("");
        std::string description = optionalMember<std::string>(entry, "description").value_or("");
        if (name.empty()) continue;
        out.push_back(AudioDevice{name, description.empty() ? name : description});
    }
    return out;
}

}  // namespace orlen
