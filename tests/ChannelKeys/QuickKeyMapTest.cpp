// The Quick Player's key map: its own checks, that they catch a broken rule,
// and the rebinding edge cases as one table.
#include <gtest/gtest.h>

#include "ChannelKeys/QuickKeyMap.hpp"
#include "ChannelKeysSelftest/QuickKeyMapSelftest.hpp"

namespace orlen::QuickKeyMap {
namespace {

// The self-test returns one line of text for each rule that failed, so an empty list is a pass.
// Comparing the whole list, and not just its size, makes a failure print the lines themselves.
TEST(QuickKeyMap, SelftestPasses) { EXPECT_EQ(QuickKeyMapSelftest::selftest(), std::vector<std::string>{}); }

// The self-test accepts a replacement for the key map's action function. Each replacement here
// breaks one rule and hands other chords to the real one. The reported list must match exactly, so
// a fault that goes unseen and a fault that sets off further lines both fail.
TEST(QuickKeyMap, SelftestReportsABrokenRule) {
    // Shift taken as a seek tier (the bare step).
    auto shiftSeeks = [](const Chord& chord, const Bindings& b) -> std::optional<Action> {
        // Leaving out chords with command held keeps the fault to Shift+Right alone; those chords
        // still get their answer from the real map.
        if (chord.shift && !chord.command && chord.key == "Right") return Action::seek(10);
        return action(chord, b);
    };
    EXPECT_EQ(QuickKeyMapSelftest::selftest(shiftSeeks),
              (std::vector<std::string>{"quick keys: Shift+Right (shift is not a seek tier) gave seek(+10), expected none"}));
    // Spare keys that never step aside.
    auto zAlwaysSeeks = [](const Chord& chord, const Bindings& b) -> std::optional<Action> {
        // Ignores the bindings on purpose. The real map gives z its back step only while no
        // binding claims the key.
        if (chord.isBare() && chord.key == "z") return Action::seek(-10);
        return action(chord, b);
    };
    EXPECT_EQ(QuickKeyMapSelftest::selftest(zAlwaysSeeks),
              (std::vector<std::string>{"quick keys: Z bound to play/pause still seeked"}));
}

// Starts from the defaults and changes only what the callback touches, so a list a case does not
// name still has its default keys.
Bindings with(const std::function<void(Bindings&)>& change) {
    Bindings b = Bindings::defaults();
    change(b);
    return b;
}

TEST(QuickKeyMap, EdgeCases) {
    const Bindings d = Bindings::defaults();
    // A seek list counts only when it has exactly four steps. With three or five, the default
    // steps apply, which is why Alt+Right still gives 120 and Left still gives -10.
    const Bindings three = with([](Bindings& b) { b.seek = {1, 2, 3}; });
    const Bindings five = with([](Bindings& b) { b.seek = {1, 2, 3, 4, 5}; });
    // Four steps are taken without a range check, zero and negative included. Ctrl reads the
    // second step, so Ctrl+Right gives -7; a bare Left negates the first, giving -0.0.
    const Bindings four = with([](Bindings& b) { b.seek = {0, -7, 1, 2}; });
    // Shows which keys come from the bindings and which are fixed: the arrows stop seeking and
    // Space stops playing, while z, x, Up, Down and Shift+Ctrl+Right keep working.
    const Bindings empty = with([](Bindings& b) {
        b.playPause = b.seekBack = b.seekForward = b.speedUp = b.speedDown = b.fullscreen = {};
    });
    // Binding z with any modifier is enough to take the bare z out of seeking, and x is judged
    // separately.
    const Bindings altZ = with([](Bindings& b) { b.fullscreen = {Chord::alt("z")}; });
    // When the binding itself contains Ctrl, that Ctrl is not read again as a tier: Ctrl+j gives
    // the first step, -10.
    const Bindings ctrlJ = with([](Bindings& b) { b.seekBack = {Chord::ctrl("j")}; });
    // One key in two lists pins the precedence: play wins over full screen, and forward wins over
    // back.
    const Bindings both = with([](Bindings& b) {
        b.fullscreen = {"Space"};
        b.seekBack = {"Left", "q"};
        b.seekForward = {"Right", "q"};
    });
    const Bindings upperZ = with([](Bindings& b) { b.seekBack = {"Z"}; });
    const Bindings noLeft = with([](Bindings& b) { b.seekBack = {}; });
    const Bindings emptyKey = with([](Bindings& b) { b.playPause = {""}; });
    // The flags after the key are Ctrl, Alt, Super, Shift, in that order, which differs from the
    // order in a label.
    const Chord shiftCtrlRight("Right", true, false, false, true);
    const Chord shiftCtrlLeft("Left", true, false, false, true);
    using K = Action::Kind;
    // The bindings are held by reference, so each row must name a local declared above. A
    // temporary built inside a row would be gone before the loop reads it.
    struct Case {
        const char* what;
        const Bindings& bindings;
        Chord chord;
        std::optional<Action> want;
    };
    const std::vector<Case> cases{
        {"three steps: defaults", three, Chord::alt("Right"), Action::seek(120)},
        {"five steps: defaults", five, "Left", Action::seek(-10)},
        {"five steps: defaults", five, Chord::super("x"), Action::seek(900)},
        {"four steps as they are", four, Chord::ctrl("Right"), Action::seek(-7)},
        {"four steps as they are", four, "Left", Action::seek(-0.0)},
        {"all empty: arrows do not seek", empty, "Left", std::nullopt},
        {"all empty: arrows do not seek", empty, Chord::ctrl("Right"), std::nullopt},
        {"all empty: z seeks", empty, "z", Action::seek(-10)},
        {"all empty: x by tier", empty, Chord::alt("x"), Action::seek(120)},
        {"all empty: no play key", empty, "Space", std::nullopt},
        {"all empty: volume stays", empty, "Up", Action::volume(5)},
        {"all empty: volume stays", empty, "Down", Action::volume(-5)},
        {"all empty: next file", empty, shiftCtrlRight, Action::of(K::nextFile)},
        {"all empty: d is free", empty, "d", std::nullopt},
        {"Alt+z bound: full screen", altZ, Chord::alt("z"), Action::of(K::fullscreen)},
        {"Alt+z bound: z steps aside", altZ, "z", std::nullopt},
        {"Alt+z bound: x still seeks", altZ, "x", Action::seek(10)},
        {"seekBack Ctrl+j: first step", ctrlJ, Chord::ctrl("j"), Action::seek(-10)},
        {"seekBack Ctrl+j: bare j", ctrlJ, "j", std::nullopt},
        {"seekBack Ctrl+j: Left unbound", ctrlJ, "Left", std::nullopt},
        {"play and full screen: play", both, "Space", Action::of(K::playPause)},
        {"both seek lists: forward", both, "q", Action::seek(10)},
        {"both seek lists: forward by tier", both, Chord::super("q"), Action::seek(900)},
        {"upper case not folded", d, "Z", std::nullopt},
        {"upper case bound", upperZ, "Z", Action::seek(-10)},
        {"upper case bound: z still spare", upperZ, "z", Action::seek(-10)},
        {"previous file without Left", noLeft, shiftCtrlLeft, Action::of(K::previousFile)},
        {"Shift+Ctrl+Alt+Right", d, Chord("Right", true, true, false, true), std::nullopt},
        {"Super+Up", d, Chord::super("Up"), std::nullopt},
        {"Ctrl+m", d, Chord::ctrl("m"), std::nullopt},
        {"Ctrl+Escape", d, Chord::ctrl("Escape"), std::nullopt},
        {"Shift+m", d, Chord("m", false, false, false, true), std::nullopt},
        {"Shift+Ctrl+x", d, Chord("x", true, false, false, true), std::nullopt},
        {"empty key", d, "", std::nullopt},
        {"empty key bound", emptyKey, "", Action::of(K::playPause)},
    };
    // Both sides are turned into text first, so a mismatch prints a readable action, and a chord
    // with no action compares like the others.
    for (const Case& c : cases) {
        EXPECT_EQ(text(action(c.chord, c.bindings)), text(c.want)) << c.what << " [" << c.chord.label() << "]";
    }
}

TEST(QuickKeyMap, ChordsCompareAndHashAllFields) {
    ChordHash hash;
    EXPECT_EQ(Chord::ctrl("Left"), Chord("Left", true));
    EXPECT_NE(Chord::ctrl("Left"), Chord::alt("Left"));
    EXPECT_NE(Chord("z"), Chord("Z"));
    EXPECT_EQ(hash(Chord::ctrl("Left")), hash(Chord("Left", true)));
    // Hashes may collide in general; this pair checks that the modifiers take part in the hash and
    // not only the key.
    EXPECT_NE(hash(Chord::ctrl("Left")), hash(Chord::alt("Left")));
    // Setting all four modifiers first shows that bare() clears each of them and leaves the key.
    EXPECT_EQ(Chord("Left", true, true, true, true).bare(), Chord("Left"));
    EXPECT_EQ(Chord("Right", true, true, true, true).label(), "Shift+Ctrl+Alt+Super+Right");
}

}  // namespace
}  // namespace orlen::QuickKeyMap
