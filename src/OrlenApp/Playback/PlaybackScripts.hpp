#pragma once
// The playback automation's page scripts, compiled in from resources/playback.
#include <string>

namespace orlen::PlaybackScripts {

inline constexpr const char* playPress = "play-press.js";
inline constexpr const char* hitTest = "hit-test.js";
inline constexpr const char* videoCensus = "video-census.js";
// The viewing-history probe's request recorder and its read-back.
inline constexpr const char* historyRecorder = "history-recorder.js";
inline constexpr const char* historyRead = "history-read.js";
// The watch-link reader's silencing of the page and its harvest of links.
inline constexpr const char* watchLinksMute = "watchlinks-mute.js";
inline constexpr const char* watchLinksHarvest = "watchlinks-harvest.js";

// The script's text as compiled in (empty for an unknown name).
const std::string& text(const std::string& name);
// The script with every "ORLEN_ID" written as `id`.
std::string withID(const std::string& name, long long id);

}  // namespace orlen::PlaybackScripts
