/*
 * Builds the label a trace line gives an engine event, with the reason, name or number for the
 * kinds that add one.
 */
#include "OrlenApp/QuickPlayer/QuickEngineNews.hpp"

namespace orlen {

std::string traceName(const Event& event) {
    switch (event.kind) {
        case Event::Kind::endFile: return "end-file(" + std::to_string(event.reason) + ")";
        case Event::Kind::propertyChange: return "property " + event.name;
        case Event::Kind::other: return "event " + std::to_string(event.id);
        case Event::Kind::fileLoaded: return "file-loaded";
        case Event::Kind::playbackRestart: return "playback-restart";
        case Event::Kind::videoReconfig: return "video-reconfig";
        case Event::Kind::audioReconfig: return "audio-reconfig";
        case Event::Kind::seek: return "seek";
        case Event::Kind::shutdown: return "shutdown";
        case Event::Kind::hook: return "hook " + event.name;
    }
    // Reached only by a value outside the enumerators; without it such a value would run off the
    // function's end, which is undefined.
    return "event ?";
}

}  // namespace orlen
