#pragma once
// The values the engine hands out: libmpv's node trees as a small variant
// tree, decoded events, and the parsed track, chapter and audio-device lists.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orlen {

// A property value as a property-change event carries it.
using Scalar = std::variant<std::string, bool, std::int64_t, double>;

// A libmpv node: text, flag, integer, double, list or map.
struct Node {
    using List = std::vector<Node>;
    using Map = std::map<std::string, Node>;
    std::variant<std::string, bool, std::int64_t, double, List, Map> value;

    const List* list() const { return std::get_if<List>(&value); }
    const Map* map() const { return std::get_if<Map>(&value); }
    // The member `key` of a map node of the alternative T, or nullptr.
    template <class T>
    const T* member(const std::string& key) const {
        const Map* m = map();
        if (!m) return nullptr;
        auto it = m->find(key);
        return it == m->end() ? nullptr : std::get_if<T>(&it->second.value);
    }
    bool operator==(const Node&) const = default;
};

struct Event {
    enum class Kind { endFile, propertyChange, other, fileLoaded, playbackRestart, videoReconfig, audioReconfig, seek, shutdown, hook };
    Kind kind = Kind::other;
    std::int32_t reason = 0;        // endFile: libmpv's reason, -1 without data
    std::int32_t error = 0;         // endFile: libmpv's error code (with the error reason)
    std::string name;               // propertyChange; hook: the hook's name
    std::optional<Scalar> value;    // propertyChange: absent when the property has none
    std::int32_t id = 0;            // other: libmpv's event identifier
    std::uint64_t hookID = 0;       // hook: what MPVEngine::continueHook() takes

    static Event endFile(std::int32_t reason, std::int32_t error = 0) {
        Event e; e.kind = Kind::endFile; e.reason = reason; e.error = error; return e;
    }
    static Event propertyChange(std::string name, std::optional<Scalar> value) {
        Event e; e.kind = Kind::propertyChange; e.name = std::move(name); e.value = std::move(value); return e;
    }
    static Event other(std::int32_t id) { Event e; e.kind = Kind::other; e.id = id; return e; }
    static Event of(Kind kind) { Event e; e.kind = kind; return e; }
    static Event hook(std::string name, std::uint64_t hookID) {
        Event e; e.kind = Kind::hook; e.name = std::move(name); e.hookID = hookID; return e;
    }
    bool operator==(const Event&) const = default;
};

struct Track {
    std::int64_t id = 0;
    std::string type;
    std::optional<std::string> title;
    std::optional<std::string> lang;
    std::optional<std::string> codec;
    bool selected = false;
    bool external = false;
    std::optional<std::int64_t> channels;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::int64_t> rotation;  // degrees
    std::optional<double> pixelAspect;
    std::optional<double> frameRate;  // frames per second, as the file states it

    // The picture size to show: width stretched by the pixel aspect, swapped
    // for a quarter turn; absent for sizes out of range.
    std::optional<std::pair<std::int64_t, std::int64_t>> displaySize() const;
    // A track of a "track-list" entry; nullopt without an integer "id" and a
    // text "type".
    static std::optional<Track> from(const Node& entry);
    bool operator==(const Track&) const = default;
};

struct Chapter {
    std::optional<std::string> title;
    double time = 0;
    bool operator==(const Chapter&) const = default;
};

struct AudioDevice {
    std::string name;      // what "audio-device" accepts
    std::string describes; // the description, or the name when it is empty
    bool operator==(const AudioDevice&) const = default;
};

// The lists as the engine parses them from their node trees.
std::vector<Track> tracksFrom(const std::optional<Node>& trackList);
std::vector<Chapter> chaptersFrom(const std::optional<Node>& chapterList);
std::vector<AudioDevice> audioDevicesFrom(const std::optional<Node>& deviceList);

}  // namespace orlen
