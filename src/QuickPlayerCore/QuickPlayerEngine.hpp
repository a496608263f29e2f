#pragma once
// The Quick Player's decisions about its engine, apart from its window: the
// options a new engine gets, the properties it observes and how files are
// handed to it. No state: everything acts on the engine the caller passes.
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MediaEngine/MPVEngine.hpp"

namespace orlen::QuickPlayerEngine {

inline constexpr std::array<const char*, 3> observedDoubles{"duration", "speed", "volume"};
inline constexpr std::array<const char*, 4> observedFlags{"pause", "mute", "eof-reached", "paused-for-cache"};
inline constexpr std::array<const char*, 4> observedInts{"track-list/count", "chapter-list/count", "playlist-pos",
                                                         "playlist-count"};

// libmpv 2.3 (mpv 0.38) is the first to take the playlist-index word of
// "loadfile" and the last to name its console switch "load-osd-console".
inline constexpr unsigned long apiWithLoadIndex = (2UL << 16) | 3UL;

// A file of a batch and where it starts (its resume point).
struct LoadItem {
    MediaURL url;
    std::optional<double> start;
};

// The engine options in order; `volume` as a whole number (truncated toward
// zero, clamped to 0...1000; "100" when not finite). `apiVersion` is the
// running libmpv's.
MPVEngine::Options baseOptions(double volume, unsigned long apiVersion = MPVEngine::clientAPIVersion());

// An engine rendering through the render API, hardware decoding where it is
// safe, with `options`; throws EngineError.
std::shared_ptr<MPVEngine> make(const MPVEngine::Options& options);

// Mutes first when asked, then observes the three lists in order.
void prepare(MPVEngine& engine, bool muted);

// The words that load `url` as the batch's `index`-th item.
std::vector<std::string> loadArguments(const MediaURL& url, std::size_t index, std::optional<double> start,
                                       unsigned long apiVersion = MPVEngine::clientAPIVersion());

// Sends one load command per item; one "loadfile failed for <name>: <error>"
// line per refused item (empty when all were taken). Never throws.
std::vector<std::string> load(MPVEngine& engine, const std::vector<LoadItem>& items);
using CommandRunner = std::function<void(const std::vector<std::string>&)>;
std::vector<std::string> load(const CommandRunner& run, const std::vector<LoadItem>& items, unsigned long apiVersion);

}  // namespace orlen::QuickPlayerEngine
