#pragma once
// Pins the kit tests' text to one font (tests/QXMenuKit/fonts.conf) before
// anything asks fontconfig: a program whose files include this header pins it
// while it starts (kFontPinned, one for the whole program).
#include <cstdlib>

#include "support/TestEnv.hpp"

namespace qx::test {

inline bool pinFont() {
    static const bool pinned = [] {
        const auto conf = orlen::test::sourceDir() / "tests" / "QXMenuKit" / "fonts.conf";
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        return true;
    }();
    return pinned;
}

[[maybe_unused]] inline const bool kFontPinned = pinFont();

}  // namespace qx::test
