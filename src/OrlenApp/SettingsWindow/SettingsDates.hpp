#pragma once
// The moments the Settings panes show: a medium date with a short time in
// the ICU locale given, in the host's time zone.
#include <string>

namespace orlen {

struct SettingsDates {
    // Seconds since 1970; empty for a moment that is not finite.
    static std::string mediumShort(double seconds, const std::string& locale);
};

}  // namespace orlen
