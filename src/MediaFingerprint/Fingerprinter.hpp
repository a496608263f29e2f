#pragma once
// Acoustic fingerprints with Chromaprint (algorithm 1, the library's default):
// the beginning of a local audio file, at most 120 s of it, decoded to 16-bit
// samples at Chromaprint's rate and fed to a context of its own; and the small
// operations on the same library beside it.
//
// Nothing is shared between calls: every call makes and frees its own
// context, decoder and converter, so calls may run on several threads at once.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "MediaFingerprint/AudioFingerprint.hpp"

namespace orlen {

class Fingerprinter {
public:
    static constexpr double minSeconds = 3.0;
    static constexpr int maxSeconds = 120;
    // Reads in a row that give no samples before the decoding is given up.
    static constexpr int idleLimit = 64;

    struct Compressed {
        std::string fingerprint;
        std::vector<std::uint32_t> raw;
        bool operator==(const Compressed&) const = default;
    };
    struct Decoded {
        std::vector<std::uint32_t> raw;
        int algorithm = 0;
        bool operator==(const Decoded&) const = default;
    };

    // The file's fingerprint; blocks while up to 120 s are read and decoded.
    static std::expected<AudioFingerprint, FingerprintError> fingerprint(const std::string& path);
    // Samples at the Chromaprint rate, interleaved for several channels. A
    // channel count below 1, or counts past 32 bits, are refused as a start.
    static std::expected<Compressed, FingerprintError> fingerprint(const std::vector<std::int16_t>& samples,
                                                                   long long channels);
    // A compressed fingerprint back to its raw form; none when it does not decode.
    static std::optional<Decoded> decode(const std::string& compressed);
    // Whether a fresh context starts at `rate` Hz with one channel.
    static bool coreAcceptsRate(long long rate);
    // The share of equal bits over the shorter length; 0 when either is empty.
    static double bitAgreement(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);
    // The library's version ("1.5.1").
    static std::string chromaprintVersion();
};

}  // namespace orlen
