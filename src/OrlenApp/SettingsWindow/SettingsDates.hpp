#pragma once
// The moments the Settings panes show: a medium date with a short time, or
// an abbreviated date alone, in the ICU locale given, in the host's time zone.
#include <string>

namespace orlen {

struct SettingsDates {
    // Seconds since 1970; empty for a moment that is not finite.
    static std::string mediumShort(double seconds, const std::string& locale);
    // The date alone, abbreviated ("Dec 19, 2026" in English).
    static std::string abbreviated(double seconds, const std::string& locale);
};

}  // namespace orlen
