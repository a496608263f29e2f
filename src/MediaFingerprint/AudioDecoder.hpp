#pragma once
// The beginning of a local audio file decoded with FFmpeg (libavformat,
// libavcodec) and converted by libswresample to signed 16-bit interleaved
// samples at one rate and channel count, one packet at a time. An MP3 file
// (FFmpeg's probe says so) is decoded by libmpg123 instead, to mono at the
// rate asked or near it (`Mpg123Stream`), and by FFmpeg when mpg123 refuses
// it; FFmpeg's reading of the file still gives its format and length.
//
// The file is read through a positioned-read input (`CappedInput`) that stops
// after `inputCap` bytes, and probing is capped too, so a crafted file cannot
// keep the demuxer reading without end. Every FFmpeg and mpg123 object is
// freed with the decoder.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MediaFingerprint/CappedInput.hpp"

namespace orlen {

class AudioDecoder {
public:
    static constexpr std::int64_t probeBytes = 1 << 20;
    static constexpr std::int64_t analyzeMicroseconds = 5'000'000;
    static constexpr std::int64_t inputCap = CappedInput::cap;

    // The file's first audio stream ready to decode; FFmpeg's error text
    // (av_strerror) when it does not open as audio.
    static std::expected<std::unique_ptr<AudioDecoder>, std::string> open(const std::string& path);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // The decoded format: rate (0 when unknown), channels, and its
    // description: codec, rate and layout ("mp3, 44100 Hz, stereo").
    int sampleRate() const;
    int channels() const;
    std::string description() const;
    // The whole stream's length in seconds as the container states it, else
    // its estimate; none when neither is known.
    std::optional<double> duration() const;

    // Converts to `rate` with `channels` (at most 8; more channels in the file
    // keep their first `channels`), with interpolated filter coefficients and
    // exact rate ratios; an MP3 file that mpg123 decodes comes as one channel,
    // the mix of its own (see `outputChannels`). False when no converter can
    // be made.
    bool convertTo(int rate, int channels);
    // The channels of the converted samples.
    int outputChannels() const { return outChannels_; }

    struct Pass {
        enum class Kind { audio, empty, end, failed };
        Kind kind = Kind::empty;
        // `failed`: the converter's error text.
        std::string error{};
    };
    // One packet read and decoded, its audio converted into `out` (interleaved,
    // replaced): `audio` with samples, `empty` for a read that gave none (a
    // packet of another stream, one the decoder refused or kept), `end` when
    // input and converter are drained.
    Pass pass(std::vector<std::int16_t>& out);

    // The read error that ended the input, when one did (not the end of the
    // file, nor the input cap).
    const std::optional<std::string>& readError() const { return readError_; }
    // The input stopped at `inputCap`.
    bool capped() const;
    // Frames of the file decoded so far (before conversion).
    std::int64_t decodedFrames() const { return decodedFrames_; }

    // FFmpeg's text for an error code.
    static std::string errorText(int code);

private:
    struct Parts;
    explicit AudioDecoder(std::unique_ptr<Parts> parts);
    bool convertFrame(const std::uint8_t** data, int frames, std::vector<std::int16_t>& out, std::string& error);
    Pass drain(std::vector<std::int16_t>& out);
    Pass mpegPass(std::vector<std::int16_t>& out);
    bool plainMp3() const;

    std::unique_ptr<Parts> parts_;
    std::optional<std::string> readError_;
    std::int64_t decodedFrames_ = 0;
    int outChannels_ = 0;
    enum class Stage { reading, flushing, done } stage_ = Stage::reading;
};

}  // namespace orlen
