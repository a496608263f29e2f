/*
 * Builds the option list for a new engine, creates it, and turns a batch of files into "loadfile"
 * commands. A caller goes through it in order: options, make, prepare, then load. The libmpv
 * version is passed along as a number because both the script switches and the shape of "loadfile"
 * depend on it. Nothing is kept between calls.
 */
#include "QuickPlayerCore/QuickPlayerEngine.hpp"

#include <algorithm>
#include <cmath>

namespace orlen::QuickPlayerEngine {

namespace {
std::string volumeWord(double volume) {
    // Tested before the cast below, because converting NaN or an infinity to an integer is
    // undefined. In range, 72.9 becomes "72" and 1500 becomes "1000".
    if (!std::isfinite(volume)) return "100";
    double clamped = std::clamp(volume, 0.0, 1000.0);
    return std::to_string(static_cast<long>(std::trunc(clamped)));
}
}  // namespace

MPVEngine::Options baseOptions(double volume, unsigned long apiVersion) {
    MPVEngine::Options options{
        {"keep-open", "yes"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"osd-level", "0"},
        {"sub-auto", "fuzzy"},
        {"audio-file-auto", "fuzzy"},
        {"volume", volumeWord(volume)},
        {"target-prim", "bt.709"},
        {"ao", soundOutputs},
    };
    const auto quiet = noScriptOptions(apiVersion);
    options.insert(options.end(), quiet.begin(), quiet.end());
    return options;
}

MPVEngine::Options noScriptOptions(unsigned long apiVersion) {
    MPVEngine::Options options{
        {"ytdl", "no"},
        {"load-stats-overlay", "no"},
        {"load-console", "no"},
    };
    // Before 2.3 the console is "load-osd-console"; left on, libmpv waits for
    // its script before it opens a file.
    if (apiVersion < apiWithLoadIndex) options.emplace_back("load-osd-console", "no");
    options.insert(options.end(), {
                                      {"load-select", "no"},
                                      {"load-positioning", "no"},
                                      {"load-commands", "no"},
                                      {"load-context-menu", "no"},
                                      {"load-auto-profiles", "no"},
                                  });
    return options;
}

std::shared_ptr<MPVEngine> make(const MPVEngine::Options& options) {
    return MPVEngine::create(MPVEngine::VideoOutput::render, std::nullopt, "auto-safe", options);
}

// The busiest video track sets the count. 3840x2160 at 60 frames is 497,664,000 pixels a second,
// divided by 62,208,000 that is 8 threads; 1080p at 24 frames needs 0.8, rounds up to 1 and is
// raised to 2.
int decoderThreads(const std::vector<Track>& tracks, unsigned hardwareThreads) {
    constexpr double pixelsPerThread = 1920.0 * 1080.0 * 30.0;  // each second
    constexpr double unstatedRate = 60;
    if (hardwareThreads == 0) return 0;
    double most = 0;
    bool video = false;
    for (const Track& track : tracks) {
        if (track.type != "video") continue;
        video = true;
        // One video track of unknown size settles the result for the whole file, even when others
        // state theirs.
        if (!track.width || !track.height || *track.width < 1 || *track.height < 1) return 0;
        const bool stated = track.frameRate && std::isfinite(*track.frameRate) && *track.frameRate > 0 &&
                            *track.frameRate <= 1000;
        const double rate = stated ? *track.frameRate : unstatedRate;
        // Widened to double before multiplying, so large dimensions cannot overflow an integer.
        // The maximum is taken, not the sum over tracks.
        most = std::max(most, static_cast<double>(*track.width) * static_cast<double>(*track.height) * rate);
    }
    if (!video) return 0;
    const double needed = std::max(2.0, std::ceil(most / pixelsPerThread));
    // The 8 threads above are returned on a computer with 16, but become 0 on one with 8.
    if (needed >= static_cast<double>(hardwareThreads)) return 0;
    return static_cast<int>(needed);
}

void prepare(MPVEngine& engine, bool muted) {
    if (muted) engine.setMuted(true);
    for (const char* name : observedDoubles) engine.observe(name, MPVEngine::ObservedFormat::double_);
    for (const char* name : observedFlags) engine.observe(name, MPVEngine::ObservedFormat::flag);
    for (const char* name : observedInts) engine.observe(name, MPVEngine::ObservedFormat::int64);
}

std::vector<std::string> loadArguments(const MediaURL& url, std::size_t index, std::optional<double> start,
                                       unsigned long apiVersion) {
    // The first item replaces the playlist and the others join its end, so a batch has to be sent
    // in index order from 0.
    std::vector<std::string> words{"loadfile", url.loadText(), index == 0 ? "replace" : "append"};
    if (!start) return words;
    // A negative or non-finite start becomes 0 but is still sent as an option, unlike an absent
    // one, which ends the command after three words.
    double at = std::isfinite(*start) && *start >= 0 ? *start : 0;
    // From 2.3 the third word is the playlist index; -1 leaves it at no
    // particular place so that the next word is read as per-file options.
    if (apiVersion >= apiWithLoadIndex) words.push_back("-1");
    words.push_back("start=" + startWord(at));
    return words;
}

std::vector<std::string> load(const CommandRunner& run, const std::vector<LoadItem>& items, unsigned long apiVersion) {
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < items.size(); ++i) {
        try {
            run(loadArguments(items[i].url, i, items[i].start, apiVersion));
        } catch (const EngineError& error) {
            // A refused item costs only itself: its line is kept and the loop goes on to the next.
            failures.push_back("loadfile failed for " + items[i].url.lastPathComponent() + ": " + error.text());
        }
    }
    return failures;
}

std::vector<std::string> load(MPVEngine& engine, const std::vector<LoadItem>& items) {
    return load([&engine](const std::vector<std::string>& words) { engine.command(words); }, items,
                MPVEngine::clientAPIVersion());
}

}  // namespace orlen::QuickPlayerEngine
