/*
 * Draws unbiased numbers from a byte source by rejection and uses them to shuffle index lists in
 * place.
 */
#include "MediaShell/Shuffle.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "Core/Bytes.hpp"

namespace orlen {

void SecureRandom::fill(std::span<std::uint8_t> out) {
    Bytes bytes = randomBytes(out.size());
    std::copy(bytes.begin(), bytes.end(), out.begin());
}

std::uint32_t Shuffle::below(RandomSource& random, std::uint32_t bound) {
    // Also keeps a bound of 0 away from the remainder below; no bytes are drawn.
    if (bound <= 1) return 0;
    // 2^32 mod bound values at the top would make the low numbers likelier.
    const std::uint64_t span = std::uint64_t{1} << 32;
    // For bound 6 the remainder is 4, so the limit is 4294967292 and only the top four values are
    // drawn again.
    const std::uint64_t limit = span - span % bound;
    for (;;) {
        std::array<std::uint8_t, 4> b{};
        random.fill(b);
        const std::uint64_t drawn = (std::uint64_t{b[0]} << 24) | (std::uint64_t{b[1]} << 16) |
                                    (std::uint64_t{b[2]} << 8) | std::uint64_t{b[3]};
        if (drawn < limit) return static_cast<std::uint32_t>(drawn % bound);
    }
}

void Shuffle::permute(std::vector<std::size_t>& values, RandomSource& random) {
    // Position `i - 1` is final after its swap; empty and single-element lists draw nothing.
    for (std::size_t i = values.size(); i > 1; --i) {
        const auto j = below(random, static_cast<std::uint32_t>(i));
        std::swap(values[i - 1], values[j]);
    }
}

}  // namespace orlen
