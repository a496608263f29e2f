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

// The sound outputs an engine tries, in libmpv's own order, without SDL's:
// SDL plays through the same sound servers and devices as the four before it,
// so on a computer where none of them opens it adds only its own start (about
// 150 ms before the first picture, which waits for the sound output) and then
// fails too. The null output stays last, as in libmpv's own list: where no
// device opens, a song still plays on the clock (its position moving, silent)
// rather than not at all.
inline constexpr const char* soundOutputs = "pipewire,pulse,alsa,jack,null";

// A file of a batch and where it starts (its resume point).
struct LoadItem {
    MediaURL url;
    std::optional<double> start;
};

// The engine options in order; `volume` as a whole number (truncated toward
// zero, clamped to 0...1000; "100" when not finite). `apiVersion` is the
// running libmpv's.
MPVEngine::Options baseOptions(double volume, unsigned long apiVersion = MPVEngine::clientAPIVersion());

// The switches that keep libmpv's built-in scripts (the youtube-dl hook, the
// statistics page, the console, the auto-profiles and the newer menus) from
// loading: each would run a Lua thread of its own for the engine's life.
// Part of `baseOptions`; an engine made without them starts three script
// threads beside its core.
MPVEngine::Options noScriptOptions(unsigned long apiVersion = MPVEngine::clientAPIVersion());

// An engine rendering through the render API, hardware decoding where it is
// safe, with `options`; throws EngineError.
std::shared_ptr<MPVEngine> make(const MPVEngine::Options& options);

// How many threads the software video decoder of an opened file gets, read
// from its tracks before its decoder is made. A decoder that works on several
// frames at once sets up and clears frames for every thread before it gives
// its first picture (about 20 ms a thread for 1080p on a computer decoding in
// software), so a film starts sooner with the threads it needs: one for each
// 1080p picture stream at 30 frames a second (about half of what one core
// decodes), at least two; a track that does not state its rate counts as 60.
// 0 is the engine's own choice (a thread per core and one more): for files
// with no video, a picture of unknown size, or a need of at least as many
// threads as the computer has (`hardwareThreads`, 0 when unknown).
int decoderThreads(const std::vector<Track>& tracks, unsigned hardwareThreads);
// The engine option those threads go to.
inline constexpr const char* decoderThreadsOption = "vd-lavc-threads";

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
