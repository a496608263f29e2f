// The library player's keys: the decision table over the built-in chords and
// lengths, and the effect on a real engine (speed and volume read back).
#include <gtest/gtest.h>

#include "Commands/LibraryKeys.hpp"
#include "CommandsFixture.hpp"
#include "MediaEngine/EngineTestSupport.hpp"
#include "MediaEngine/MPVEngine.hpp"
#include "MediaEngine/MediaURL.hpp"
#include "Shortcuts/ShortcutStore.hpp"

namespace orlen {
namespace {

// GoogleTest builds a new fixture object for each test, so chords rebound in one test live in that
// test's own preference store and do not carry over to the next.
class LibraryKeysTest : public ::testing::Test, public test::CommandsFixture {};

using K = ShortcutStore::LibraryKey::Kind;
using LK = ShortcutStore::LibraryKey;

TEST_F(LibraryKeysTest, DecisionsWithTheBuiltInChords) {
    // The number in `want` depends on the kind: signed seconds for a seek, a signed change for
    // speed and volume, and 0 where the kind needs no amount. An empty `want` means the chord is
    // no library key. The `video` flag matters as much as the chord: Up and f give a key with
    // video and nothing without it, while Return still plays and pauses.
    struct Case {
        KeyCombo chord;
        bool video;
        LK want;
    } cases[] = {
        {{.key = "Left"}, true, {K::seek, -10}},
        {{.key = "Right", .command = true}, true, {K::seek, 30}},
        {{.key = "Left", .option = true}, true, {K::seek, -120}},
        {{.key = "x", .control = true}, true, {K::seek, 900}},
        {{.key = "z"}, true, {K::seek, -10}},
        {{.key = "Right", .command = true, .option = true}, true, {}},  // two length modifiers
        {{.key = "Right", .shift = true}, true, {}},
        {{.key = "Up", .command = true}, true, {K::speed, 0.25}},
        {{.key = "s"}, true, {K::speed, -0.25}},
        {{.key = "Space"}, true, {K::playPause, 0}},
        {{.key = "Return"}, false, {K::playPause, 0}},
        {{.key = "Up"}, true, {K::volume, 5}},
        {{.key = "Up"}, false, {}},  // audio: no volume key
        {{.key = "f"}, true, {K::fullscreen, 0}},
        {{.key = "f"}, false, {}},
    };
    for (auto& c : cases) EXPECT_EQ(objects.shortcuts.libraryKey(c.chord, c.video), c.want) << c.chord.display();

    // The sum is rounded to two decimals and held between 0.5 and 2.0: 1.333 + 0.25 = 1.583 gives
    // 1.58, and 0.6 - 0.25 = 0.35 is raised to 0.5.
    struct Speed {
        double from, delta, want;
    } speeds[] = {{1.0, 0.25, 1.25}, {2.0, 0.25, 2.0}, {0.5, -0.25, 0.5}, {1.333, 0.25, 1.58}, {0.6, -0.25, 0.5}};
    for (auto& s : speeds) EXPECT_DOUBLE_EQ(ShortcutStore::nextSpeed(s.from, s.delta), s.want) << s.from;

    // Only bare skip chords make a skip key: seekBack on Ctrl+J alone leaves J
    // and Ctrl+J without a skip, and Z still skips back.
    objects.shortcuts.set(ShortcutAction::seekBack, KeyCombo{.key = "j", .command = true}, ShortcutStore::noAlternate());
    EXPECT_EQ(objects.shortcuts.libraryKey(KeyCombo{.key = "j"}, true), LK{});
    EXPECT_EQ(objects.shortcuts.libraryKey(KeyCombo{.key = "j", .command = true}, true), LK{});
    EXPECT_EQ(objects.shortcuts.libraryKey(KeyCombo{.key = "z"}, true), (LK{K::seek, -10}));
}

TEST_F(LibraryKeysTest, TakesKeysOnlyWithAnItemAndActsOnTheEngine) {
    auto engine = MPVEngine::create(MPVEngine::VideoOutput::none, std::nullopt, "no", {{"audio", "no"}});
    LibraryKeys::Player player{true, true, engine.get()};
    bool webFocus = false;
    int fullScreens = 0, toggles = 0;
    // The closures capture by reference, so changing `player` or `webFocus` further down changes
    // what this same setup reports on the next key. The members are filled by position; the third
    // counts full screen requests and the fourth play/pause requests.
    LibraryKeys::Setup setup{[&] { return std::optional(player); }, [&] { return webFocus; }, [&] { ++fullScreens; },
                             [&] { ++toggles; }};
    auto& store = objects.shortcuts;

    engine->setSpeed(1.333);
    EXPECT_TRUE(LibraryKeys::handle(store, KeyCombo{.key = "d"}, setup));
    EXPECT_NEAR(engine->speed(), 1.58, 1e-9);
    // Up adds 5, so 98 would become 103 without the upper limit.
    engine->setVolume(98);
    EXPECT_TRUE(LibraryKeys::handle(store, KeyCombo{.key = "Up"}, setup));
    EXPECT_NEAR(engine->volume(), 100, 1e-9) << "the volume stops at 100";
    EXPECT_TRUE(LibraryKeys::handle(store, KeyCombo{.key = "Space"}, setup));
    EXPECT_TRUE(LibraryKeys::handle(store, KeyCombo{.key = "f"}, setup));
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(fullScreens, 1);

    // Space was taken a moment ago with the same player, so the focus answer alone turns it down
    // here.
    webFocus = true;
    EXPECT_FALSE(LibraryKeys::handle(store, KeyCombo{.key = "Space"}, setup)) << "a focused web view keeps its keys";
    webFocus = false;
    player.video = false;
    EXPECT_FALSE(LibraryKeys::handle(store, KeyCombo{.key = "Up"}, setup));
    EXPECT_FALSE(LibraryKeys::handle(store, KeyCombo{.key = "f"}, setup));
    player.hasItem = false;
    EXPECT_FALSE(LibraryKeys::handle(store, KeyCombo{.key = "Space"}, setup));
    // With an empty setup there is no player closure to ask, and the key is left alone instead of
    // an empty function being called.
    EXPECT_FALSE(LibraryKeys::handle(store, KeyCombo{.key = "Space"}, LibraryKeys::Setup{}));
}

TEST_F(LibraryKeysTest, SkipsMoveAPlayingFile) {
    auto engine = MPVEngine::create(MPVEngine::VideoOutput::none, std::nullopt, "no", test::quietOptions());
    test::EventWaiter events(*engine);
    // Paused before the load, so the position changes through the skips alone and can be compared
    // with fixed numbers.
    engine->pause(true);
    engine->load(MediaURL::file(test::engineMedia("long.mp4")), 30);
    ASSERT_TRUE(events.waitFor(Event::Kind::fileLoaded));
    // The focus closure is empty too, which counts as no web view having the focus.
    LibraryKeys::Setup setup{[&] { return std::optional(LibraryKeys::Player{true, true, engine.get()}); }, {}, {}};
    // Each step starts where the previous one ended, so the order matters: from 30, 30 - 10 = 20,
    // 20 + 30 = 50, 50 - 10 = 40, and 40 - 120 = -80 becomes 0.
    struct Step {
        KeyCombo chord;
        double at;
    } steps[] = {
        {{.key = "Left"}, 20},                       // back 10
        {{.key = "Right", .command = true}, 50},     // ahead 30
        {{.key = "z"}, 40},                          // back 10
        {{.key = "Left", .option = true}, 0},        // back 120, held at the start
    };
    for (auto& s : steps) {
        ASSERT_TRUE(LibraryKeys::handle(objects.shortcuts, s.chord, setup)) << s.chord.display();
        // A seek finishes after `handle` has returned; waiting for playback to restart keeps the
        // position from being read, or the next skip sent, too early.
        ASSERT_TRUE(events.waitFor(Event::Kind::playbackRestart)) << s.chord.display();
        EXPECT_NEAR(engine->timePosition().value_or(-1), s.at, 1.5) << s.chord.display();
    }
    EXPECT_FALSE(LibraryKeys::handle(objects.shortcuts, KeyCombo{.key = "Right", .command = true, .option = true}, setup));
}

}  // namespace
}  // namespace orlen
