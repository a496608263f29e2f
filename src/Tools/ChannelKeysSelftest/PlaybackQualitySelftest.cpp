#include <algorithm>
#include <charconv>
#include <cmath>

#include "ChannelKeysSelftest/PlaybackQualitySelftest.hpp"

namespace orlen {

namespace {
using Sample = PlaybackQuality::Sample;
using Reading = PlaybackQuality::Reading;

// The shortest text that reads back as `v`, with a digit after the point.
std::string shortest(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, ec == std::errc() ? end : buf);
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

std::string listed(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", \"" : "\"") + texts[i] + "\"";
    return out + "]";
}

bool anyBegins(const Reading& r, const std::string& prefix) {
    return std::any_of(r.problems.begin(), r.problems.end(), [&](const std::string& p) { return p.starts_with(prefix); });
}

// The earlier sample of every case: 100 s in, at wall time 0, no frames yet.
Sample earlier(std::int64_t height, std::int64_t frames = 0) { return {100, frames, 0, 0, false, height, 1}; }
Sample later(double position, std::int64_t frames, std::int64_t height, std::int64_t dropped = 0) {
    return {position, frames, dropped, 30, false, height, 1};
}
}  // namespace

std::vector<std::string> PlaybackQualitySelftest::selftest() {
    std::vector<std::string> fails;

    // 1. A smooth 1080p film on a 4K screen.
    if (auto r = read(earlier(1080, 2400), later(130, 3120, 1080, 3), 2160); !r) {
        fails.push_back("control, a comparable pair was not measured");
    } else {
        if (!r->problems.empty()) fails.push_back("control, a smooth 1080p film reported " + listed(r->problems));
        if (std::fabs(r->framesPerSecond - 24) > 0.5) fails.push_back("control, 24 fps read as " + shortest(r->framesPerSecond));
    }
    // 2. 5 % dropped.
    {
        auto r = read(earlier(1080), later(130, 720, 1080, 36), 1080);
        if (!r || !anyBegins(*r, "choppy")) fails.push_back("decoy, 5% dropped frames was not called choppy");
    }
    // 3. 12 s of film in 30 s.
    if (auto r = read(earlier(1080), later(112, 288, 1080), 1080); !r) {
        fails.push_back("decoy, a stalled pair was not measured");
    } else {
        if (!anyBegins(*r, "stalling")) fails.push_back("decoy, a stall was not called stalling");
        if (anyBegins(*r, "low frame rate")) fails.push_back("decoy, a stall was also blamed on frame rate");
    }
    // 4. 60 s of film in 30 s: a skip.
    if (auto r = read(earlier(1080), later(160, 720, 1080), 1080)) {
        if (r->progress) fails.push_back("decoy, a skip inside the window was scored as progress");
        if (anyBegins(*r, "stalling")) fails.push_back("decoy, a skip read as a stall");
    }
    // 5. The same at double speed kept up.
    {
        Sample a = earlier(1080), b = later(160, 720, 1080);
        a.rate = b.rate = 2;
        auto r = read(a, b, 1080);
        if (!r || !r->progress) fails.push_back("decoy, 2x playback that kept up was treated as a skip");
    }
    // 6. Paused before.
    {
        Sample a = earlier(0);
        a.paused = true;
        if (read(a, later(130, 720, 0), 1080)) fails.push_back("decoy, a paused pair was measured");
    }
    // 7. One second apart.
    {
        Sample b = later(101, 24, 0);
        b.wallTime = 1;
        if (read(earlier(0), b, 1080)) fails.push_back("decoy, a 1-second pair was measured");
    }
    // 8. Counters that went back: another video.
    if (read(earlier(0, 5000), later(130, 700, 0), 1080)) fails.push_back("decoy, a new video between samples was measured");
    // 9. 540 lines.
    {
        auto r = read(earlier(540), later(130, 720, 540), 1080);
        if (!r || std::find(r->problems.begin(), r->problems.end(), "low resolution: 540p") == r->problems.end())
            fails.push_back("decoy, 540p was not called low resolution");
    }
    // 10. 900 lines on a 4K screen.
    {
        auto r = read(earlier(900), later(130, 720, 900), 2160);
        if (!r || !anyBegins(*r, "below 1080p")) fails.push_back("decoy, 900p on a 4K screen was not called below 1080p");
    }
    // 11. No frame counters at all.
    {
        auto r = read(earlier(1080), later(130, 0, 1080), 1080);
        if (!r || !anyBegins(*r, "no frame counts"))
            fails.push_back("decoy, a page with no frame counters passed smoothness");
    }
    return fails;
}

}  // namespace orlen
