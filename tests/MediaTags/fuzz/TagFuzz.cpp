// libFuzzer target: tag reading of arbitrary bytes as each of the three
// formats. Anything may be refused with TagError, but nothing may crash or
// read out of bounds (AddressSanitizer), no arithmetic may overflow
// (UndefinedBehaviorSanitizer), the wrapper may never charge more than its
// budget, and no single read may ask for more than the reader's block limit.
// An input whose length is a multiple of 64 is also read as a 20,000,000-byte
// remote file that repeats the input, where declared lengths up to the limits
// are fetched for real, structures recur far into the file and the budget
// decides (a seed of 64 bytes declares one 12 MiB FLAC block after another).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "MediaTags/BufferedByteSource.hpp"
#include "MediaTags/TagError.hpp"
#include "MediaTags/TagReader.hpp"

using namespace orlen;

namespace {

class CheckedSource final : public ByteSource {
public:
    CheckedSource(ByteView data, std::int64_t size) : data_(data), size_(size) {}
    std::int64_t size() override { return size_; }
    // The file's bytes: the input, repeated up to the size.
    Bytes read(std::int64_t offset, std::int64_t length) override {
        if (length > TagReader::maxFetch) __builtin_trap();
        if (offset < 0 || offset >= size_ || length < 1 || data_.empty()) return {};
        const std::int64_t end = std::min(size_, offset + length);
        const auto period = static_cast<std::int64_t>(data_.size());
        const auto total = static_cast<std::size_t>(end - offset);
        // One period from the offset's phase, then the filled part doubled.
        Bytes out(total);
        std::size_t filled = 0;
        for (std::int64_t at = offset; filled < total && filled < data_.size(); ++at, ++filled)
            out[filled] = data_[static_cast<std::size_t>(at % period)];
        while (filled < total) {
            const std::size_t count = std::min(filled, total - filled);
            std::copy(out.begin(), out.begin() + count, out.begin() + filled);
            filled += count;
        }
        return out;
    }

private:
    ByteView data_;
    std::int64_t size_;
};

void readAll(ByteView data, std::int64_t size) {
    for (TagFormat format : {TagFormat::id3, TagFormat::flac, TagFormat::mp4}) {
        CheckedSource inner(data, size);
        BufferedByteSource source(inner, TagReader::headWindow, TagReader::fileBudget);
        try {
            const auto tags = TagReader::read(source, format);
            if (tags && tags->artwork && static_cast<std::int64_t>(tags->artwork->size()) > TagReader::maxFetch)
                __builtin_trap();
        } catch (const TagError&) {
        }
        if (source.fetched() > TagReader::fileBudget) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input(data, size);
    readAll(input, static_cast<std::int64_t>(size));
    if (size % 64 == 0 && size > 0) readAll(input, 20'000'000);
    return 0;
}
