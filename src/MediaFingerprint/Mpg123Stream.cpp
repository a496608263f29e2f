/*
 * Feeds mpg123 from a block buffer through callbacks and hands out its decoded frames one at a
 * time. Starting opens the file once to learn its rate, and again from the beginning if a lower
 * output rate will do. It then decodes up to the first samples, which are kept and given out by
 * the first later call. Once decoding has ended for whatever reason, the stream stays ended.
 */
#include "MediaFingerprint/Mpg123Stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <mpg123.h>

namespace orlen {

// The file as mpg123 reads it, like a descriptor: a position, reads that fill
// a block of the file first, and seeks that only move the position.
struct Mpg123Stream::Reader {
    static constexpr std::size_t blockSize = 1 << 16;

    explicit Reader(CappedInput& in) : input(in), block(blockSize) {}

    CappedInput& input;
    std::vector<std::uint8_t> block;
    // `block` holds the file's bytes from `blockStart` for `blockLength` bytes. A zero length
    // means nothing is loaded yet.
    std::int64_t blockStart = 0;
    std::size_t blockLength = 0;
    std::int64_t position = 0;
    int error = 0;

    mpg123_ssize_t read(std::uint8_t* into, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            // Served from the block while the position lies in it, otherwise a block is loaded
            // there and the loop tries again. With bytes 0 to 65,535 loaded, 10 bytes asked at
            // 65,530 take 6 from this block and 4 from the next.
            if (position >= blockStart && position < blockStart + static_cast<std::int64_t>(blockLength)) {
                const auto at = static_cast<std::size_t>(position - blockStart);
                const std::size_t n = std::min(size - done, blockLength - at);
                std::memcpy(into + done, block.data() + at, n);
                done += n;
                position += static_cast<std::int64_t>(n);
                continue;
            }
            int failure = 0;
            const long n = input.readAt(position, block.data(), blockSize, &failure);
            if (n < 0) {
                error = failure;
                // The bytes already copied count as a short read. The position stands just behind
                // them, so the next call asks for the failed place again.
                if (done > 0) break;  // the error comes with the next read
                errno = failure;
                return -1;
            }
            if (n == 0) break;
            blockStart = position;
            blockLength = static_cast<std::size_t>(n);
        }
        return static_cast<mpg123_ssize_t>(done);
    }

    off_t seek(off_t offset, int whence) {
        std::int64_t to = offset;
        switch (whence) {
            case SEEK_SET: break;
            case SEEK_CUR: to += position; break;
            case SEEK_END: to += input.size(); break;
            default: errno = EINVAL; return -1;
        }
        // A refused seek leaves the position as it was; one past the end is allowed, and reads
        // there find no bytes.
        if (to < 0) {
            errno = EINVAL;
            return -1;
        }
        // The loaded block is kept, so a short seek back within it costs no new read.
        position = to;
        return static_cast<off_t>(to);
    }

    // mpg123 hands back the pointer given to mpg123_open_handle, which is the Reader.
    static mpg123_ssize_t readInto(void* self, void* into, std::size_t size) {
        return static_cast<Reader*>(self)->read(static_cast<std::uint8_t*>(into), size);
    }
    static off_t seekTo(void* self, off_t offset, int whence) { return static_cast<Reader*>(self)->seek(offset, whence); }
};

struct Mpg123Stream::Handle {
    struct Delete {
        void operator()(mpg123_handle* h) const { mpg123_delete(h); }
    };
    std::unique_ptr<mpg123_handle, Delete> h;

    // Opens the reader's file from its start as mono 16-bit at `rate` (at any
    // rate mpg123 knows when 0) with mpg123's `downSample` (0 none, 1 for 2:1,
    // 2 for 4:1): the rate of its samples, 0 when mpg123 refuses the file or
    // it holds no MPEG layer III.
    long openAt(Reader& reader, long rate, int downSample) {
        mpg123_handle* m = h.get();
        // One handle serves both openings, so an earlier one is closed before the reader goes back
        // to the start.
        mpg123_close(m);
        reader.position = 0;
        if (mpg123_param(m, MPG123_DOWN_SAMPLE, downSample, 0) != MPG123_OK || mpg123_format_none(m) != MPG123_OK)
            return 0;
        if (rate > 0) {
            if (mpg123_format(m, rate, MPG123_MONO, MPG123_ENC_SIGNED_16) != MPG123_OK) return 0;
        } else {
            // With every format cleared above, mono 16-bit is allowed at each rate mpg123 lists,
            // which leaves the rate to the file.
            const long* rates = nullptr;
            std::size_t count = 0;
            mpg123_rates(&rates, &count);
            for (std::size_t i = 0; i < count; ++i) mpg123_format(m, rates[i], MPG123_MONO, MPG123_ENC_SIGNED_16);
        }
        if (mpg123_replace_reader_handle(m, Reader::readInto, Reader::seekTo, nullptr) != MPG123_OK ||
            mpg123_open_handle(m, &reader) != MPG123_OK)
            return 0;
        long got = 0;
        int channels = 0, encoding = 0;
        // Asking for the format makes mpg123 parse the file up to its first frame, so a file
        // without MPEG audio already fails here.
        if (mpg123_getformat(m, &got, &channels, &encoding) != MPG123_OK || channels != MPG123_MONO ||
            encoding != MPG123_ENC_SIGNED_16 || (rate > 0 && got != rate))
            return 0;
        mpg123_frameinfo info{};
        if (mpg123_info(m, &info) != MPG123_OK || info.layer != 3) return 0;
        return got;
    }
};

Mpg123Stream::Mpg123Stream(std::unique_ptr<Reader> reader)
    : reader_(std::move(reader)), handle_(std::make_unique<Handle>()) {}
// Defined here, where Reader and Handle are complete types. Members go in reverse order of
// declaration, so the mpg123 handle is deleted before the reader it points to.
Mpg123Stream::~Mpg123Stream() = default;

std::unique_ptr<Mpg123Stream> Mpg123Stream::open(CappedInput& input, int leastRate) {
    std::unique_ptr<Mpg123Stream> stream(new Mpg123Stream(std::make_unique<Reader>(input)));
    if (!stream->start(leastRate)) return nullptr;
    return stream;
}

bool Mpg123Stream::start(int leastRate) {
    int error = MPG123_OK;
    handle_->h.reset(mpg123_new(nullptr, &error));
    mpg123_handle* m = handle_->h.get();
    if (!m) return false;
    // Gapless is mpg123's default; the tags are never read here.
    if (mpg123_param(m, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_MONO_MIX | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0) !=
            MPG123_OK ||
        mpg123_param(m, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0) != MPG123_OK)
        return false;
    const long native = handle_->openAt(*reader_, 0, 0);
    if (native <= 0) return false;
    factor_ = 1;
    // The larger factor is tried first and must divide the rate evenly. For a least rate of
    // 11,025, 44,100 takes 4, 32,000 takes 2 (a quarter would be 8,000), and 22,050 takes 2
    // because 4 does not divide it.
    for (int f : {4, 2})
        if (native % f == 0 && native / f >= leastRate) {
            factor_ = f;
            break;
        }
    rate_ = static_cast<int>(native / factor_);
    // mpg123 numbers its modes 1 for 2:1 and 2 for 4:1. The file is opened afresh because the
    // first opening was set up without down-sampling.
    if (factor_ > 1 && handle_->openAt(*reader_, rate_, factor_ == 4 ? 2 : 1) != rate_) return false;

    std::vector<std::int16_t> first;
    for (int idle = 0; idle < idleLimit; ++idle) {
        switch (next(first)) {
            // Audio comes with at least one sample, so a `primed_` that is not empty marks a block
            // still to be handed out.
            case Step::audio: primed_ = std::move(first); return true;
            case Step::end: return false;
            case Step::empty: break;
        }
    }
    return false;
}

Mpg123Stream::Step Mpg123Stream::next(std::vector<std::int16_t>& out) {
    out.clear();
    if (!primed_.empty()) {
        // `out` was just cleared, so the swap also empties `primed_` and the block is given only
        // once.
        out.swap(primed_);
        return Step::audio;
    }
    if (ended_) return Step::end;
    mpg123_handle* m = handle_->h.get();
    off_t frame = 0;
    unsigned char* audio = nullptr;
    std::size_t bytes = 0;
    // `audio` points into mpg123's own buffer, which the next decoding call reuses; the samples
    // are therefore copied out below.
    const int r = mpg123_decode_frame(m, &frame, &audio, &bytes);
    if (r == MPG123_NEW_FORMAT) {
        // Only the one format is allowed, so a change to another ends here.
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(m, &rate, &channels, &encoding) != MPG123_OK || rate != rate_ ||
            channels != MPG123_MONO || encoding != MPG123_ENC_SIGNED_16) {
            ended_ = true;
            return Step::end;
        }
        // The announcement of a format carries no samples; decoding goes on with the next call.
        return Step::empty;
    }
    // The normal end and an error look alike to the caller, and only readError() tells a failed
    // read apart.
    if (r != MPG123_OK) {
        ended_ = true;
        return Step::end;
    }
    // Mono, so samples equal frames: 2,304 bytes are 1,152 samples.
    const std::size_t samples = bytes / sizeof(std::int16_t);
    if (samples == 0 || !audio) return Step::empty;
    out.resize(samples);
    std::memcpy(out.data(), audio, samples * sizeof(std::int16_t));
    return Step::audio;
}

int Mpg123Stream::readError() const { return reader_->error; }

}  // namespace orlen
