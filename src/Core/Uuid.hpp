#pragma once
// A 128-bit universally unique identifier in the usual 8-4-4-4-12 text form.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlen {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // Reads exactly 36 characters: 32 hexadecimal digits (either letter case)
    // grouped 8-4-4-4-12 by "-". Anything else, braces or spaces included, is
    // no identifier.
    static std::optional<Uuid> parse(std::string_view text);
    // A random (version 4) identifier from the system's secure random source.
    static Uuid random();

    // Upper-case 8-4-4-4-12 text.
    std::string text() const;

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace orlen
