#pragma once
// The warm-up a normal launch starts in the background so that the first
// film does not pay for loading the video decoder's and the sound server's
// libraries: VA-API is asked whether the first render node decodes H.264,
// PulseAudio (or PipeWire's pulse server) for its default sink. Both answers
// are dropped; a part the machine lacks is skipped.
#include <memory>
#include <optional>
#include <string>

namespace orlen {

class QuickTiming;

namespace QuickWarmUp {

// The first render node ("/dev/dri/renderD128" and up), none without one.
std::optional<std::string> firstRenderNode();
// Whether VA-API on `node` offers an H.264 profile; none when the node cannot
// be opened or VA-API does not start on it.
std::optional<bool> vaapiDecodesH264(const std::string& node);
// The PulseAudio server's default sink; none without a server (never
// spawned) or after about two seconds without an answer.
std::optional<std::string> pulseDefaultSink();

// "warm-up done (VA-API, PulseAudio)", naming the parts that answered
// ("warm-up done (nothing answered)" when none did).
std::string doneLine(bool vaapi, bool pulse);

// Runs both on a thread of its own and marks the done line; returns at once.
void start(std::shared_ptr<QuickTiming> timing);

}  // namespace QuickWarmUp
}  // namespace orlen
