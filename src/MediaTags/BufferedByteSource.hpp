#pragma once
// The buffering and budgeting wrapper every tag reading goes through: reads
// that end within the first `window` bytes are served from one fetch of that
// head, every other read passes through as asked (no read-ahead), but for the
// part of it that a head already fetched holds, and the bytes fetched over the
// wrapper's life are charged against `budget`.
//
// The head is charged when it is fetched, as the window capped by the file's
// size; a pass-through read as the length it fetches capped by what lies
// beyond its start. A charge that would
// pass the budget fails with TagError::tooLarge("this file's tags in total",
// total) before anything is fetched.
#include <cstdint>
#include <optional>

#include "MediaTags/ByteSource.hpp"

namespace orlen {

class BufferedByteSource final : public ByteSource {
public:
    // `inner` must outlive the wrapper.
    BufferedByteSource(ByteSource& inner, std::int64_t window, std::int64_t budget)
        : inner_(inner), window_(window), budget_(budget) {}

    // The inner source's size, asked anew on every call.
    std::int64_t size() override { return inner_.size(); }
    Bytes read(std::int64_t offset, std::int64_t length) override;

    std::int64_t window() const { return window_; }
    std::int64_t budget() const { return budget_; }
    // Reads made on the inner source: the head fetch and every pass-through.
    std::int64_t requests() const { return requests_; }
    // Bytes charged against the budget so far.
    std::int64_t fetched() const { return fetched_; }

private:
    void charge(std::int64_t length, std::int64_t size);

    ByteSource& inner_;
    const std::int64_t window_;
    const std::int64_t budget_;
    std::optional<Bytes> head_;
    std::int64_t requests_ = 0;
    std::int64_t fetched_ = 0;
};

}  // namespace orlen
