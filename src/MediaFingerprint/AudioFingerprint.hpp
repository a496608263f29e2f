#pragma once
// A file's acoustic fingerprint as AcoustID looks it up, and why one could not
// be made.
#include <cstdint>
#include <string>
#include <vector>

namespace orlen {

struct AudioFingerprint {
    // Chromaprint's compressed fingerprint in its base64 text form.
    std::string fingerprint;
    // The whole file's length: its frames over its stored sample rate.
    double duration = 0;
    // Chromaprint's raw sub-fingerprints, one per analysis frame.
    std::vector<std::uint32_t> raw;
    // Frames fed over the Chromaprint rate; at most 120.
    double analyzedSeconds = 0;

    bool operator==(const AudioFingerprint&) const = default;
};

class FingerprintError {
public:
    enum class Kind { unreadable, decode, tooShort, chromaprint };

    static FingerprintError unreadable(std::string text) { return {Kind::unreadable, std::move(text), 0}; }
    static FingerprintError decode(std::string text) { return {Kind::decode, std::move(text), 0}; }
    static FingerprintError tooShort(double seconds) { return {Kind::tooShort, {}, seconds}; }
    static FingerprintError chromaprint(std::string text) { return {Kind::chromaprint, std::move(text), 0}; }

    Kind kind() const { return kind_; }
    // The payload of every case but tooShort.
    const std::string& text() const { return text_; }
    // tooShort's seconds analysed.
    double seconds() const { return seconds_; }
    // "not a readable audio file: ...", "audio decode failed: ...",
    // "only 2.0 s of audio, too little to fingerprint", "chromaprint: ...".
    std::string description() const;

    bool operator==(const FingerprintError&) const = default;

private:
    FingerprintError(Kind kind, std::string text, double seconds)
        : kind_(kind), text_(std::move(text)), seconds_(seconds) {}
    Kind kind_;
    std::string text_;
    double seconds_;
};

}  // namespace orlen
