#pragma once
// Random play orders: a source of random bytes (the secure generator in the
// application, a scripted or seeded one in tests), unbiased draws below a
// bound, and the Fisher–Yates shuffle over them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orlen {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Fills `out` with random bytes.
    virtual void fill(std::span<std::uint8_t> out) = 0;
};

// OpenSSL's secure generator, seeded by the system.
class SecureRandom final : public RandomSource {
public:
    void fill(std::span<std::uint8_t> out) override;
};

struct Shuffle {
    // A number in 0 ..< `bound` (`bound` ≥ 1), every one equally likely: four
    // bytes read as a big-endian number are drawn again while they fall in
    // the incomplete last run of `bound` values, so no remainder favours the
    // small numbers.
    static std::uint32_t below(RandomSource& random, std::uint32_t bound);
    // Every order of `values` equally likely (Fisher–Yates from the back:
    // position i swaps with a draw below i + 1).
    static void permute(std::vector<std::size_t>& values, RandomSource& random);
};

}  // namespace orlen
