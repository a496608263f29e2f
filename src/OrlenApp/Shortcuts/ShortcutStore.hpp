#pragma once
// The user's keyboard choices: which chords start each shortcut action (as
// overrides of the built-in chords) and the four skip lengths. Keeps them in the
// preferences, builds the bindings every channel page starts with and announces
// fresh ones for live pages. The key path (KeyRouter) matches presses against
// them. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Shortcuts/KeyCombo.hpp"
#include "Shortcuts/ShortcutAction.hpp"
#include "Platform/Published.hpp"

namespace orlen {

class Defaults;

class ShortcutStore : public Observable {
public:
    // One user override of one action.
    struct Binding {
        std::optional<KeyCombo> primary;    // none: the built-in primary
        std::optional<KeyCombo> alternate;  // none: the built-in alternate, unless cleared
        bool alternateCleared = false;      // the user removed the alternate altogether
        bool operator==(const Binding&) const = default;

        nlohmann::json toJson() const;
        // Requires "alternateCleared"; "primary" and "alternate" must be whole
        // chords when present.
        static std::optional<Binding> fromJson(const nlohmann::json& value);
    };
    using Overrides = std::map<std::string, Binding>;  // action raw value -> binding

    // The alternate argument of `set`: not given (leave it), a chord, or none.
    using AlternateChoice = std::optional<std::optional<KeyCombo>>;
    static AlternateChoice noAlternate() { return AlternateChoice(std::in_place, std::nullopt); }

    // Stored as ShortcutsSettings::shortcuts and seekSeconds; shortcuts that
    // could not be read are kept for the user as ShortcutsSettings::refused.
    static const std::vector<int>& builtInSeek();  // 10, 30, 120, 900 seconds

    // A store over `defaults`.
    explicit ShortcutStore(Defaults& defaults);

    const Overrides& overrides() const { return overrides_.get(); }
    // Short, medium, long and longest skip in seconds.
    const std::vector<int>& seek() const { return seek_.get(); }
    // Stores and pushes four positive lengths; anything else is refused (false).
    bool setSeek(std::vector<int> lengths);

    KeyCombo primary(ShortcutAction action) const;
    std::optional<KeyCombo> alternate(ShortcutAction action) const;
    std::vector<KeyCombo> combos(ShortcutAction action) const;  // primary, then the alternate
    bool isDefault(ShortcutAction action) const;

    void set(ShortcutAction action, std::optional<KeyCombo> primary, AlternateChoice alternate = std::nullopt);
    void reset(ShortcutAction action);
    void resetAll();
    // Stores the overrides and pushes the bindings to live pages.
    void save();

    // The page bindings object as compact JSON text ("{}" if it cannot be written).
    std::string jsBindings() const;
    // The one-line keyboard hint of the home screen.
    std::string playbackHint() const;
    // The text a live page evaluates to take the current bindings.
    std::string bindingsUpdateScript() const;
    // Announces `bindingsUpdateScript()` for every live channel page.
    void pushToLiveTiles();
    // Carries the script every live channel page evaluates to take fresh
    // bindings; the channel view pool runs it in each pooled page.
    sigc::signal<void(const std::string& script)> livePagesUpdate;
    // The library player's share of a chord (the engine work is its caller's).
    struct LibraryKey {
        enum class Kind { none, seek, speed, playPause, volume, fullscreen };
        Kind kind = Kind::none;
        double amount = 0;  // seek: signed seconds; speed: +-0.25; volume: +-5
        bool operator==(const LibraryKey&) const = default;
    };
    // For an item of kind video or not: skips ("z" and "x" too; no modifier
    // short, Ctrl medium, Alt long, Super longest; two of them: none), speed,
    // play or pause, then for videos without modifiers volume (Up, Down) and
    // full screen.
    LibraryKey libraryKey(const KeyCombo& chord, bool video) const;
    // `speed` + `delta` to the hundredth (halves away from zero), within 0.5-2.
    static double nextSpeed(double speed, double delta);
    // The page's name of a key ("Space" -> " ", arrows -> "ArrowLeft"...,
    // "Return" -> "Enter", "Escape", one character as itself); none otherwise.
    static std::optional<std::string> jsKeyName(const std::string& key);
    // The call that hands a chord to the channel page on screen
    // ("window.__orlenKey(\"ArrowUp\", {ctrlKey:true})"): for a navigation key
    // with no modifier, or a playback chord (primary or alternate of the six
    // playback actions); none for other chords or keys without a page name.
    std::optional<std::string> tileCall(const KeyCombo& chord) const;
    // The app actions a chord may start from the key monitor, in match order.
    static const std::vector<ShortcutAction>& matchedActions();

private:
    void loadOverrides();
    void loadSeek();

    Defaults& defaults_;
    Published<Overrides> overrides_{this};
    Published<std::vector<int>> seek_{this, builtInSeek()};
};

}  // namespace orlen
