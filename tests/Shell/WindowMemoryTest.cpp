/*
 * Runs shouldEnterFullScreen over a table of launch readings. Full screen is wanted when it was
 * asked for at launch or was on before, unless the window already has it or the television that
 * was on at quit is attached again.
 */
#include <gtest/gtest.h>

#include "Shell/WindowMemory.hpp"

namespace orlen {
namespace {

TEST(WindowMemory, FullScreenAtLaunch) {
    using Screen = WindowMemory::Screen;
    const std::vector<Screen> withTv = {{"Built-in", true}, {"LG TV", false}};
    // The built-in screen bears the remembered television's name here, so matching by name alone
    // would give the wrong answer.
    const std::vector<Screen> builtInOnly = {{"LG TV", true}};
    struct Row {
        const char* name;
        bool onLaunch, was, tvAtQuit;
        std::optional<std::string> tvName;
        std::vector<Screen> screens;
        bool already, want;
    };
    // The television rows differ in one fact each: on at quit, remembered and attached gives
    // false, and losing any one of the three gives true again.
    const Row rows[] = {
        {"nothing asked", false, false, false, {}, withTv, false, false},
        {"asked at launch", true, false, false, {}, withTv, false, true},
        {"left in full screen", false, true, false, {}, withTv, false, true},
        {"already full screen", true, true, false, {}, withTv, true, false},
        {"television takes it back", true, false, true, "LG TV", withTv, false, false},
        {"television not attached", true, false, true, "Sony", withTv, false, true},
        {"no remembered television", true, false, true, {}, withTv, false, true},
        {"a built-in screen is never the television", true, false, true, "LG TV", builtInOnly, false, true},
        {"television was off at quit", true, false, false, "LG TV", withTv, false, true},
    };
    for (auto& row : rows) {
        WindowMemory::Reading r;
        r.fullscreenOnLaunch = row.onLaunch;
        r.wasFullScreen = row.was;
        r.tvOnAtQuit = row.tvAtQuit;
        r.tvName = row.tvName;
        r.screens = row.screens;
        r.alreadyFullScreen = row.already;
        EXPECT_EQ(WindowMemory::shouldEnterFullScreen(r), row.want) << row.name;
    }
}

}  // namespace
}  // namespace orlen
