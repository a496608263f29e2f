#pragma once
// What one key press means to a Quick Player window: a chord (a key name and
// four modifiers) and the user's bindings in, at most one player action out.
// Six actions can be rebound and the four seek steps changed; every other key
// is fixed. A rebinding wins over every fixed meaning of its chord; the seek
// keys are modifier tiers (bare, Ctrl, Alt, Super: the first to fourth step);
// "z" and "x" are spare seek keys that step aside once the user binds them.
//
// The modifiers keep the names of the key map's first home: `command` is the
// Ctrl key, `option` Alt and `control` Super; labels and lines say Ctrl, Alt
// and Super.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlen::QuickKeyMap {

inline constexpr double speedStep = 0.25;
inline constexpr double volumeStep = 5;

struct Chord {
    // "Space", "Return", "Backspace", "Escape", "Up", "Down", "Left", "Right",
    // or the key's single character in lower case.
    std::string key;
    bool command = false;  // Ctrl
    bool option = false;   // Alt
    bool control = false;  // Super
    bool shift = false;

    Chord(std::string key, bool command = false, bool option = false, bool control = false, bool shift = false)
        : key(std::move(key)), command(command), option(option), control(control), shift(shift) {}
    Chord(const char* key) : Chord(std::string(key)) {}
    static Chord ctrl(std::string key) { return Chord(std::move(key), true); }
    static Chord alt(std::string key) { return Chord(std::move(key), false, true); }
    static Chord super(std::string key) { return Chord(std::move(key), false, false, true); }

    Chord bare() const { return Chord(key); }
    bool isBare() const { return !command && !option && !control && !shift; }
    // "Shift+Ctrl+Alt+Super+Right" in that order.
    std::string label() const;
    bool operator==(const Chord&) const = default;
};

struct ChordHash {
    std::size_t operator()(const Chord& chord) const;
};

struct Bindings {
    std::vector<Chord> playPause;
    std::vector<Chord> seekBack;
    std::vector<Chord> seekForward;
    std::vector<Chord> speedUp;
    std::vector<Chord> speedDown;
    std::vector<Chord> fullscreen;
    std::vector<int> seek;  // seconds per tier: bare, Ctrl, Alt, Super

    static const Bindings& defaults();
};

struct Action {
    enum class Kind { seek, speed, volume, frameStep, playPause, speedReset, mute, fullscreen, exitFullscreen, nextFile, previousFile };
    Kind kind = Kind::playPause;
    double amount = 0;     // seek (seconds), speed and volume steps
    bool forward = false;  // frameStep

    static Action seek(double seconds) { return {Kind::seek, seconds, false}; }
    static Action speed(double step) { return {Kind::speed, step, false}; }
    static Action volume(double step) { return {Kind::volume, step, false}; }
    static Action frameStep(bool forward) { return {Kind::frameStep, 0, forward}; }
    static Action of(Kind kind) { return {kind, 0, false}; }
    // "seek(-10)", "speed(+0.25)", "frameStep(forward: true)", "mute".
    std::string text() const;
    bool operator==(const Action&) const = default;
};

// The action `chord` means with `bindings`; none when it means nothing to
// the player (the key then goes on to the window and the menus).
std::optional<Action> action(const Chord& chord, const Bindings& bindings);

// "none" or the action's text.
std::string text(const std::optional<Action>& action);

}  // namespace orlen::QuickKeyMap
