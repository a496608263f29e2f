/*
 * Resolves a chord by trying rules from the most specific to the most general and stopping at the
 * first that applies. Exact matches against the user's bindings come first, then the seek keys
 * with their modifier tiers, then the fixed Shift combinations and bare keys. The order of the
 * checks is what lets a rebinding win, so moving one changes what keys mean. The remaining
 * functions give chords and actions their text, hash and default values.
 */
#include "ChannelKeys/QuickKeyMap.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orlen::QuickKeyMap {

namespace {

bool contains(const std::vector<Chord>& list, const Chord& chord) {
    return std::find(list.begin(), list.end(), chord) != list.end();
}

bool anyModifier(const Chord& c) { return c.command || c.option || c.control || c.shift; }

// A bare chord of `list` with `key`, or the spare key unbound everywhere.
bool seekMatch(const std::vector<Chord>& list, const Chord& chord, const char* spare,
               const std::vector<const std::vector<Chord>*>& all) {
    // Only the binding must be bare. The pressed chord's modifiers are ignored here because the
    // caller uses them to choose the step.
    for (const Chord& c : list) {
        if (c.isBare() && c.key == chord.key) return true;
    }
    if (chord.key != spare) return false;
    // A binding with modifiers retires the spare key as well: once Ctrl+z is bound to fullscreen,
    // bare z no longer seeks.
    for (const auto* l : all) {
        for (const Chord& c : *l) {
            if (c.key == spare) return false;
        }
    }
    return true;
}

std::optional<Action> shiftRules(const Chord& c) {
    if (c.shift && c.command && !c.option && !c.control) {
        if (c.key == "Right") return Action::of(Action::Kind::nextFile);
        if (c.key == "Left") return Action::of(Action::Kind::previousFile);
    }
    return std::nullopt;
}

std::optional<Action> fixedBare(const std::string& key) {
    if (key == "Up") return Action::volume(volumeStep);
    if (key == "Down") return Action::volume(-volumeStep);
    if (key == "m") return Action::of(Action::Kind::mute);
    if (key == "Escape") return Action::of(Action::Kind::exitFullscreen);
    if (key == "Backspace") return Action::of(Action::Kind::speedReset);
    if (key == ".") return Action::frameStep(true);
    if (key == ",") return Action::frameStep(false);
    return std::nullopt;
}

std::string number(double value, bool sign) {
    char buffer[32];
    // Writes the shortest text that reads back as the same value, whatever the locale, so 0.25
    // prints as "0.25" and 5 as "5". Negative values bring their own sign.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, r.ptr);
    return sign && !std::signbit(value) ? "+" + text : text;
}

}  // namespace

std::string Chord::label() const {
    std::string out;
    if (shift) out += "Shift+";
    if (command) out += "Ctrl+";
    if (option) out += "Alt+";
    if (control) out += "Super+";
    if (key.size() == 1) {
        char k = key[0];
        out += (k >= 'a' && k <= 'z') ? static_cast<char>(k - 'a' + 'A') : k;
    } else {
        out += key;
    }
    return out;
}

std::size_t ChordHash::operator()(const Chord& c) const {
    // Covers the same five fields that equality compares; a field added to Chord needs no place
    // here, but one removed from equality must leave the hash too.
    std::size_t h = std::hash<std::string>{}(c.key);
    for (bool flag : {c.command, c.option, c.control, c.shift}) h = h * 31 + (flag ? 1 : 0);
    return h;
}

const Bindings& Bindings::defaults() {
    static const Bindings value{
        {"Space", "Return"}, {"Left"}, {"Right"}, {Chord::ctrl("Up"), "d"}, {Chord::ctrl("Down"), "s"}, {"f"},
        {10, 30, 120, 900}};
    return value;
}

std::string Action::text() const {
    switch (kind) {
    case Kind::seek: return "seek(" + number(amount, true) + ")";
    case Kind::speed: return "speed(" + number(amount, true) + ")";
    case Kind::volume: return "volume(" + number(amount, true) + ")";
    case Kind::frameStep: return std::string("frameStep(forward: ") + (forward ? "true" : "false") + ")";
    case Kind::playPause: return "playPause";
    case Kind::speedReset: return "speedReset";
    case Kind::mute: return "mute";
    case Kind::fullscreen: return "fullscreen";
    case Kind::exitFullscreen: return "exitFullscreen";
    case Kind::nextFile: return "nextFile";
    case Kind::previousFile: return "previousFile";
    }
    return "?";
}

std::string text(const std::optional<Action>& action) { return action ? action->text() : "none"; }

std::optional<Action> action(const Chord& chord, const Bindings& b) {
    // Any other number of steps falls back to the defaults as a whole, which keeps every tier
    // index below within range.
    const std::vector<int>& steps = b.seek.size() == 4 ? b.seek : Bindings::defaults().seek;
    // A chord listed under several actions takes the first of these checks. Matching includes
    // modifiers, so by default Ctrl+Up changes the speed while bare Up goes on to the volume.
    if (contains(b.playPause, chord)) return Action::of(Action::Kind::playPause);
    if (contains(b.speedUp, chord)) return Action::speed(speedStep);
    if (contains(b.speedDown, chord)) return Action::speed(-speedStep);
    if (contains(b.fullscreen, chord)) return Action::of(Action::Kind::fullscreen);
    // A seek chord bound with modifiers is a key of its own and takes the first step. With Ctrl+j
    // bound to seek back, it moves 10 s by default, not the 30 s of the Ctrl tier.
    if (anyModifier(chord)) {
        if (contains(b.seekBack, chord)) return Action::seek(-steps[0]);
        if (contains(b.seekForward, chord)) return Action::seek(steps[0]);
    }
    const std::vector<const std::vector<Chord>*> all{&b.playPause, &b.speedUp,  &b.speedDown,
                                                     &b.fullscreen, &b.seekBack, &b.seekForward};
    bool back = seekMatch(b.seekBack, chord, "z", all);
    bool forward = seekMatch(b.seekForward, chord, "x", all);
    // With the defaults, Right seeks +10, Ctrl+Right +30, Alt+Left -120 and Super+z -900. Shift
    // never seeks, and two held modifiers mean nothing. Forward wins if a key is bound both ways.
    if (back || forward) {
        if (chord.shift) return shiftRules(chord);
        int held = (chord.command ? 1 : 0) + (chord.option ? 1 : 0) + (chord.control ? 1 : 0);
        if (held > 1) return std::nullopt;
        std::size_t tier = chord.command ? 1 : chord.option ? 2 : chord.control ? 3 : 0;
        double step = steps[tier];
        return Action::seek(forward ? step : -step);
    }
    // Reached when the key does not seek, so Shift+Ctrl+Right still changes file after the arrows
    // are unbound.
    if (chord.shift) return shiftRules(chord);
    // The fixed keys work bare only: Ctrl+m must not mute.
    if (chord.command || chord.option || chord.control) return std::nullopt;
    return fixedBare(chord.key);
}

}  // namespace orlen::QuickKeyMap
