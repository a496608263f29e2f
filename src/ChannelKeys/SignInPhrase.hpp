#pragma once
// The sign-in code: ten characters of the Crockford base-32 alphabet (50 bits),
// shown as two groups of five joined by a dash. What the user types is taken
// in any case, with or without dashes or spaces, the letters O, I and L read
// as the digits they resemble. Pure, apart from the default source's use of
// the secure random generator; callable from any thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct SignInPhrase {
    // The digits, then the capitals without I, L, O and U; indices 0 to 31.
    static constexpr std::string_view alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    static constexpr std::size_t codeLength = 10;
    static constexpr std::size_t groupSize = 5;
    // log2(32) * 10.
    static double bitsPerPhrase();

    // A source of non-negative integers; the character taken is the one at
    // the integer modulo 32.
    using Source = std::function<std::uint64_t()>;
    // Uniform from 0 to 31, from the secure random generator.
    static std::uint64_t secureIndex();

    // Ten characters from the source, grouped: "XXXXX-XXXXX".
    static std::string generate(const Source& source = secureIndex);
    // The canonical form of what was typed: upper-cased; O read as 0, I and L
    // as 1; every user-perceived character whose first scalar is alphabetic
    // or has a numeric type kept as it is (any script); the rest dropped.
    static std::string normalize(std::string_view typed);
    // The text as it stands in runs of five user-perceived characters joined by "-".
    static std::string grouped(std::string_view text);
};

}  // namespace orlen
