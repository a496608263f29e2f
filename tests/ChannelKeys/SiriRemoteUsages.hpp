#pragma once
// What the Siri Remote's map and router tests share: the HID usages the
// remote sends and a fixed starting instant, and a look-up in selftest lines.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace orlen::test::siri {

inline constexpr std::int64_t desktop = 0x01, consumer = 0x0C;
inline constexpr std::int64_t menuUp = 0x42, menuDown = 0x43, menuLeft = 0x44, menuRight = 0x45;
inline constexpr std::int64_t centre = 0x80, appMenu = 0x86;
inline constexpr std::int64_t t0 = 1'800'000'000LL * 1'000'000;  // microseconds

}  // namespace orlen::test::siri

namespace orlen::test {

// Whether LINES holds LINE exactly.
inline bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace orlen::test
