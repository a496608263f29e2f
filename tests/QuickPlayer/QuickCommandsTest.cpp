// The words and numbers the player's commands show and use: the seek and
// speed labels, the subtitle lift, the scrub decision and the app menu's
// commands.
#include <gtest/gtest.h>

#include "OrlenApp/QuickPlayer/QuickPlayer.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"
#include "OrlenApp/QuickPlayer/QuickScrub.hpp"

namespace orlen {
namespace {

TEST(QuickCommands, SeekAndSpeedLabels) {
    // Whole minutes switch the unit, so 60 gives "+1 min" while 10 stays in seconds. Fractions are
    // cut toward zero: -10.7 reads as 10, not 11. Negative labels carry U+2212, the true minus
    // sign, so an ASCII hyphen would fail the comparison.
    const std::vector<std::pair<double, std::string>> skips{
        {10, "+10 s"}, {-30, "\u221230 s"}, {120, "+2 min"}, {-900, "\u221215 min"}, {60, "+1 min"}, {-10.7, "\u221210 s"},
        {0, "+0 s"},
    };
    for (auto& [seconds, text] : skips) EXPECT_EQ(QuickPlayerController::skipLabel(seconds), text) << seconds;
    // No trailing zeros: 1.5 must not read "1.50", nor 2 "2.0". The sign is U+00D7, not the letter
    // x.
    const std::vector<std::pair<double, std::string>> speeds{
        {1, "1\u00D7"}, {1.25, "1.25\u00D7"}, {1.5, "1.5\u00D7"}, {0.75, "0.75\u00D7"}, {2, "2\u00D7"}, {4, "4\u00D7"},
        {0.25, "0.25\u00D7"}, {1.1, "1.1\u00D7"},
    };
    for (auto& [speed, text] : speeds) EXPECT_EQ(QuickPlayerController::speedLabel(speed), text) << speed;
}

// With the first flag false the margin is a flat 22. With it true, the extra lift shrinks as the
// height grows: height 1 adds 89280, and 89280 / 540 = 165.3, which gives 22 + 165 = 187.
TEST(QuickCommands, SubtitlesLiftAboveTheControls) {
    EXPECT_EQ(QuickPlayerController::subtitleMargin(false, false, 540), 22);
    EXPECT_EQ(QuickPlayerController::subtitleMargin(true, false, 540), 187);
    EXPECT_EQ(QuickPlayerController::subtitleMargin(true, true, 1080), 115);
    // A view not yet laid out counts as one point high.
    EXPECT_EQ(QuickPlayerController::subtitleMargin(true, false, 0), 89302);
}

TEST(QuickCommands, OnlyPreciseMostlyHorizontalScrollsSeek) {
    using QuickScrub::Source;
    using QuickScrub::Unit;
    struct Case {
        const char* name;
        Unit unit;
        Source source;
        double dx, dy;
        // nullopt means the scroll must not seek. Otherwise the sign is opposite to dx, at a
        // quarter per surface unit: 8 gives -2, and 0.4 wheel units * 15 = 6 gives -1.5.
        std::optional<double> seek;
    };
    // The same wheel unit is accepted from a touchpad but refused from a mouse or unknown device,
    // so the source decides there. A dx of 3 against a dy of 2 is already too steep.
    const std::vector<Case> cases{
        {"touchpad, surface units, to the right", Unit::surface, Source::touchpad, 8, 1, -2},
        {"touchpad on X11, wheel units times 15", Unit::wheel, Source::touchpad, 0.4, 0, -1.5},
        {"touchpad, to the left", Unit::surface, Source::touchpad, -4, 0, 1},
        {"mouse wheel sideways", Unit::wheel, Source::mouse, 1, 0, std::nullopt},
        {"mouse wheel down", Unit::wheel, Source::mouse, 0, 1, std::nullopt},
        {"unknown device in wheel units", Unit::wheel, Source::other, 3, 0, std::nullopt},
        {"mostly vertical", Unit::surface, Source::touchpad, 3, 2.5, std::nullopt},
        {"diagonal at the ratio", Unit::surface, Source::touchpad, 3, 2, std::nullopt},
        {"half a point", Unit::surface, Source::touchpad, 0.5, 0, std::nullopt},
        {"not a number", Unit::surface, Source::touchpad, std::nan(""), 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto delta = QuickScrub::precise(c.unit, c.source, c.dx, c.dy);
        // Either step may refuse the scroll; both refusals end as nullopt, so a row doesn't tell
        // which one did.
        std::optional<double> seek = delta ? QuickScrub::seekFor(*delta) : std::nullopt;
        EXPECT_EQ(seek.has_value(), c.seek.has_value()) << c.name;
        // EXPECT_EQ doesn't stop the test on a mismatch, so both sides are checked before being
        // dereferenced.
        if (seek && c.seek) {
            EXPECT_DOUBLE_EQ(*seek, *c.seek) << c.name;
        }
    }
}

TEST(QuickCommands, MenuCommandsAndTheirActions) {
    using A = QuickKeyMap::Action;
    using K = A::Kind;
    // Speed entries are steps of 0.25 up or down, not target speeds. A name without a command,
    // such as "reload", yields nullopt.
    const std::vector<std::pair<std::string, std::optional<A>>> table{
        {"playPause", A::of(K::playPause)}, {"rewind", A::seek(-60)},        {"forward", A::seek(60)},
        {"backShort", A::seek(-15)},        {"forwardShort", A::seek(15)},   {"speedUp", A::speed(0.25)},
        {"speedDown", A::speed(-0.25)},     {"speedReset", A::of(K::speedReset)}, {"fullscreen", A::of(K::fullscreen)},
        {"reload", std::nullopt},           {"", std::nullopt},
    };
    // The 15 passed here is the size expected of the two short seeks; rewind and forward are
    // expected at 60.
    for (const auto& [name, action] : table) EXPECT_EQ(QuickPlayer::menuAction(name, 15), action) << name;
}

}  // namespace
}  // namespace orlen
