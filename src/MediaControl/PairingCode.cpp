#include "MediaControl/PairingCode.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "MediaControl/ControlBytes.hpp"

namespace orlen {

PairingCode PairingCode::mint(double at, double lifetime) {
    constexpr std::uint32_t range = 1'000'000;
    // The largest multiple of the range that fits in 32 bits: draws at or above
    // it would favour the low codes, so they are drawn again.
    constexpr std::uint32_t limit = static_cast<std::uint32_t>((std::uint64_t{1} << 32) / range * range);
    std::uint32_t draw = 0;
    do {
        Bytes raw = ControlBytes::random(sizeof draw);
        std::memcpy(&draw, raw.data(), sizeof draw);
    } while (draw >= limit);
    char text[8];
    std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(draw % range));
    return {text, at, lifetime};
}

bool PairingCode::isLive(double at) const {
    double elapsed = at - issuedAt;
    return elapsed >= 0 && elapsed < lifetime;
}

}  // namespace orlen
