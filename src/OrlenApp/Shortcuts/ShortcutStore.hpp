#pragma once
// The user's keyboard choices: which chords start each shortcut action (as
// overrides of the built-in chords) and the four skip lengths. Keeps them in the
// preferences, builds the bindings every channel page starts with and announces
// fresh ones for live pages. Main thread only.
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

typedef struct _GtkWindow GtkWindow;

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

    static constexpr const char* shortcutsKey = "orlen.shortcuts";
    static constexpr const char* seekKey = "orlen.seekSeconds";
    // Where stored shortcuts that could not be read are kept for the user.
    static constexpr const char* refusedKey = "orlen.shortcuts.refused";
    static const std::vector<int>& builtInSeek();  // 10, 30, 120, 900 seconds

    // The application's store, made by the composition root.
    static ShortcutStore& shared();
    // A store over `defaults` (the shared one uses the standard domain).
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
    // The display text of the last chord the key monitor saw.
    std::string lastSeen;

    // The application's handlers, handed over (and replaced) each time the
    // main window's content appears; empty until then, and the calls below
    // then do nothing. `perform` carries out an app-wide action, `gridKey`
    // moves the home grid's cursor ("Left", "Right", "Up", "Down", "Return",
    // "Escape"; true when it used the key) and `libraryPlayPause` pauses or
    // resumes library playback.
    std::function<void(ShortcutAction)> perform;
    std::function<bool(const std::string& key)> gridKey;
    std::function<void()> libraryPlayPause;
    // `perform(action)` when a handler is there.
    void run(ShortcutAction action) const {
        if (perform) perform(action);
    }

    // The application-wide key monitor: one capture-phase key controller on
    // every toplevel window of the process, later ones included, handing each
    // press to `handle`; a press it takes goes no further. Installed once.
    void installMonitor();
    bool monitorInstalled() const { return monitorInstalled_; }
    // One key press: a GDK key value, its modifier state and the window that
    // has the key focus (none: no key window).
    struct Press {
        unsigned keyval = 0;
        unsigned modifiers = 0;
        GtkWindow* window = nullptr;
    };
    // Decides who gets a press, in order: no chord passes; typing in a text
    // field passes; the home grid's keys (Ctrl, Alt and Super up); Ctrl+comma
    // as the menus' accelerator; the Settings search; a Quick Player window
    // passes the rest; the library player's keys; the channel page on screen;
    // the app actions (alternate before primary, the first declared wins,
    // taken even with no `perform`). True when the press was taken.
    bool handle(const Press& press);
    // The key path's steps owned elsewhere (empty: the step is skipped). The
    // Settings search gets Ctrl+F while the Settings window has the focus.
    std::function<bool(GtkWindow* keyWindow)> settingsSearch;
    std::function<bool(const KeyCombo& chord)> libraryKeys;
    std::function<bool(const KeyCombo& chord)> tileKeys;
    // The shown shortcut recorder, which the monitor offers every press
    // first (held weakly: a recorder that is gone hears nothing).
    void recorder(std::weak_ptr<std::function<bool(const std::optional<KeyCombo>&)>> catcher) {
        recorder_ = std::move(catcher);
    }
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
    bool monitorInstalled_ = false;
    std::weak_ptr<std::function<bool(const std::optional<KeyCombo>&)>> recorder_;
    std::shared_ptr<bool> monitorLife_ = std::make_shared<bool>(true);  // held weakly by the controllers
};

}  // namespace orlen
