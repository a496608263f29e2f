#pragma once
// What a window's engine lane reports to the main thread, and the names its
// trace lines give engine events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MediaEngine/EngineTypes.hpp"

namespace orlen {

struct QuickEngineNews {
    enum class Kind { fileLoaded, videoReconfig, endFile, tracks, chapters, property, playbackRestart, shutdown };
    Kind kind = Kind::shutdown;
    std::optional<std::string> path;   // fileLoaded
    std::vector<Track> tracks;         // fileLoaded, tracks
    std::vector<Chapter> chapters;     // fileLoaded, chapters
    std::int64_t width = 0;            // videoReconfig: "dwidth", 0 when absent
    std::int64_t height = 0;           // videoReconfig: "dheight", 0 when absent
    std::string videoOutput;           // videoReconfig: "current-vo", empty when absent
    std::string hwdec;                 // videoReconfig: "hwdec-current", "?" when absent
    std::int32_t reason = -1;          // endFile
    std::int32_t error = 0;            // endFile with an error: libmpv's error
    std::string name;                  // property
    std::optional<Scalar> value;       // property

    static QuickEngineNews of(Kind kind) {
        QuickEngineNews news;
        news.kind = kind;
        return news;
    }
    bool operator==(const QuickEngineNews&) const = default;
};

// "end-file(<reason>)", "property <name>", "event <number>", "file-loaded",
// "playback-restart", "video-reconfig", "audio-reconfig", "seek", "shutdown",
// "hook <name>".
std::string traceName(const Event& event);

}  // namespace orlen
