/*
 * Runs a key lookup over two tables and collects one line for each row that goes wrong. The first
 * table pairs chords with the action they must give under the default bindings, or with no action.
 * The second uses altered copies of those defaults to see that a rebinding takes effect and leaves
 * the other keys alone. Both tables go through the lookup passed in, and the form without
 * arguments passes QuickKeyMap::action.
 */
#include "ChannelKeysSelftest/QuickKeyMapSelftest.hpp"

namespace orlen {

std::vector<std::string> QuickKeyMapSelftest::selftest() { return selftest(&QuickKeyMap::action); }

std::vector<std::string> QuickKeyMapSelftest::selftest(const Lookup& lookup) {
    using namespace QuickKeyMap;
    std::vector<std::string> failures;
    // The amounts expected in the first table are those of the defaults, so a changed default
    // needs its rows changed too.
    const Bindings& d = Bindings::defaults();
    using K = Action::Kind;
    struct Case {
        std::string label;
        Chord chord;
        // An empty want means the chord must do nothing, so any action at all fails that row.
        std::optional<Action> want;
    };
    // The flags after the key are positional: the first is Ctrl, the second Alt and the last
    // Shift. Swapping two of them still compiles but tests another chord.
    const Chord shiftCtrlRight("Right", true, false, false, true);
    const Chord shiftCtrlLeft("Left", true, false, false, true);
    // One modifier selects the seek step: 10 bare, 30 with Ctrl, 120 with Alt, 900 with Super,
    // negative for backward. The rows with nullopt fence this in, for example Ctrl+Alt+Left must
    // not fall back to either the 30 or the 120 step.
    const std::vector<Case> table{
        {"Left", "Left", Action::seek(-10)},
        {"Right", "Right", Action::seek(10)},
        {"Z", "z", Action::seek(-10)},
        {"X", "x", Action::seek(10)},
        {"Ctrl+Left", Chord::ctrl("Left"), Action::seek(-30)},
        {"Ctrl+Right", Chord::ctrl("Right"), Action::seek(30)},
        {"Ctrl+Z", Chord::ctrl("z"), Action::seek(-30)},
        {"Alt+Left", Chord::alt("Left"), Action::seek(-120)},
        {"Alt+Right", Chord::alt("Right"), Action::seek(120)},
        {"Super+Left", Chord::super("Left"), Action::seek(-900)},
        {"Super+Right", Chord::super("Right"), Action::seek(900)},
        {"Super+X", Chord::super("x"), Action::seek(900)},
        {"Ctrl+Up", Chord::ctrl("Up"), Action::speed(0.25)},
        {"Ctrl+Down", Chord::ctrl("Down"), Action::speed(-0.25)},
        {"D", "d", Action::speed(0.25)},
        {"S", "s", Action::speed(-0.25)},
        {"Up", "Up", Action::volume(5)},
        {"Down", "Down", Action::volume(-5)},
        {"F", "f", Action::of(K::fullscreen)},
        {"Space", "Space", Action::of(K::playPause)},
        {"Return", "Return", Action::of(K::playPause)},
        {"M", "m", Action::of(K::mute)},
        {"Escape", "Escape", Action::of(K::exitFullscreen)},
        {"Backspace", "Backspace", Action::of(K::speedReset)},
        {".", ".", Action::frameStep(true)},
        {",", ",", Action::frameStep(false)},
        {"Shift+Ctrl+Right", shiftCtrlRight, Action::of(K::nextFile)},
        {"Shift+Ctrl+Left", shiftCtrlLeft, Action::of(K::previousFile)},
        {"Ctrl+W (close belongs to the menu)", Chord::ctrl("w"), std::nullopt},
        {"Ctrl+Q", Chord::ctrl("q"), std::nullopt},
        {"Shift+Right (shift is not a seek tier)", Chord("Right", false, false, false, true), std::nullopt},
        {"Ctrl+Alt+Left (two modifiers is no tier)", Chord("Left", true, true), std::nullopt},
        {"Alt+Up (volume is bare arrows only)", Chord::alt("Up"), std::nullopt},
        {"K", "k", std::nullopt},
    };
    for (const Case& c : table) {
        auto got = lookup(c.chord, d);
        if (got != c.want) failures.push_back("quick keys: " + c.label + " gave " + text(got) + ", expected " + text(c.want));
    }

    // Changes a copy of the defaults, so one rebinding can't leak into the next and all other keys
    // keep their usual meaning.
    auto with = [&](auto change) {
        Bindings b = d;
        change(b);
        return b;
    };
    const Bindings playK = with([](Bindings& b) { b.playPause = {"k"}; });
    const Bindings steps = with([](Bindings& b) { b.seek = {5, 20, 60, 600}; });
    // Z seeks backward by default, so here one key has two claims and play/pause must win. X must
    // still give seek(10).
    const Bindings playZ = with([](Bindings& b) { b.playPause = {"z"}; });
    // A chord bound directly gets the bare step: Alt+L must seek 10, although Alt+Right seeks 120.
    const Bindings altL = with([](Bindings& b) { b.seekForward = {Chord::alt("l")}; });
    const Bindings upSpeed = with([](Bindings& b) { b.speedUp = {"Up"}; });
    const auto play = Action::of(K::playPause);
    struct Rebinding {
        // A reference, so the bindings must be named locals that outlive the table. A temporary
        // built inside a row would be gone when the loop runs.
        const Bindings& bindings;
        Chord chord;
        // A predicate instead of a fixed value, because the Space row only demands that the result
        // isn't play.
        std::function<bool(const std::optional<Action>&)> ok;
        const char* line;
    };
    // Captures want by value, since the returned predicate is called after this parameter has
    // gone.
    auto is = [](std::optional<Action> want) { return [want](const std::optional<Action>& got) { return got == want; }; };
    const std::vector<Rebinding> rebindings{
        {playK, "k", is(play), "quick keys: a rebound play key (K) was ignored"},
        {playK, "Space", [&](const std::optional<Action>& got) { return got != play; },
         "quick keys: Space still played after it was rebound away"},
        {steps, Chord::alt("Right"), is(Action::seek(60)), "quick keys: custom Alt tier was not used"},
        {playZ, "z", is(play), "quick keys: Z bound to play/pause still seeked"},
        {playZ, "x", is(Action::seek(10)), "quick keys: X stopped seeking when only Z was rebound"},
        {altL, Chord::alt("l"), is(Action::seek(10)), "quick keys: a seek bound to Alt+L was ignored"},
        {altL, "l", is(std::nullopt), "quick keys: bare L acted when only Alt+L was bound"},
        {upSpeed, "Up", is(Action::speed(0.25)), "quick keys: Up bound to speed still changed volume"},
    };
    for (const Rebinding& r : rebindings) {
        if (!r.ok(lookup(r.chord, r.bindings))) failures.push_back(r.line);
    }
    return failures;
}

}  // namespace orlen
