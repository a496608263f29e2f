/*
 * Runs audio through a Chromaprint context in the order the library needs: start, feed, finish,
 * then the raw and the compressed result. For a file, a decoder is opened and set to the context's
 * rate first, and its passes are fed in turn until the frame budget is spent, the audio ends or
 * too many passes give nothing. For samples in memory the same context steps run without the
 * decoder. Owning pointers free the context and the library's buffers on each early return.
 */
#include "MediaFingerprint/Fingerprinter.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <memory>
#include <new>

#include <chromaprint.h>

#include "MediaFingerprint/AudioDecoder.hpp"
#include "Platform/FileSystem.hpp"

namespace orlen {

namespace {

struct ContextFree {
    void operator()(ChromaprintContext* c) const { chromaprint_free(c); }
};
using Context = std::unique_ptr<ChromaprintContext, ContextFree>;

// Arrays and strings that Chromaprint allocates have to go back through its own deallocator, not
// delete or free.
struct LibraryFree {
    void operator()(void* p) const { chromaprint_dealloc(p); }
};

Context newContext() { return Context(chromaprint_new(CHROMAPRINT_ALGORITHM_TEST2)); }

// The raw items of a finished context; none when the call fails or gives none.
std::optional<std::vector<std::uint32_t>> rawOf(ChromaprintContext* ctx) {
    std::uint32_t* items = nullptr;
    int size = 0;
    if (chromaprint_get_raw_fingerprint(ctx, &items, &size) != 1) return std::nullopt;
    // Owned before the checks and the copy below, so the library's array is freed even when
    // building the vector throws.
    std::unique_ptr<std::uint32_t, LibraryFree> held(items);
    if (!items || size < 1) return std::nullopt;
    return std::vector<std::uint32_t>(items, items + size);
}

std::optional<std::string> compressedOf(ChromaprintContext* ctx) {
    char* text = nullptr;
    if (chromaprint_get_fingerprint(ctx, &text) != 1) return std::nullopt;
    std::unique_ptr<char, LibraryFree> held(text);
    if (!text) return std::nullopt;
    return std::string(text);
}

}  // namespace

std::expected<AudioFingerprint, FingerprintError> Fingerprinter::fingerprint(const std::string& path) {
    using Err = FingerprintError;
    if (!FileSystem::isReadableFile(path)) return std::unexpected(Err::unreadable("no readable file at this path"));
    auto opened = AudioDecoder::open(path);
    if (!opened) return std::unexpected(Err::unreadable(opened.error()));
    AudioDecoder& decoder = **opened;

    const int inRate = decoder.sampleRate();
    const int inChannels = decoder.channels();
    const std::optional<double> stated = decoder.duration();
    // A stated length must cover at least one frame: 0.00001 s at 44,100 Hz is 0.441 frames and is
    // refused. An unstated length passes here and is judged when the decoder reaches its end.
    if (inRate <= 0 || inChannels < 1 || (stated && *stated * inRate < 1))
        return std::unexpected(Err::unreadable("no audio frames"));

    Context ctx = newContext();
    if (!ctx) return std::unexpected(Err::chromaprint("could not create a context"));
    // The context names the rate it works at, so it is made before the converter is set up.
    const int rate = chromaprint_get_sample_rate(ctx.get());
    if (!decoder.convertTo(rate, std::min(inChannels, 8)))
        return std::unexpected(Err::decode("no converter from " + decoder.description() + " to 11,025 Hz 16-bit"));
    // Chromaprint mixes the channels to one itself; an MP3 comes mixed.
    const int channels = decoder.outputChannels();
    if (chromaprint_start(ctx.get(), rate, channels) != 1)
        return std::unexpected(Err::chromaprint("start refused " + std::to_string(rate) + " Hz, " +
                                                std::to_string(channels) + " channels"));

    // Counted in frames, not samples, so the channel count does not change it: at 11,025 Hz, 120 s
    // are 1,323,000 frames.
    const std::int64_t budget = std::int64_t(rate) * maxSeconds;
    std::vector<std::int16_t> out;
    try {
        // Room for what 16,384 input frames become at the new rate, and 1,024 frames more. From
        // 44,100 to 11,025 Hz that is 4,096 + 1,024 = 5,120 frames, or 10,240 samples in stereo.
        out.reserve(static_cast<std::size_t>((std::int64_t(rate) * 16384 / inRate + 1024) * channels));
    } catch (const std::bad_alloc&) {
        return std::unexpected(Err::decode("could not allocate buffers"));
    }

    std::int64_t fed = 0;
    int idle = 0;
    const auto stalled = [] { return std::unexpected(FingerprintError::decode("the converter stopped producing audio")); };
    // Both counters steer this loop: `fed` grows towards the budget with the frames given to
    // Chromaprint, while `idle` counts the empty passes since the last audio.
    while (fed < budget) {
        AudioDecoder::Pass pass;
        try {
            pass = decoder.pass(out);
        } catch (const std::bad_alloc&) {
            return std::unexpected(Err::decode("could not allocate buffers"));
        }
        if (pass.kind == AudioDecoder::Pass::Kind::failed)
            return std::unexpected(Err::decode(pass.error.empty() ? "converter error" : pass.error));
        // The end is an error only when nothing usable came of the file. After a read error the
        // loop is left normally: the check behind it reports the error if nothing was fed,
        // otherwise the audio so far goes on to the length check.
        if (pass.kind == AudioDecoder::Pass::Kind::end) {
            if (fed == 0 && decoder.capped()) return stalled();
            // A file whose length was not stated and that ended without a frame.
            if (decoder.decodedFrames() == 0 && !decoder.readError())
                return std::unexpected(Err::unreadable("no audio frames"));
            break;
        }
        if (pass.kind == AudioDecoder::Pass::Kind::empty) {
            // Tested before counting, so 64 empty passes in a row are tolerated and the 65th gives
            // up.
            if (idle >= idleLimit) {
                // Audio fed before the stall is kept, as after a read error.
                if (fed == 0) return stalled();
                break;
            }
            ++idle;
            continue;
        }
        const std::int64_t frames = static_cast<std::int64_t>(out.size()) / channels;
        // The last block is cut to the budget: with 1,320,000 of 1,323,000 frames fed, a block of
        // 4,096 gives only 3,000.
        const std::int64_t take = std::min(budget - fed, frames);
        // Chromaprint takes the size in samples over all channels, hence the multiplication.
        if (chromaprint_feed(ctx.get(), out.data(), static_cast<int>(take * channels)) != 1)
            return std::unexpected(Err::chromaprint("feed failed"));
        fed += take;
        idle = 0;
    }
    if (fed == 0 && decoder.readError()) return std::unexpected(Err::decode(*decoder.readError()));

    const double analysed = static_cast<double>(fed) / rate;
    // Measured on the frames fed, not on the stated length: at 11,025 Hz, 33,075 frames are
    // exactly 3 s and pass, one fewer does not.
    if (analysed < minSeconds) return std::unexpected(Err::tooShort(analysed));
    // Finishing processes what the context still buffers; both results below are read after it.
    if (chromaprint_finish(ctx.get()) != 1) return std::unexpected(Err::chromaprint("finish failed"));
    auto raw = rawOf(ctx.get());
    if (!raw) return std::unexpected(Err::chromaprint("no fingerprint frames"));
    auto text = compressedOf(ctx.get());
    if (!text) return std::unexpected(Err::chromaprint("no compressed fingerprint"));

    AudioFingerprint result;
    result.fingerprint = std::move(*text);
    // Decoded frames are divided by the file's own rate, not by Chromaprint's.
    result.duration = stated ? *stated : static_cast<double>(decoder.decodedFrames()) / inRate;
    result.raw = std::move(*raw);
    result.analyzedSeconds = analysed;
    return result;
}

std::expected<Fingerprinter::Compressed, FingerprintError> Fingerprinter::fingerprint(
    const std::vector<std::int16_t>& samples, long long channels) {
    using Err = FingerprintError;
    Context ctx = newContext();
    if (!ctx) return std::unexpected(Err::chromaprint("could not create a context"));
    const int rate = chromaprint_get_sample_rate(ctx.get());
    // The ranges are tested first, so neither cast to int can cut a value off.
    if (channels < 1 || channels > INT_MAX || samples.size() > static_cast<std::size_t>(INT_MAX) ||
        chromaprint_start(ctx.get(), rate, static_cast<int>(channels)) != 1)
        return std::unexpected(Err::chromaprint("start refused"));
    if (chromaprint_feed(ctx.get(), samples.data(), static_cast<int>(samples.size())) != 1 ||
        chromaprint_finish(ctx.get()) != 1)
        return std::unexpected(Err::chromaprint("feed or finish failed"));
    Compressed out;
    // No minimum length applies here: samples too short for a raw item leave this list empty, and
    // only a missing compressed text is an error.
    out.raw = rawOf(ctx.get()).value_or(std::vector<std::uint32_t>{});
    auto text = compressedOf(ctx.get());
    if (!text) return std::unexpected(Err::chromaprint("no compressed fingerprint"));
    out.fingerprint = std::move(*text);
    return out;
}

std::optional<Fingerprinter::Decoded> Fingerprinter::decode(const std::string& compressed) {
    if (compressed.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    std::uint32_t* items = nullptr;
    int size = 0;
    int algorithm = -1;
    // The final 1 tells the library that the text is base64, the form in which compressedOf
    // returns it.
    if (chromaprint_decode_fingerprint(compressed.data(), static_cast<int>(compressed.size()), &items, &size,
                                       &algorithm, 1) != 1)
        return std::nullopt;
    std::unique_ptr<std::uint32_t, LibraryFree> held(items);
    if (!items) return std::nullopt;
    Decoded out;
    // A fingerprint that decodes to no items is still a result, with an empty list and its
    // algorithm.
    if (size > 0) out.raw.assign(items, items + size);
    out.algorithm = algorithm;
    return out;
}

bool Fingerprinter::coreAcceptsRate(long long rate) {
    // Without this test the cast below could wrap a huge rate into one that is accepted.
    if (rate < INT_MIN || rate > INT_MAX) return false;
    Context ctx = newContext();
    return ctx && chromaprint_start(ctx.get(), static_cast<int>(rate), 1) == 1;
}

double Fingerprinter::bitAgreement(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (n == 0) return 0.0;
    std::uint64_t differing = 0;
    // XOR leaves a 1 for each bit that differs. Items past the shorter length are not compared.
    for (std::size_t i = 0; i < n; ++i) differing += static_cast<unsigned>(std::popcount(a[i] ^ b[i]));
    // Each item has 32 bits: two pairs that differ in 16 bits together give 1 - 16 / 64 = 0.75.
    return 1.0 - static_cast<double>(differing) / (32.0 * static_cast<double>(n));
}

std::string Fingerprinter::chromaprintVersion() {
    const char* version = chromaprint_get_version();
    return version ? version : "";
}

}  // namespace orlen
