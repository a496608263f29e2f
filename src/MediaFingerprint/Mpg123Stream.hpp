#pragma once
// An MP3 file's audio decoded by libmpg123 from the file's start: mono
// (mpg123's own mix of the channels), signed 16-bit, at the file's rate or at
// the 2:1 or 4:1 down-sampling of mpg123's synthesis filter. Gapless: the
// encoder's delay and padding that a LAME or Info header states are left
// out, as FFmpeg leaves them out.
//
// Reads go through a `CappedInput` (in blocks, so that mpg123's reads of a
// frame header and then its body are not each a system call). The handle is
// freed with the stream.
#include <cstdint>
#include <memory>
#include <vector>

#include "MediaFingerprint/CappedInput.hpp"

namespace orlen {

class Mpg123Stream {
public:
    // Frames in a row that give no samples before the stream is refused.
    static constexpr int idleLimit = 64;

    // The stream at the least of the file's rate, a half and a quarter of it
    // that is not below `leastRate` (the file's rate when even that is
    // below), primed up to its first samples. None when mpg123 refuses the
    // file: it finds no MPEG layer III stream, or no samples before the end,
    // a read error, the input cap or `idleLimit` frames without any.
    static std::unique_ptr<Mpg123Stream> open(CappedInput& input, int leastRate);
    ~Mpg123Stream();
    Mpg123Stream(const Mpg123Stream&) = delete;
    Mpg123Stream& operator=(const Mpg123Stream&) = delete;

    // The rate of the samples, and the file's rate over it (1, 2 or 4).
    int rate() const { return rate_; }
    int factor() const { return factor_; }

    enum class Step { audio, empty, end };
    // The next frame's samples into `out` (replaced): `audio`; `empty` for a
    // frame that gave none; `end` at the end of the stream, or where mpg123
    // gives up (damage past its resync, a read error, the input cap).
    Step next(std::vector<std::int16_t>& out);
    // The errno of the read that ended the stream; 0 when none did.
    int readError() const;

private:
    struct Reader;
    struct Handle;
    Mpg123Stream(std::unique_ptr<Reader> reader);
    bool start(int leastRate);

    std::unique_ptr<Reader> reader_;
    std::unique_ptr<Handle> handle_;
    std::vector<std::int16_t> primed_;
    int rate_ = 0;
    int factor_ = 1;
    bool ended_ = false;
};

}  // namespace orlen
