#pragma once
// Audio made by ffmpeg's lavfi sources into a test's folder, and Chromaprint's
// own fpcalc as the peer of the fingerprints.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestEnv.hpp"

namespace orlen::test {

// ffmpeg -f lavfi -i <source> <options...> <out>; fails the test when it fails.
inline std::filesystem::path makeAudio(const std::filesystem::path& out, const std::string& source,
                                       std::vector<std::string> options) {
    std::vector<std::string> argv{"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(out.string());
    auto made = run(argv);
    EXPECT_EQ(made.status, 0) << made.err;
    return out;
}

// Music-like audio: two tones that change every half second over noise;
// another `variant` is other music.
inline std::string tune(double seconds, int rate = 44100, int variant = 0) {
    const std::string low = std::to_string(220 + 37 * variant), high = std::to_string(330 + 71 * variant);
    return "aevalsrc=exprs='0.3*sin(2*PI*t*(" + low + "+110*mod(floor(2*t)," + std::to_string(5 + variant) +
           ")))+0.2*sin(2*PI*t*(" + high + "+55*mod(floor(3*t),7)))+0.05*random(0)':s=" + std::to_string(rate) +
           ":d=" + std::to_string(seconds);
}

struct Peer {
    std::string compressed;
    std::vector<std::uint32_t> raw;
};

// fpcalc's fingerprint of the first 120 s (Debian's exits 3 at the end of a
// file with a valid output).
inline Peer fpcalc(const std::filesystem::path& file) {
    Peer peer;
    for (bool raw : {false, true}) {
        std::vector<std::string> argv{"/usr/bin/fpcalc", "-length", "120"};
        if (raw) argv.push_back("-raw");
        argv.push_back(file.string());
        auto ran = run(argv);
        EXPECT_TRUE(ran.status == 0 || ran.status == 3) << ran.err;
        std::istringstream lines(ran.out);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("FINGERPRINT=")) continue;
            std::string value = line.substr(12);
            if (!raw) {
                peer.compressed = value;
                continue;
            }
            std::istringstream items(value);
            for (std::string item; std::getline(items, item, ',');) peer.raw.push_back(std::stoul(item));
        }
    }
    return peer;
}

// The audio stream's length as FFmpeg states it (ffprobe); -1 when none.
inline double ffprobeDuration(const std::filesystem::path& file) {
    auto ran = run({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=duration",
                    "-of", "default=nw=1:nk=1", file.string()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    try {
        return std::stod(ran.out);
    } catch (const std::exception&) {
        return -1;
    }
}

// The samples per channel FFmpeg decodes from the file (its encoder delay
// and padding left out).
inline long long ffmpegFrames(const std::filesystem::path& file) {
    auto ran = run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-ac", "1", "-f", "s16le",
                    "-c:a", "pcm_s16le", "-"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    return static_cast<long long>(ran.out.size() / 2);
}

// Bytes that look like no format at all, the same for a given seed.
inline std::string noise(std::size_t size, std::uint32_t seed = 2463534242u) {
    std::string out(size, '\0');
    for (char& b : out) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        b = static_cast<char>(seed);
    }
    return out;
}

}  // namespace orlen::test
